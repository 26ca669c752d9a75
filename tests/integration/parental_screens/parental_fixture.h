#pragma once

#include "app_state_fixture.h"
#include "parental_gate.h"
#include "pin_dialog_controller.h"
#include "wait_for.h"

#include <QStringList>
#include <QTimer>

#include <memory>
#include <vector>

namespace orvane::testing {

// Stands where the root's dialog host stands: every dialog the gate asks for is answered by a real
// PinDialogController fed with the next script. A script is the keys typed ("1234", "b" for backspace)
// and ends with "!" to close the dialog; without "!" the dialog must finish by itself.
struct ScriptedDialogs
{
    AppState *state = nullptr;
    PinRequestListener listener;
    QStringList scripts;
    QList<PinDialogController::Mode> opened;
    // Kept to the end: a finished dialog may still be typed into while the next one opens.
    std::vector<std::unique_ptr<PinDialogController>> dialogs;

    explicit ScriptedDialogs(AppState *appState) : state(appState)
    {
        QObject::connect(&listener, &PinRequestListener::requested, &listener,
                         [this](int mode, int ticket) { open(PinDialogController::Mode(mode), ticket); });
    }

    void open(PinDialogController::Mode mode, int ticket)
    {
        opened.append(mode);
        auto *dialog = dialogs.emplace_back(std::make_unique<PinDialogController>()).get();
        dialog->setState(state);
        dialog->setCompleteDelay(0);
        dialog->setMode(mode);
        QObject::connect(
            dialog, &PinDialogController::finished, &listener,
            [this, ticket](bool accepted, const QString &pin) { listener.answer(ticket, accepted, pin); });
        const QString script = scripts.isEmpty() ? QStringLiteral("!") : scripts.takeFirst();
        // Typed from the event loop, as a user would, not inside the gate's request.
        QTimer::singleShot(0, &listener, [this, dialog, script] { type(dialog, script); });
    }

    void type(PinDialogController *dialog, const QString &keys)
    {
        for (QChar key : keys) {
            (void)QTest::qWaitFor([dialog] { return !dialog->busy(); }, 2000);
            if (dialog->isFinished())
                return;
            if (key == u'b')
                dialog->pressBackspace();
            else if (key == u'!')
                dialog->cancel();
            else
                dialog->pressDigit(key.digitValue());
        }
    }
};

// Runs a task to its end in a nested loop (tests only).
template <typename T> T run(QCoro::Task<T> task)
{
    return waitForTask(std::move(task));
}

} // namespace orvane::testing
