/*
 * Carries PIN dialog requests from coroutines and QML callbacks to a single dialog host and back.
 * ask() hands out a growing ticket, records it as pending, emits dialogRequested and suspends on
 * an Answered awaiter. answer() moves the ticket from pending to m_answers and queues the resume
 * of the waiting frame. Replacing or losing the listener answers every pending ticket as
 * cancelled. The create, verify and unlock tasks build on ask(), and the request methods pass
 * their results to a QML callback.
 */
#include "parental_gate.h"

#include "app_state.h"
#include "app_state_qml.h"
#include "detached_task.h"

#include <QJSEngine>

namespace orvane {

ParentalGate::ParentalGate(QObject *parent) : QObject(parent) {}

ParentalGate *ParentalGate::instance()
{
    // Created on first use with no parent; create() returns this same object, so QML and C++ share
    // one gate.
    static ParentalGate *shared = new ParentalGate(nullptr);
    return shared;
}

ParentalGate *ParentalGate::create(QQmlEngine *, QJSEngine *)
{
    ParentalGate *shared = instance();
    // CppOwnership keeps the QML engine from deleting the shared gate.
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

AppState *ParentalGate::state() const
{
    // Without a test state, or once it has been destroyed, the QML AppState instance is used.
    return m_state ? m_state.data() : AppStateForeign::instance;
}

void ParentalGate::setListener(QObject *listener)
{
    if (m_listener == listener)
        return;
    if (m_listener)
        disconnect(m_listener, nullptr, this, nullptr);
    // Dialogs asked of the old host can no longer be answered.
    cancelPending();
    m_listener = listener;
    if (listener)
        connect(listener, &QObject::destroyed, this, [this, listener] {
            if (m_listener == listener || !m_listener)
                setListener(nullptr);
        });
}

void ParentalGate::cancelPending()
{
    // Copied first because answer() removes each ticket from m_pending during the loop.
    const QList<int> pending = m_pending;
    for (int ticket : pending)
        answer(ticket, false, {});
}

void ParentalGate::answer(int ticket, bool accepted, const QString &pin)
{
    // An unknown or already answered ticket is ignored, so a second answer to the same dialog does
    // nothing.
    if (!m_pending.removeOne(ticket))
        return;
    // Stored before any resume: if the listener answers inside emit dialogRequested, ask() has not
    // suspended yet, and await_ready finds the answer.
    m_answers.insert(ticket, Answer{accepted, pin});
    // Resumed from the event loop, not from inside the dialog's handler that answers.
    if (const std::coroutine_handle<> waiting = m_waiting.take(ticket))
        QMetaObject::invokeMethod(
            this, [waiting] { waiting.resume(); }, Qt::QueuedConnection);
}

QCoro::Task<ParentalGate::Answer> ParentalGate::ask(DialogMode mode)
{
    // Without a dialog host, the default Answer (not accepted, empty PIN) comes back at once.
    if (!m_listener)
        co_return Answer{};
    // Tickets grow with each request, so a late answer for a finished dialog does not match a
    // newer one.
    const int ticket = m_nextTicket++;
    m_pending.append(ticket);
    emit dialogRequested(mode, ticket);
    co_return co_await Answered{this, ticket};
}

QCoro::Task<std::optional<QString>> ParentalGate::showPinCreateDialog()
{
    const Answer result = co_await ask(DialogMode::Create);
    // An accepted dialog with an empty PIN counts as cancelled too.
    if (!result.accepted || result.pin.isEmpty())
        co_return std::nullopt;
    co_return result.pin;
}

QCoro::Task<bool> ParentalGate::showPinVerifyDialog()
{
    const Answer result = co_await ask(DialogMode::Verify);
    co_return result.accepted;
}

QCoro::Task<bool> ParentalGate::ensureParentalUnlocked()
{
    AppState *appState = state();
    if (!appState || !appState->hasPin() || appState->parentalUnlocked())
        co_return true;
    // The state may go away while the dialog is open, so guard is checked before unlocking.
    QPointer<AppState> guard = appState;
    const bool ok = co_await showPinVerifyDialog();
    if (!ok || !guard)
        co_return false;
    guard->unlockParentalSession();
    co_return true;
}

namespace {
// Calls the QML callback with the answer once the task ends.
template <typename T, typename Convert>
QCoro::Task<void> answerCallback(QCoro::Task<T> task, QJSValue callback, Convert convert)
{
    const T result = co_await std::move(task);
    if (callback.isCallable())
        callback.call({convert(result)});
}
} // namespace

void ParentalGate::requestUnlock(const QJSValue &callback)
{
    const auto convert = [](bool ok) { return QJSValue(ok); };
    detach(answerCallback(ensureParentalUnlocked(), callback, convert));
}

void ParentalGate::requestVerify(const QJSValue &callback)
{
    const auto convert = [](bool ok) { return QJSValue(ok); };
    detach(answerCallback(showPinVerifyDialog(), callback, convert));
}

void ParentalGate::requestCreate(const QJSValue &callback)
{
    const auto convert = [](const std::optional<QString> &pin) {
        // Null rather than text tells the QML callback that creation was cancelled.
        return pin ? QJSValue(*pin) : QJSValue(QJSValue::NullValue);
    };
    detach(answerCallback(showPinCreateDialog(), callback, convert));
}

PinRequestListener::PinRequestListener(QObject *parent) : QObject(parent)
{
    ParentalGate *gate = ParentalGate::instance();
    connect(gate, &ParentalGate::dialogRequested, this,
            [this, gate](ParentalGate::DialogMode mode, int ticket) {
                // Every listener connects to the shared signal; only the current one re-emits, so
                // an older one still alive stays quiet.
                if (gate->listener() == this)
                    emit requested(int(mode), ticket);
            });
    // Registering replaces any earlier host and cancels that host's pending dialogs.
    gate->setListener(this);
}

PinRequestListener::~PinRequestListener()
{
    ParentalGate *gate = ParentalGate::instance();
    // Clears only while still current, so a newer listener registered since is kept.
    if (gate->listener() == this)
        gate->setListener(nullptr);
}

void PinRequestListener::answer(int ticket, bool accepted, const QString &pin)
{
    ParentalGate::instance()->answer(ticket, accepted, pin);
}

} // namespace orvane
