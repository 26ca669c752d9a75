/*
 * Drives the PIN keypad: digits collect in m_entered, and the fourth one sets busy and starts a
 * single-shot timer whose timeout runs _onComplete. In create mode the first entry is stored and a
 * second one must match it; in verify mode the entry goes to AppState::verifyPin. Errors are held
 * as a translation key plus seconds and only turned into text when read. finish lets the finished
 * signal fire at most once, whether from a match, a right PIN or cancel.
 */
#include "pin_dialog_controller.h"

#include "app_state.h"
#include "app_state_qml.h"
#include "l10n.h"

namespace orvane {

PinDialogController::PinDialogController(QObject *parent) : QObject(parent)
{
    m_completeTimer.setSingleShot(true);
    m_completeTimer.setInterval(kCompleteDelayMs);
    connect(&m_completeTimer, &QTimer::timeout, this, &PinDialogController::_onComplete);
    // errorText and titleKey translate on each read, so a language change only needs the views to
    // re-read them.
    connect(L10n::instance(), &L10n::languageChanged, this, &PinDialogController::inputChanged);
}

AppState *PinDialogController::state() const
{
    // Falls back to the QML singleton; if that is null too, _onComplete treats the entry as a
    // wrong PIN.
    return m_state ? m_state.data() : AppStateForeign::instance;
}

void PinDialogController::setMode(Mode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
    emit inputChanged();
}

QString PinDialogController::titleKey() const
{
    if (m_mode == Mode::Verify)
        return QStringLiteral("pin_enter_title");
    // A stored first entry means this is the second, confirming entry.
    return m_firstPin ? QStringLiteral("pin_confirm_title") : QStringLiteral("pin_create_title");
}

QString PinDialogController::errorText() const
{
    if (m_errorKey.isEmpty())
        return {};
    if (m_errorKey == QLatin1String("pin_cooldown"))
        return L10n::instance()->pinCooldown(m_errorSeconds);
    return L10n::instance()->tr(m_errorKey);
}

void PinDialogController::clearError()
{
    m_errorKey.clear();
    m_errorSeconds = 0;
}

void PinDialogController::pressDigit(int digit)
{
    // busy covers the pause after the fourth digit, so typing during it is dropped rather than
    // starting a fifth digit.
    if (m_finished || m_busy || m_entered.size() >= kPinLength || digit < 0 || digit > 9)
        return;
    m_entered.append(QChar(u'0' + digit));
    clearError();
    if (m_entered.size() == kPinLength) {
        m_busy = true;
        m_completeTimer.start();
    }
    emit inputChanged();
}

void PinDialogController::pressBackspace()
{
    if (m_finished || m_busy || m_entered.isEmpty())
        return;
    m_entered.chop(1);
    clearError();
    emit inputChanged();
}

bool PinDialogController::pressKey(int key, const QString &text, int modifiers, bool autoRepeat)
{
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (key == Qt::Key_Backspace) {
        pressBackspace();
        return true;
    }
    if (text.size() == 1 && text.at(0).category() == QChar::Number_DecimalDigit) {
        // A held key enters its digit once: repeated, it would make a wrong PIN and then the lock-out.
        if (!autoRepeat)
            pressDigit(text.at(0).digitValue());
        return true;
    }
    return false;
}

void PinDialogController::cancel()
{
    // Stops a pending completion so a full entry typed just before closing is not checked.
    m_completeTimer.stop();
    finish(false, {});
}

void PinDialogController::finish(bool accepted, const QString &pin)
{
    if (m_finished)
        return;
    m_finished = true;
    emit finished(accepted, pin);
}

void PinDialogController::_onComplete()
{
    if (m_finished)
        return;
    // Copied before clearing so the keypad is empty again whatever the outcome.
    const QString entered = m_entered;
    m_entered.clear();
    m_busy = false;
    if (m_mode == Mode::Create) {
        if (!m_firstPin) {
            m_firstPin = entered;
        } else if (entered == *m_firstPin) {
            finish(true, entered);
            return;
        } else {
            // A mismatch starts over from the first entry, so create mode never compares against a
            // stale PIN.
            m_firstPin.reset();
            m_errorKey = QStringLiteral("pin_mismatch");
        }
        emit inputChanged();
        return;
    }

    AppState *appState = state();
    const PinCheckResult result =
        appState ? appState->verifyPin(entered) : PinCheckResult{PinStatus::wrong, 0};
    switch (result.status) {
    case PinStatus::ok:
        // Verify mode reports no PIN, only acceptance.
        finish(true, {});
        return;
    case PinStatus::wrong:
        m_errorKey = QStringLiteral("pin_wrong");
        break;
    case PinStatus::cooldown:
        m_errorKey = QStringLiteral("pin_cooldown");
        // Kept so errorText can show the remaining wait, e.g. 30 seconds.
        m_errorSeconds = result.seconds;
        break;
    }
    emit inputChanged();
}

} // namespace orvane
