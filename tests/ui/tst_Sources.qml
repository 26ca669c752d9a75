import QtQuick
import QtQuick.Controls
import QtTest
import Orvane.Widgets
import Orvane.State
import Orvane.Sources

// The source screens by keys only: add an M3U by address and from a file, an Xtream account with a wrong
// password and then offline, and remove a source. Pages open through the Navigator into a stack view.
TestCase {
    id: test
    name: "Sources"
    when: windowShown
    width: 800
    height: 600
    visible: true // test cases are hidden by default; the pages are shown in it

    StackView {
        id: pages
        anchors.fill: parent
    }
    Connections {
        target: Navigator
        function onPushRequested(url, properties, ticket) {
            const page = pages.push(url, properties, StackView.Immediate)
            if (page)
                page.forceActiveFocus()
            Navigator.notePushed(page, ticket)
        }
        function onPopRequested() {
            if (pages.depth > 1)
                pages.pop(StackView.Immediate)
            else
                pages.clear(StackView.Immediate)
        }
        function onClearRequested() {
            pages.clear(StackView.Immediate)
        }
    }

    // Checks made after every key press.
    function afterKey() {
        verify(test.Window.activeFocusItem !== null, "focus lost")
    }
    function press(key) {
        keyClick(key)
        afterKey()
    }
    function typeText(text) {
        for (let i = 0; i < text.length; ++i)
            keyClick(text[i])
        afterKey()
    }
    function focusedName() {
        let item = test.Window.activeFocusItem
        // A field's input is named by its field.
        if (item && item.objectName === "" && item.parent)
            item = item.parent
        return item ? item.objectName : ""
    }
    // Tab until the item named `name` has the focus.
    function tabTo(name) {
        for (let i = 0; i < 40 && focusedName() !== name; ++i)
            press(Qt.Key_Tab)
        compare(focusedName(), name)
    }
    function openAddSheet(page) {
        tabTo("addSourceButton")
        press(Qt.Key_Space)
        tryVerify(() => page.addSheet.opened)
        compare(focusedName(), "xtreamOption")
    }

    function test_journey() {
        Harness.initialize()
        Navigator.open("Sources/ManageSourcesScreen")
        tryCompare(pages, "depth", 1)
        const manager = pages.currentItem
        verify(findChild(manager, "emptyCard").visible)

        // M3U by address, with blanks around what is typed.
        const address = Harness.serveM3u("/journey.m3u", 5)
        openAddSheet(manager)
        press(Qt.Key_Tab)
        compare(focusedName(), "m3uOption")
        press(Qt.Key_Space)
        tryCompare(pages, "depth", 2)
        verify(!manager.addSheet.visible)
        let page = pages.currentItem
        tabTo("saveUrlButton")
        press(Qt.Key_Space) // empty form: both fields say what is missing
        compare(page.controller.urlNameError, "field_required")
        compare(page.controller.urlError, "field_required")
        tabTo("urlNameField")
        typeText("Kitchen")
        tabTo("urlField")
        typeText("ftp://example.com/a.m3u")
        tabTo("saveUrlButton")
        press(Qt.Key_Space)
        compare(page.controller.urlError, "invalid_url")
        compare(findChild(findChild(page, "urlField"), "fieldError").text, "Enter a valid http:// or https:// URL")
        tabTo("urlField")
        keySequence(StandardKey.SelectAll)
        typeText("  " + address + " ")
        tabTo("saveUrlButton")
        press(Qt.Key_Space)
        tryCompare(pages, "depth", 1)
        compare(Toast.message, "Source added successfully")
        compare(AppState.sources.length, 1)
        compare(AppState.sources[0].name, "Kitchen")
        compare(AppState.activePlaylistName, "Kitchen")
        verify(!findChild(manager, "emptyCard").visible)
        verify(Harness.waitIdle())

        // M3U from a file: the dialog cannot be keyed offscreen, so the picked file goes in directly.
        const path = Harness.writeFile("Sport.M3U8", "#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/1.ts\n")
        openAddSheet(manager)
        press(Qt.Key_Tab)
        press(Qt.Key_Space)
        tryCompare(pages, "depth", 2)
        page = pages.currentItem
        tabTo("fileTab")
        press(Qt.Key_Space)
        verify(findChild(page, "fileForm").visible)
        tabTo("saveFileButton")
        press(Qt.Key_Space) // no name yet
        compare(page.controller.fileNameError, "field_required")
        verify(page.controller.pickFile("file://" + path))
        compare(findChild(page, "fileCardTitle").text, "Sport.M3U8")
        compare(findChild(page, "fileNameField").text, "Sport")
        press(Qt.Key_Space)
        tryCompare(pages, "depth", 1)
        compare(AppState.sources.length, 2)
        compare(AppState.activePlaylistName, "Sport")
        verify(Harness.waitIdle())

        // Xtream with a wrong password: the error box, nothing saved; then offline, with no request.
        Harness.serveXtream("user", "pass")
        openAddSheet(manager)
        press(Qt.Key_Space)
        tryCompare(pages, "depth", 2)
        page = pages.currentItem
        compare(focusedName(), "nameField")
        typeText("Panel")
        tabTo("serverField")
        typeText(Harness.panelUrl.replace("http://", ""))
        tabTo("usernameField")
        typeText("user")
        tabTo("passwordField")
        typeText("wrong")
        verify(findChild(page, "passwordField").input.echoMode === TextInput.Password)
        tabTo("passwordEye")
        press(Qt.Key_Space)
        verify(findChild(page, "passwordField").input.echoMode === TextInput.Normal)
        const box = findChild(page, "errorBox")
        verify(!box.visible)
        tabTo("verifyButton")
        press(Qt.Key_Space)
        tryVerify(() => box.visible, 5000)
        compare(findChild(page, "errorText").text, "Could not verify server. Check credentials or use Save Offline.")
        verify(findChild(page, "verifyButton").enabled)
        compare(pages.depth, 2)
        compare(AppState.sources.length, 2)
        compare(Harness.requestCount("login"), 1)
        tabTo("offlineButton")
        press(Qt.Key_Space)
        tryCompare(pages, "depth", 1)
        compare(Harness.requestCount("login"), 1)
        compare(AppState.sources.length, 3)
        compare(AppState.sources[0].name, "Panel")
        verify(Harness.waitIdle())

        // Activate an older playlist from its card: the list is rebuilt, the focus stays on that card.
        const kitchen = AppState.sources.find(s => s.name === "Kitchen")
        tabTo("sourceCard_" + kitchen.id)
        press(Qt.Key_Space)
        compare(AppState.activePlaylistName, "Kitchen")
        tryVerify(() => test.Window.activeFocusItem && test.Window.activeFocusItem.isActive, 5000)
        tryVerify(() => AppState.isSyncing || AppState.liveCount === 5, 5000)
        verify(Harness.waitIdle())
        compare(focusedName(), "sourceCard_" + kitchen.id)
        verify(test.Window.activeFocusItem.isActive)

        // Remove the active playlist from its card's delete button (the next stop): cancel first, then confirm.
        press(Qt.Key_Tab)
        compare(focusedName(), "deleteButton")
        press(Qt.Key_Space)
        tryVerify(() => manager.deleteDialog.opened)
        compare(manager.deleteDialog.title, "Kitchen")
        compare(focusedName(), "cancelDelete")
        press(Qt.Key_Space)
        tryVerify(() => !manager.deleteDialog.visible)
        compare(AppState.sources.length, 3)
        compare(focusedName(), "deleteButton") // back where the dialog was opened
        press(Qt.Key_Space)
        tryVerify(() => manager.deleteDialog.opened)
        press(Qt.Key_Tab)
        compare(focusedName(), "confirmDelete")
        press(Qt.Key_Space)
        tryVerify(() => AppState.sources.length === 2)
        tryCompare(Toast, "message", "Source removed")
        verify(AppState.sources.every(s => s.name !== "Kitchen"))
        verify(AppState.activePlaylistName !== "")
        compare(focusedName(), "addSourceButton") // the removed card's focus moves on
        verify(Harness.waitIdle())

        Navigator.back()
        tryCompare(pages, "depth", 0)
    }
}
