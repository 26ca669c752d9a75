/*
 * Tests PinDialogController's key handling, its two-step create flow, cancel, and verify mode with
 * its cool-down, with English texts set once in initTestCase. The dialog collects four digits, and
 * the fourth starts a busy pause of setCompleteDelay milliseconds before the entry is judged.
 * Tests either set the delay to 60000 to freeze the entry or set it to 0 and let type() wait the
 * pause out. finished carries (accepted, PIN) and is emitted at most once. Verify mode checks
 * digits through an AppState, whose clock the test moves to pass through the cool-down.
 */
#include "l10n.h"
#include "parental_fixture.h"

#include <QSignalSpy>

using namespace orvane;
using namespace orvane::testing;

class TstPinDialogController : public QObject
{
    Q_OBJECT

  private:
    // Types `keys` ("b" is backspace) and waits until the pause after a fourth digit is over.
    static void type(PinDialogController &dialog, const QString &keys)
    {
        for (QChar key : keys) {
            // Keys pressed during the busy pause are ignored, so each key waits for it to end. A
            // finished dialog also ends the wait, so keys sent to a closed dialog don't stall for
            // 2 s.
            QVERIFY(QTest::qWaitFor([&] { return !dialog.busy() || dialog.isFinished(); }, 2000));
            if (key == u'b')
                dialog.pressBackspace();
            else
                dialog.pressDigit(key.digitValue());
        }
        // A final wait, so the caller sees the judged entry and its error text.
        QVERIFY(QTest::qWaitFor([&] { return !dialog.busy() || dialog.isFinished(); }, 2000));
    }

  private slots:
    // Error texts below are compared with English literals.
    void initTestCase() { L10n::instance()->setLanguage(QStringLiteral("en")); }

    // Keys typed on a keyboard: which ones enter a digit or delete, and which are left to others.
    void typedKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("taken");
        // After "12": a taken digit makes 3, a taken backspace makes 1, and a refused key leaves
        // 2.
        QTest::addColumn<int>("entered"); // after "12" was typed
        QTest::newRow("main row digit") << int(Qt::Key_7) << "7" << 0 << true << 3;
        QTest::newRow("keypad digit") << int(Qt::Key_0) << "0" << int(Qt::KeypadModifier) << true << 3;
        QTest::newRow("shifted digit row") << int(Qt::Key_3) << "3" << int(Qt::ShiftModifier) << true << 3;
        // Decimal digits from other scripts count; the superscript two below is refused.
        QTest::newRow("Arabic-Indic digit") << 0x0663 << QString(QChar(0x0663)) << 0 << true << 3;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << "\b" << 0 << true << 1;
        QTest::newRow("letter") << int(Qt::Key_A) << "a" << 0 << false << 2;
        QTest::newRow("superscript two") << int(0x00B2) << QString(QChar(0x00B2)) << 0 << false << 2;
        // A digit with Ctrl is left unhandled, so other handlers can use the shortcut.
        QTest::newRow("ctrl+digit") << int(Qt::Key_1) << "1" << int(Qt::ControlModifier) << false << 2;
        QTest::newRow("arrow") << int(Qt::Key_Down) << "" << 0 << false << 2;
    }
    void typedKeys()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(bool, taken);
        QFETCH(int, entered);
        // No mode or state is set; only key acceptance and the entered count are checked.
        PinDialogController dialog;
        dialog.setCompleteDelay(60000);
        dialog.pressDigit(1);
        dialog.pressDigit(2);
        QCOMPARE(dialog.pressKey(key, text, modifiers), taken);
        QCOMPARE(dialog.enteredCount(), entered);
    }

    void keysDuringEntryAndPause_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<int>("entered");
        QTest::addColumn<bool>("busy");
        QTest::newRow("nothing") << "" << 0 << false;
        QTest::newRow("backspace on empty") << "bb" << 0 << false;
        QTest::newRow("two digits") << "12" << 2 << false;
        QTest::newRow("backspace removes the last") << "12b" << 1 << false;
        QTest::newRow("fourth digit starts the pause") << "1234" << 4 << true;
        QTest::newRow("fifth digit in the pause ignored") << "12345" << 4 << true;
        QTest::newRow("backspace in the pause ignored") << "1234b" << 4 << true;
        // "9" is typed, deleted, then three more digits follow, so exactly four digits end in the
        // pause.
        QTest::newRow("corrected entry") << "19b234" << 4 << true;
    }
    void keysDuringEntryAndPause()
    {
        QFETCH(QString, keys);
        QFETCH(int, entered);
        QFETCH(bool, busy);
        PinDialogController dialog;
        dialog.setMode(PinDialogController::Mode::Create);
        dialog.setCompleteDelay(60000); // the pause never ends during the row
        for (QChar key : keys) {
            if (key == u'b')
                dialog.pressBackspace();
            else
                dialog.pressDigit(key.digitValue());
        }
        QCOMPARE(dialog.enteredCount(), entered);
        QCOMPARE(dialog.busy(), busy);
        // The title stays on the first create step because the frozen pause never lets an entry be
        // judged.
        QCOMPARE(dialog.titleKey(), QStringLiteral("pin_create_title"));
    }

    void createAsksAgainAfterAMismatchAndAnswersTheConfirmedPin()
    {
        PinDialogController dialog;
        dialog.setMode(PinDialogController::Mode::Create);
        dialog.setCompleteDelay(0);
        QSignalSpy finished(&dialog, &PinDialogController::finished);

        // The first four digits become the candidate: the entry empties and the dialog moves to
        // the confirm step.
        type(dialog, QStringLiteral("1234"));
        QCOMPARE(dialog.enteredCount(), 0);
        QVERIFY(dialog.confirming());
        QCOMPARE(dialog.titleKey(), QStringLiteral("pin_confirm_title"));

        // A mismatching confirmation returns to the first step with an error and does not finish.
        type(dialog, QStringLiteral("1243"));
        QCOMPARE(dialog.errorText(), QStringLiteral("PINs did not match. Try again."));
        QCOMPARE(dialog.titleKey(), QStringLiteral("pin_create_title"));
        QVERIFY(!dialog.confirming());
        QCOMPARE(finished.size(), 0);

        // The error stays until the next key.
        type(dialog, QStringLiteral("5"));
        QVERIFY(dialog.errorText().isEmpty());
        // Deletes the "5", so the next eight digits start from an empty entry.
        type(dialog, QStringLiteral("b"));

        type(dialog, QStringLiteral("56785678"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        // Finishes with the confirmed PIN, not with the mismatching first try.
        QCOMPARE(finished.at(0).at(1).toString(), QStringLiteral("5678"));

        // Done: further keys and a cancel change nothing.
        dialog.pressDigit(1);
        dialog.cancel();
        QCOMPARE(finished.size(), 1);
    }

    void cancelAnswersOnceWithoutResult()
    {
        PinDialogController dialog;
        dialog.setMode(PinDialogController::Mode::Create);
        QSignalSpy finished(&dialog, &PinDialogController::finished);
        dialog.pressDigit(1);
        // The second cancel is ignored: finished(false, "") is emitted once.
        dialog.cancel();
        dialog.cancel();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QVERIFY(finished.at(0).at(1).toString().isEmpty());
    }

    void verifyCountsWrongPinsIntoACooldownThatTheRightPinDoesNotEnd()
    {
        AppStateFixture fx;
        fx.initialize();
        // No setMode call: the default mode verifies against this stored PIN.
        run(fx.state->setPin(QStringLiteral("2468")));

        PinDialogController dialog;
        dialog.setState(fx.state.get());
        dialog.setCompleteDelay(0);
        QSignalSpy finished(&dialog, &PinDialogController::finished);
        QCOMPARE(dialog.titleKey(), QStringLiteral("pin_enter_title"));

        // Four wrong entries each report an error and empty the entry.
        for (int attempt = 1; attempt <= 4; ++attempt) {
            type(dialog, QStringLiteral("1111"));
            QCOMPARE(dialog.errorText(), QStringLiteral("Incorrect PIN"));
            QCOMPARE(dialog.enteredCount(), 0);
        }
        // The fifth wrong entry starts a 60-second cool-down.
        type(dialog, QStringLiteral("1111"));
        QCOMPARE(dialog.errorText(), L10n::instance()->pinCooldown(60));
        QVERIFY(dialog.errorText().contains(QStringLiteral("60")));

        // Hammering keeps it locked: every entry, the right one included, answers the cool-down.
        fx.clock = fx.clock.addMSecs(20500);
        type(dialog, QStringLiteral("2468"));
        QCOMPARE(dialog.errorText(), L10n::instance()->pinCooldown(40));
        for (int i = 0; i < 3; ++i) {
            type(dialog, QStringLiteral("1111"));
            QVERIFY(dialog.errorText().startsWith(QStringLiteral("Too many attempts")));
        }
        // Still 40 with the clock unchanged: entries during the cool-down don't restart it.
        type(dialog, QStringLiteral("2468"));
        QCOMPARE(dialog.errorText(), L10n::instance()->pinCooldown(40));
        QCOMPARE(finished.size(), 0);

        // 41 s more passes the remaining 39.5 s, and the right PIN finishes accepted.
        fx.clock = fx.clock.addSecs(41);
        type(dialog, QStringLiteral("2468"));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        // Verifying alone does not unlock the session.
        QVERIFY(!fx.state->parentalUnlocked());
    }
};

QTEST_MAIN(TstPinDialogController)
#include "tst_pin_dialog_controller.moc"
