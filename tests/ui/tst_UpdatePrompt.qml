import QtQuick
import QtTest
import Orvane.Shell
import Orvane.State
import Orvane.Widgets

// The update offer by keys: the record reaches AppState through a real remote refresh, and each test gets
// a fresh shell (the offer is shown once per shell).
TestCase {
    id: testCase
    name: "UpdatePrompt"
    when: windowShown
    visible: true
    width: 1000
    height: 700

    Component {
        id: shellComponent
        MainShell {
            anchors.fill: parent
        }
    }

    KeyDriver {
        id: keys
        test: testCase
    }

    // An update record as the remote document carries it; the package address refuses connections.
    function document(fields) {
        const update = Object.assign({
            latest_version: "9.9.9",
            apk_url: "https://127.0.0.1:9/orvane.zip",
            sha256: "a".repeat(64)
        }, fields || {})
        return JSON.stringify({ windows_update: update })
    }
    function openShell() {
        const shell = createTemporaryObject(shellComponent, testCase)
        tryCompare(shell, "width", testCase.width)
        return shell
    }
    function promptOf(shell) {
        tryVerify(() => shell.updatePrompt && shell.updatePrompt.opened, 3000, "no update prompt")
        const prompt = shell.updatePrompt
        tryVerify(() => prompt.updateNowButton.activeFocus && prompt.updateNowButton.visualFocus, 3000,
                  "Update Now not focused, on " + keys.describe(keys.focused()))
        return prompt
    }
    function find(prompt, name) {
        return findChild(prompt.contentItem, name)
    }

    function cleanup() {
        Harness.offerUpdate("{}")
    }
    function initTestCase() {
        FocusNavigator.install(testCase.Window.window)
        Harness.initialize()
        AppState.requestAcceptDisclaimer()
    }

    // The prompt's state at each change of its controller, with the buttons as drawn at that moment.
    function record(prompt) {
        const seen = []
        const controller = prompt.controller
        controller.changed.connect(() => seen.push({ downloading: controller.downloading,
                                                     percent: controller.percent,
                                                     error: controller.errorText,
                                                     updateNow: prompt.updateNowButton.enabled,
                                                     later: prompt.laterButton.visible }))
        return seen
    }

    function test_1_mandatoryOfferCannotBeClosed() {
        const shell = openShell()
        Harness.offerUpdate(document({ mandatory: true, release_notes: "Faster guide.\nFixes." }))
        const prompt = promptOf(shell)
        compare(find(prompt, "updateVersion").text, "Version 9.9.9 is ready to install.")
        compare(find(prompt, "updateNotes").Accessible.name, "Faster guide.\nFixes.")
        verify(find(prompt, "updateNotes").visible)
        verify(!prompt.laterButton.visible, "a mandatory offer has no Later")

        keys.press(Qt.Key_Escape)
        Harness.sendKey(testCase, Qt.Key_Back)
        mouseClick(testCase, 5, 5)
        wait(50)
        verify(prompt.opened)
        verify(!AppState.updatePromptDismissed)
    }

    function test_2_offerOpensOnceFailsAndRetries() {
        const shell = openShell()
        Harness.offerUpdate(document({ release_notes: "" }))
        const prompt = promptOf(shell)
        verify(!find(prompt, "updateNotes").visible, "empty notes add a line")
        verify(!find(prompt, "updateError").visible)
        verify(!find(prompt, "updateProgress").visible)
        verify(prompt.laterButton.visible)

        // The same record again: still the one prompt.
        Harness.offerUpdate(document({ release_notes: "" }))
        wait(50)
        compare(shell.updatePrompt, prompt)

        // A failed attempt shows the failure and gives the button back; the next one starts clean.
        const seen = record(prompt)
        keys.press(Qt.Key_Return)
        tryCompare(find(prompt, "updateError"), "text", "Could not download or launch update.", 20000)
        verify(find(prompt, "updateError").visible)
        verify(prompt.updateNowButton.enabled)
        tryVerify(() => prompt.updateNowButton.activeFocus)
        const started = seen.find(s => s.downloading)
        verify(started, "never downloading")
        compare(JSON.stringify(started), JSON.stringify({ downloading: true, percent: 0, error: "",
                                                          updateNow: false, later: false }))

        seen.length = 0
        keys.press(Qt.Key_Return)
        verify(seen.length > 0, "Update Now did nothing")
        compare(seen[0].error, "", "the retry kept the failure text")
        tryCompare(prompt.controller, "errorText", "Could not download or launch update.", 20000)

        // Outside closes it without dismissing the offer, and this shell does not show it again.
        mouseClick(testCase, 5, 5)
        tryVerify(() => !shell.updatePrompt)
        verify(!AppState.updatePromptDismissed)
        Harness.offerUpdate(document({ release_notes: "" }))
        wait(50)
        verify(!shell.updatePrompt, "shown twice by one shell")
        keys.settle()
    }

    function test_3_laterDismissesForTheRun() {
        const shell = openShell()
        Harness.offerUpdate(document())
        const prompt = promptOf(shell)
        keys.activate(prompt.laterButton)
        tryVerify(() => !shell.updatePrompt)
        verify(AppState.updatePromptDismissed)
        keys.settle()

        Harness.offerUpdate(document())
        const another = openShell()
        wait(100)
        verify(!shell.updatePrompt, "reopened after Later")
        verify(!another.updatePrompt, "a new shell offered it after Later")
    }
}
