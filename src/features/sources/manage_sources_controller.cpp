/*
 * Carries out the playlist manager's actions on AppState. activate looks a source up by id and
 * asks the state to make it the active playlist. remove starts a detached deletion whose outcome
 * comes back as deleted or failed.
 */
#include "manage_sources_controller.h"

#include "detached_task.h"
#include "source_form.h"

#include <QLoggingCategory>

#include <exception>

namespace orvane {

ManageSourcesController::ManageSourcesController(QObject *parent)
    : QObject(parent), m_state(sourceform::defaultState())
{
}

bool ManageSourcesController::activate(const QString &id)
{
    if (!m_state)
        return false;
    for (const auto &source : m_state->sources()) {
        if (source.id != id)
            continue;
        if (!source.isPlaylist())
            return false;
        m_state->requestSetActivePlaylist(id);
        return true;
    }
    return false;
}

void ManageSourcesController::remove(const QString &id)
{
    if (!m_state)
        return;
    detach(run(id));
}

QCoro::Task<void> ManageSourcesController::run(QString id)
{
    QPointer<ManageSourcesController> self(this);
    QPointer<AppState> state = m_state;
    // A counter rather than a flag, so overlapping removals keep deleting true until the last one
    // ends.
    ++m_deleting;
    emit deletingChanged();
    bool ok = true;
    try {
        auto deleting = state->deleteSource(id);
        co_await std::move(deleting);
    } catch (const std::exception &error) {
        qWarning() << "removing a source failed:" << error.what();
        ok = false;
    }
    // When the controller is gone, the counter and signals are left alone.
    if (!self)
        co_return;
    --m_deleting;
    emit deletingChanged();
    if (ok)
        emit deleted();
    else
        emit failed(); // the source stays listed
}

} // namespace orvane
