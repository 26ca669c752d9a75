/*
 * Drives the update dialog: it copies the offer from AppState, runs the detached download and
 * mirrors progress and outcome in properties. A failure clears downloading and sets the error
 * flag, while success leaves the bar full.
 */
#include "update_prompt_controller.h"

#include "app_state.h"
#include "app_state_qml.h"
#include "detached_task.h"
#include "l10n.h"
#include "windows_updater_service.h"

#include <cmath>

namespace orvane {

UpdatePromptController::UpdatePromptController(QObject *parent) : QObject(parent)
{
    // The error text is translated on each read, so a language switch must announce changed again.
    connect(L10n::instance(), &L10n::languageChanged, this, &UpdatePromptController::changed);
    setState(AppStateForeign::instance);
}

void UpdatePromptController::setState(AppState *state)
{
    m_state = state;
    m_update = state ? state->availableUpdate() : std::nullopt;
    emit changed();
}

QString UpdatePromptController::releaseNotes() const
{
    return m_update ? m_update->releaseNotes.value_or(QString()).trimmed() : QString();
}

int UpdatePromptController::percent() const
{
    // Rounds half away from zero: 0.374 gives 37, and 0.375 gives 37.5, which rounds to 38.
    return int(std::lround(m_progress * 100));
}

QString UpdatePromptController::errorText() const
{
    return m_failed ? L10n::instance()->tr(QStringLiteral("update_failed")) : QString();
}

void UpdatePromptController::setProgress(double value)
{
    // A NaN (0/0 from a caller) must not reach the bar.
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    if (clamped == m_progress)
        return;
    m_progress = clamped;
    emit changed();
}

void UpdatePromptController::startUpdate()
{
    if (m_downloading || !m_update)
        return;
    detach(_startUpdate());
}

QCoro::Task<void> UpdatePromptController::_startUpdate()
{
    m_downloading = true;
    m_progress = 0;
    m_failed = false;
    // The button's binding follows `downloading`: settled before the general change goes out.
    emit downloadingChanged();
    emit changed();

    QPointer<UpdatePromptController> self(this);
    const AppUpdateInfo update = *m_update;
    // Captures only the guarded pointer, so progress reported after the dialog is gone is dropped.
    WindowsUpdaterService::Progress onProgress = [self](double value) {
        if (self)
            self->setProgress(value);
    };
    bool installed = false;
    try {
        installed = co_await WindowsUpdaterService::downloadAndInstall(update, std::move(onProgress));
    } catch (...) {
        installed = false;
    }
    if (!self)
        co_return;
    // On success the process is already on its way out: keep the finished bar instead of a failure.
    if (installed) {
        setProgress(1);
        co_return;
    }
    m_downloading = false;
    m_failed = true;
    emit downloadingChanged();
    emit changed();
}

void UpdatePromptController::later()
{
    if (mandatory() || !m_state)
        return;
    m_state->dismissUpdatePrompt();
}

void UpdatePromptController::quit()
{
    // Only a mandatory offer can be quit, and never in the middle of a download.
    if (!mandatory() || m_downloading)
        return;
    WindowsUpdaterService::exitApplication();
}

} // namespace orvane
