#pragma once

#include "app_state.h"
#include <QCoro/QCoroTask>
#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <coroutine>
#include <qqmlintegration.h>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace orvane {

// Opens the PIN dialogs and guards locked categories. The dialogs are drawn by the root's PinDialogHost:
// the gate asks its listener with a ticket and waits for the answer. Without a listener every request
// answers as cancelled. UI thread only.
class ParentalGate : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

  public:
    enum class DialogMode { Create, Verify };
    Q_ENUM(DialogMode)

    explicit ParentalGate(QObject *parent);

    static ParentalGate *instance();
    static ParentalGate *create(QQmlEngine *, QJSEngine *);

    // Tests pass their own state; by default the QML AppState is used.
    void setState(AppState *state) { m_state = state; }

    // The confirmed new PIN, or none when the dialog was closed otherwise.
    QCoro::Task<std::optional<QString>> showPinCreateDialog();
    // True exactly when the right PIN was entered.
    QCoro::Task<bool> showPinVerifyDialog();
    // True at once without a PIN or with an unlocked session; otherwise asks for the PIN and unlocks.
    QCoro::Task<bool> ensureParentalUnlocked();

    // QML forms: `callback` receives the answer (bool, or the PIN text / null).
    Q_INVOKABLE void requestUnlock(const QJSValue &callback);
    Q_INVOKABLE void requestVerify(const QJSValue &callback);
    Q_INVOKABLE void requestCreate(const QJSValue &callback);

    // The dialog host; a newer one replaces the older. Pending requests of a host that goes away cancel.
    void setListener(QObject *listener);
    QObject *listener() const { return m_listener; }
    void answer(int ticket, bool accepted, const QString &pin);

  signals:
    // For the listener: open a dialog in `mode` and answer it with `ticket`.
    void dialogRequested(orvane::ParentalGate::DialogMode mode, int ticket);

  private:
    struct Answer
    {
        bool accepted = false;
        QString pin;
    };
    // Resumes ask() once its own ticket is answered. Each request waits on its ticket: awaiting one shared
    // signal in a loop let a queued resume reach a frame that had already finished.
    struct Answered
    {
        ParentalGate *gate;
        int ticket;
        bool await_ready() const noexcept { return gate->m_answers.contains(ticket); }
        void await_suspend(std::coroutine_handle<> waiting) { gate->m_waiting.insert(ticket, waiting); }
        Answer await_resume() const { return gate->m_answers.take(ticket); }
    };
    QCoro::Task<Answer> ask(DialogMode mode);
    void cancelPending();
    AppState *state() const;

    int m_nextTicket = 1;
    QList<int> m_pending;
    QHash<int, Answer> m_answers;
    QHash<int, std::coroutine_handle<>> m_waiting;
    QPointer<QObject> m_listener;
    QPointer<AppState> m_state;
};

// The root's end of the gate: while it exists, the gate's dialog requests arrive here as `requested`.
class PinRequestListener : public QObject
{
    Q_OBJECT
    QML_ELEMENT

  public:
    explicit PinRequestListener(QObject *parent = nullptr);
    ~PinRequestListener() override;

    Q_INVOKABLE void answer(int ticket, bool accepted, const QString &pin);

  signals:
    // mode: 0 create, 1 verify.
    void requested(int mode, int ticket);
};

} // namespace orvane
