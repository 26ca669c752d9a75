#pragma once

#include "app_state.h"
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <qqmlintegration.h>

#include <optional>

namespace orvane {

// State of the PIN dialog's keypad: digits typed so far, the first entry while a new PIN is confirmed,
// the error under the dots, and the short pause after the fourth digit during which input is ignored.
// The view owns it; `finished` is emitted once.
class PinDialogController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Mode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(int enteredCount READ enteredCount NOTIFY inputChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY inputChanged)
    Q_PROPERTY(bool confirming READ confirming NOTIFY inputChanged)
    Q_PROPERTY(QString titleKey READ titleKey NOTIFY inputChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY inputChanged)

  public:
    enum class Mode { Create, Verify };
    Q_ENUM(Mode)

    static constexpr int kPinLength = 4;
    static constexpr int kCompleteDelayMs = 140;

    explicit PinDialogController(QObject *parent = nullptr);

    // Tests pass their own state and a shorter pause; by default the QML AppState is used.
    void setState(AppState *state) { m_state = state; }
    void setCompleteDelay(int ms) { m_completeTimer.setInterval(ms); }

    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    int enteredCount() const { return int(m_entered.size()); }
    bool busy() const { return m_busy; }
    bool confirming() const { return m_firstPin.has_value(); }
    QString titleKey() const;
    QString errorText() const;
    bool isFinished() const { return m_finished; }

    Q_INVOKABLE void pressDigit(int digit);
    Q_INVOKABLE void pressBackspace();
    // A key typed on a keyboard: a digit (main row, numeric keypad, or another script's digits) is entered,
    // Backspace deletes. Answers whether the key was taken; shortcuts with Ctrl, Alt or Meta never are. A
    // digit's auto-repeat is taken and ignored.
    Q_INVOKABLE bool pressKey(int key, const QString &text, int modifiers, bool autoRepeat = false);
    // Closing the dialog any other way: create answers no PIN, verify answers false.
    Q_INVOKABLE void cancel();

  signals:
    void modeChanged();
    void inputChanged();
    // accepted: create mode confirmed `pin`, or verify mode got the right PIN.
    void finished(bool accepted, const QString &pin);

  private:
    void _onComplete();
    void finish(bool accepted, const QString &pin);
    void clearError();
    AppState *state() const;

    Mode m_mode = Mode::Verify;
    QString m_entered;
    std::optional<QString> m_firstPin;
    QString m_errorKey;
    int m_errorSeconds = 0;
    bool m_busy = false;
    bool m_finished = false;
    QTimer m_completeTimer;
    QPointer<AppState> m_state;
};

} // namespace orvane
