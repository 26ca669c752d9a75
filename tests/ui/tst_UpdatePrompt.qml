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
        Harness.setManagedInstallation(false)
        Toast.hide()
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
                                                     later: prompt.laterButton.visible,
                                                     runner: find(prompt, "updateProgressRunner").visible }))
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
        verify(!prompt.quitButton.visible, "Quit before anything failed")

        // Once it failed, the only ways on are another attempt or quitting the application.
        keys.press(Qt.Key_Return)
        tryCompare(find(prompt, "updateError"), "text", "Could not download or launch update.", 20000)
        verify(prompt.quitButton.visible, "a failed mandatory offer has no way out")
        verify(!prompt.laterButton.visible)
        compare(prompt.quitButton.text, "Quit")
        tryVerify(() => prompt.updateNowButton.activeFocus, 3000)
        keys.activate(prompt.quitButton)
        compare(Harness.exitRequests(), 1)
        keys.settle()
    }

    // An installation the system's package manager owns is never offered an update it cannot take, not
    // even a mandatory one: the shell says where updates come from instead. (Before test_4: "Later" ends
    // every offer of the run.)
    function test_1b_packageManagerInstallationIsNotOffered() {
        Harness.setManagedInstallation(true)
        const shell = openShell()
        Harness.offerUpdate(document({ mandatory: true }))
        tryCompare(Toast, "message", "A new version is available. Updates for this installation come from "
                   + "the system's package manager.")
        verify(!shell.updatePrompt, "offered an update this installation cannot take")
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
        tryVerify(() => prompt.updateNowButton.activeFocus && prompt.updateNowButton.visualFocus, 3000,
                  "focus after the failure on " + keys.describe(keys.focused()))
        const started = seen.find(s => s.downloading)
        verify(started, "never downloading")
        compare(JSON.stringify(started), JSON.stringify({ downloading: true, percent: 0, error: "",
                                                          updateNow: false, later: false, runner: true }))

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

    function test_4_laterDismissesForTheRun() {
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

    // A real download over https: the per cent rises to 100 with an announced length, the bar stays
    // indeterminate without one; the digest is wrong, so both end in the failure text.
    function test_3_progress_data() {
        return [
            { tag: "announced length", announced: true },
            { tag: "no length", announced: false }
        ]
    }
    function test_3_progress(data) {
        const address = Harness.servePackage(3 << 20, data.announced)
        if (address === "")
            skip("openssl could not make a test certificate")
        const shell = openShell()
        Harness.offerUpdate(document({ apk_url: address }))
        const prompt = promptOf(shell)
        const seen = record(prompt)
        keys.press(Qt.Key_Return)
        tryCompare(prompt.controller, "errorText", "Could not download or launch update.", 30000)

        const percents = seen.filter(s => s.downloading).map(s => s.percent)
        verify(percents.length > 0 && percents[0] === 0, JSON.stringify(percents))
        for (let i = 1; i < percents.length; ++i)
            verify(percents[i] >= percents[i - 1], "fell back: " + JSON.stringify(percents))
        if (data.announced) {
            verify(percents.some(p => p > 0 && p < 100), "no step between: " + JSON.stringify(percents))
            compare(percents[percents.length - 1], 100)
            verify(seen.some(s => s.downloading && s.percent > 0 && !s.runner), "bar stayed indeterminate")
        } else {
            verify(percents.every(p => p === 0), JSON.stringify(percents))
            verify(seen.filter(s => s.downloading).every(s => s.runner))
        }
        verify(prompt.updateNowButton.enabled)
    }
}
