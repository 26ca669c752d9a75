/*
 * Tests for the ParentalGate singleton's PIN requests. Each test gets a fresh AppStateFixture
 * whose state is attached to the gate in init and detached in cleanup. Dialogs are answered by
 * ScriptedDialogs, which types scripted keys into real controllers, or by a bare
 * PinRequestListener. run() drives each gate task to its end in a nested loop.
 */
#include "parental_fixture.h"

#include <QSignalSpy>

using namespace orvane;
using namespace orvane::testing;

class TstParentalGate : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppStateFixture> fx;
    // The gate is one shared instance, so only its state changes between tests.
    ParentalGate *gate = ParentalGate::instance();

  private slots:
    void init()
    {
        fx = std::make_unique<AppStateFixture>();
        fx->initialize();
        gate->setState(fx->state.get());
    }
    void cleanup()
    {
        // The state is detached before the fixture is destroyed, so the gate never points at freed
        // state.
        gate->setState(nullptr);
        fx.reset();
    }

    void answersAtOnceWithoutAPinOrWithAnUnlockedSession()
    {
        ScriptedDialogs dialogs(fx->state.get());
        QVERIFY(run(gate->ensureParentalUnlocked()));

        run(fx->state->setPin(QStringLiteral("1357")));
        fx->state->unlockParentalSession();
        QVERIFY(run(gate->ensureParentalUnlocked()));
        // Both true answers came without any dialog opening.
        QVERIFY(dialogs.opened.isEmpty());
    }

    void cancelOrWrongThenClosedKeepsTheSessionLocked_data()
    {
        QTest::addColumn<QString>("script");
        QTest::newRow("closed at once") << "!";
        QTest::newRow("closed after typing") << "13";
        QTest::newRow("wrong pin then closed") << "9999!";
    }
    void cancelOrWrongThenClosedKeepsTheSessionLocked()
    {
        QFETCH(QString, script);
        run(fx->state->setPin(QStringLiteral("1357")));
        ScriptedDialogs dialogs(fx->state.get());
        // "!" is added when missing so the dialog closes. For example, "13" becomes "13!".
        dialogs.scripts = {script.endsWith(u'!') ? script : script + u'!'};
        QVERIFY(!run(gate->ensureParentalUnlocked()));
        QCOMPARE(dialogs.opened, QList{PinDialogController::Mode::Verify});
        QVERIFY(!fx->state->parentalUnlocked());
    }

    void rightPinUnlocksTheSession()
    {
        run(fx->state->setPin(QStringLiteral("1357")));
        ScriptedDialogs dialogs(fx->state.get());
        // A wrong "0000" comes first, then "1357". The gate must still resolve true and unlock the
        // session.
        dialogs.scripts = {QStringLiteral("00001357")};
        QVERIFY(run(gate->ensureParentalUnlocked()));
        QVERIFY(fx->state->parentalUnlocked());
    }

    void verifyAloneDoesNotUnlock()
    {
        run(fx->state->setPin(QStringLiteral("1357")));
        ScriptedDialogs dialogs(fx->state.get());
        dialogs.scripts = {QStringLiteral("1357")};
        // The verify dialog accepts the right PIN, but only ensureParentalUnlocked unlocks the
        // session.
        QVERIFY(run(gate->showPinVerifyDialog()));
        QVERIFY(!fx->state->parentalUnlocked());
    }

    void createAnswersTheConfirmedPinOrNone()
    {
        ScriptedDialogs dialogs(fx->state.get());
        // The first create script types the PIN and then its confirmation, which yields "2468".
        // The second script cancels after two digits, which yields nullopt.
        dialogs.scripts = {QStringLiteral("24682468"), QStringLiteral("24!")};
        QCOMPARE(run(gate->showPinCreateDialog()), std::optional<QString>(QStringLiteral("2468")));
        QCOMPARE(run(gate->showPinCreateDialog()), std::nullopt);
        QCOMPARE(dialogs.opened.size(), 2);
    }

    void withoutAHostEveryRequestCancels()
    {
        run(fx->state->setPin(QStringLiteral("1357")));
        // No ScriptedDialogs exists here, so there is no listener, and both kinds of request end
        // as cancelled.
        QVERIFY(!gate->listener());
        QVERIFY(!run(gate->ensureParentalUnlocked()));
        QCOMPARE(run(gate->showPinCreateDialog()), std::nullopt);
    }

    void aHostThatGoesAwayCancelsItsOpenDialog()
    {
        run(fx->state->setPin(QStringLiteral("1357")));
        auto host = std::make_unique<PinRequestListener>();
        QSignalSpy requested(host.get(), &PinRequestListener::requested);
        // The task runs up to the dialog request and emits it on the host. Destroying the host
        // must then end the task with false.
        QCoro::Task<bool> pending = gate->ensureParentalUnlocked(); // runs up to the dialog
        QCOMPARE(requested.size(), 1);
        host.reset();
        QVERIFY(!run(std::move(pending)));
        QVERIFY(!fx->state->parentalUnlocked());
    }

    // Two dialogs open at once, answered in the other order within one turn of the event loop: each request
    // gets its own answer, and both finish.
    void twoPendingRequestsEachGetTheirOwnAnswer()
    {
        PinRequestListener host;
        QSignalSpy requested(&host, &PinRequestListener::requested);
        QCoro::Task<std::optional<QString>> create = gate->showPinCreateDialog();
        QCoro::Task<bool> verify = gate->showPinVerifyDialog();
        QCOMPARE(requested.size(), 2);
        // Each requested signal carries the mode first and the ticket second.
        const int createTicket = requested.at(0).at(1).toInt();
        const int verifyTicket = requested.at(1).at(1).toInt();
        QCOMPARE(requested.at(0).at(0).toInt(), int(ParentalGate::DialogMode::Create));
        host.answer(verifyTicket, true, {});
        host.answer(createTicket, true, QStringLiteral("4711"));
        host.answer(createTicket, false, {}); // a second answer for a ticket is ignored
        QVERIFY(run(std::move(verify)));
        QCOMPARE(run(std::move(create)), std::optional<QString>(QStringLiteral("4711")));
    }
};

QTEST_MAIN(TstParentalGate)
#include "tst_parental_gate.moc"
