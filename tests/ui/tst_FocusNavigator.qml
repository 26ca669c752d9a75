import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtQml
import QtQml.Models
import QtTest
import Orvane.Widgets

// Keyboard only: a grid of buttons, a list that is one focus stop, a scrolling area with a button
// below the fold, a modal popup and a page opened through the Navigator.
TestCase {
    id: root
    name: "FocusNavigator"
    when: windowShown
    width: 800
    height: 600
    visible: true // TestCase hides itself by default

    Grid {
        id: grid
        x: 20
        y: 20
        columns: 3
        spacing: 20
        Repeater {
            model: 6
            Button {
                property int clicks: 0
                objectName: "b" + index
                width: 100
                height: 40
                text: objectName
                onClicked: clicks++
            }
        }
    }

    ListView {
        id: list
        x: 400
        y: 20
        width: 150
        height: 100
        clip: true
        activeFocusOnTab: true
        highlightMoveDuration: 0
        model: 4
        delegate: ItemDelegate {
            focusPolicy: Qt.NoFocus
            width: 150
            height: 40
            text: "row " + index
        }
    }

    Button {
        id: after
        x: 600
        y: 20
        width: 100
        height: 40
        text: "after"
    }

    Flickable {
        id: flick
        x: 20
        y: 160
        width: 340
        height: 100
        clip: true
        contentHeight: 500
        Button { id: f0; x: 20; y: 10; width: 100; height: 40; text: "f0" }
        Button { id: f1; x: 20; y: 400; width: 100; height: 40; text: "f1" }
    }

    Popup {
        id: popup
        x: 200
        y: 300
        width: 300
        height: 120
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        Row {
            spacing: 20
            Button { id: p0; width: 100; height: 40; text: "p0" }
            Button { id: p1; width: 100; height: 40; text: "p1" }
        }
    }

    Switch { id: toggle; x: 600; y: 80; text: "toggle" }
    TextField {
        id: field
        property int accepts: 0
        x: 600
        y: 140
        width: 150
        onAccepted: accepts++
    }

    Popup {
        id: namedPopup
        property Item initialFocusItem: q1
        x: 200
        y: 300
        modal: true
        focus: true
        Row {
            Button { id: q0; width: 100; height: 40; text: "q0" }
            Button { id: q1; width: 100; height: 40; text: "q1" }
        }
    }
    ToolTip {
        id: tip
        x: 600
        y: 200
        text: "tip"
    }

    // A long list that pages in more rows when its last one becomes current, as the catalogue lists do near
    // their end, and a grid of three columns by two rows.
    ListView {
        id: pagedList
        x: 400
        y: 320
        width: 150
        height: 200
        clip: true
        activeFocusOnTab: true
        highlightMoveDuration: 0
        model: ListModel {}
        delegate: ItemDelegate {
            focusPolicy: Qt.NoFocus
            width: 150
            height: 40
            text: "p" + index
        }
        function addPage() {
            for (let i = 0; i < 50; ++i)
                model.append({})
        }
        onCurrentIndexChanged: if (currentIndex === count - 1 && count < 100) addPage()
    }
    GridView {
        id: pagedGrid
        x: 600
        y: 320
        width: 150
        height: 100
        clip: true
        activeFocusOnTab: true
        cellWidth: 50
        cellHeight: 50
        model: 30
        delegate: ItemDelegate {
            focusPolicy: Qt.NoFocus
            width: 50
            height: 50
            text: index
        }
    }
    // Laid over the lower part of the long list, as the narrow shell's navigation bar is.
    Rectangle {
        id: coveringBar
        x: 0
        y: 440
        width: 800
        height: 80
        z: 5
        visible: false
        color: "gray"
    }

    // Stands in for the root's page stack.
    StackView {
        id: pages
        anchors.fill: parent
        visible: depth > 0
        z: 10
    }
    Component {
        id: pageComponent
        Rectangle {
            property Item initialFocusItem: pg1
            color: "black"
            Button { id: pg0; objectName: "pg0"; x: 20; y: 20; width: 100; height: 40; text: "pg0" }
            Button { id: pg1; objectName: "pg1"; x: 140; y: 20; width: 100; height: 40; text: "pg1" }
        }
    }
    // A page that takes keys first (as the player does) and guards back requests.
    Component {
        id: keysFirstComponent
        Rectangle {
            property bool keysFirst: true
            property bool allowBack: false
            property var seen: []
            color: "black"
            function canGoBack() {
                return allowBack
            }
            // Takes Left and Space; everything else passes on.
            Keys.onPressed: (event) => {
                seen.push(event.key)
                event.accepted = event.key === Qt.Key_Left || event.key === Qt.Key_Space
            }
            Button { objectName: "k0"; x: 20; y: 20; width: 100; height: 40; text: "k0" }
            Button { objectName: "k1"; x: 140; y: 20; width: 100; height: 40; text: "k1" }
        }
    }
    Connections {
        target: Navigator
        function onPushRequested(url, properties, ticket) {
            const component = url.endsWith("KeysFirst.qml") ? keysFirstComponent : pageComponent
            const page = pages.push(component, properties, StackView.Immediate)
            Navigator.notePushed(page, ticket)
            page.forceActiveFocus()
        }
        function onPopRequested() {
            pages.clear(StackView.Immediate)
        }
        function onClearRequested() {
            pages.clear(StackView.Immediate)
        }
    }

    function button(name) {
        return findChild(grid, name)
    }
    function focusOn(item) {
        item.forceActiveFocus(Qt.TabFocusReason)
        verify(item.activeFocus)
    }
    // Shown and enabled but no control: the journeys' focus check must refuse it.
    Item {
        id: plainContainer
        x: 600
        y: 500
        width: 40
        height: 40
    }
    KeyDriver {
        id: keys
        test: root
    }

    function press(key, modifiers) {
        keyClick(key, modifiers === undefined ? Qt.NoModifier : modifiers)
        verify(FocusNavigator.focusIsVisible(), "focus hidden after key " + key + " on " + root.Window.activeFocusItem)
    }

    function initTestCase() {
        FocusNavigator.install(root.Window.window)
    }
    function init() {
        popup.close()
        tryCompare(popup, "visible", false)
        Navigator.closeAll()
        tryCompare(Navigator, "depth", 0)
        grid.LayoutMirroring.enabled = false
        list.currentIndex = 0
        flick.contentY = 0
        coveringBar.visible = false
        FocusNavigator.bottomBar = null
        pagedList.model.clear()
        pagedList.addPage()
        pagedList.currentIndex = 0
        pagedList.positionViewAtBeginning()
        pagedGrid.currentIndex = 0
        pagedGrid.positionViewAtBeginning()
        for (let i = 0; i < 6; ++i) {
            button("b" + i).visible = true
            button("b" + i).clicks = 0
        }
    }

    function test_journeyCheckTakesControlsOnly() {
        button("b0").forceActiveFocus(Qt.TabFocusReason)
        verify(keys.focusIsOnControl())
        list.forceActiveFocus(Qt.TabFocusReason)
        verify(keys.focusIsOnControl())
        plainContainer.forceActiveFocus(Qt.TabFocusReason)
        verify(plainContainer.activeFocus)
        verify(FocusNavigator.focusIsVisible())
        verify(!keys.focusIsOnControl(), "a plain container passed")
    }

    function test_arrowsMoveSpatially_data() {
        return [
            { tag: "right in a row", from: "b0", key: Qt.Key_Right, to: "b1" },
            { tag: "down a column", from: "b1", key: Qt.Key_Down, to: "b4" },
            { tag: "left in a row", from: "b4", key: Qt.Key_Left, to: "b3" },
            { tag: "up a column", from: "b3", key: Qt.Key_Up, to: "b0" },
            { tag: "right onto the list", from: "b2", key: Qt.Key_Right, to: "list" },
            { tag: "right past the list", from: "list", key: Qt.Key_Right, to: "after" },
            { tag: "down into the scrolling area", from: "b4", key: Qt.Key_Down, to: "f0" },
            { tag: "up to the nearest by centre", from: "f0", key: Qt.Key_Up, to: "b3" },
            { tag: "nothing beyond the edge", from: "b0", key: Qt.Key_Left, to: "b0" },
        ]
    }
    function test_arrowsMoveSpatially(data) {
        const named = { list: list, after: after, f0: f0 }
        const item = name => named[name] || button(name)
        focusOn(item(data.from))
        press(data.key)
        verify(item(data.to).activeFocus, "focus on " + root.Window.activeFocusItem)
        if (item(data.to).visualFocus !== undefined)
            verify(item(data.to).visualFocus) // shows its focus ring
    }

    function test_keypadArrowsMoveToo() {
        focusOn(button("b0"))
        press(Qt.Key_Right, Qt.KeypadModifier)
        verify(button("b1").activeFocus)
        press(Qt.Key_Right, Qt.ControlModifier) // a shortcut, not navigation
        verify(button("b1").activeFocus)
    }

    function test_listConsumesArrowsUntilItsEnd() {
        focusOn(list)
        for (let i = 1; i < 4; ++i) {
            press(Qt.Key_Down)
            verify(list.activeFocus)
            compare(list.currentIndex, i)
        }
        press(Qt.Key_Down)
        verify(!list.activeFocus)
        compare(list.currentIndex, 3)
    }

    function currentRowShown(view, bottom) {
        const r = view.currentItem.mapToItem(view, 0, 0, view.currentItem.width, view.currentItem.height)
        return r.y >= 0 && r.y + r.height <= bottom + 0.5
    }
    function test_pageKeysMoveAPageAndHomeEndReachTheEnds_data() {
        return [
            { tag: "list", view: "list", key: Qt.Key_PageDown, index: 5 },       // five rows fit
            { tag: "list twice", view: "list", key: Qt.Key_PageDown, times: 2, index: 10 },
            { tag: "list back", view: "list", from: 12, key: Qt.Key_PageUp, index: 7 },
            { tag: "list up at its start", view: "list", key: Qt.Key_PageUp, index: 0 },
            { tag: "list home", view: "list", from: 30, key: Qt.Key_Home, index: 0 },
            // End goes to the last row loaded; reaching it pages in more, and End again goes on.
            { tag: "list end", view: "list", key: Qt.Key_End, index: 49 },
            { tag: "list end twice", view: "list", key: Qt.Key_End, times: 2, index: 99 },
            { tag: "keypad page", view: "list", key: Qt.Key_PageDown, modifiers: Qt.KeypadModifier, index: 5 },
            { tag: "grid", view: "grid", key: Qt.Key_PageDown, index: 6 },      // two rows of three
            { tag: "grid keeps its column", view: "grid", from: 4, key: Qt.Key_PageDown, times: 2, index: 16 },
            { tag: "grid end", view: "grid", key: Qt.Key_End, index: 29 },
            { tag: "grid back", view: "grid", from: 29, key: Qt.Key_PageUp, index: 23 },
            { tag: "grid home", view: "grid", from: 17, key: Qt.Key_Home, index: 0 },
        ]
    }
    function test_pageKeysMoveAPageAndHomeEndReachTheEnds(data) {
        const view = data.view === "list" ? pagedList : pagedGrid
        focusOn(view)
        if (data.from !== undefined) {
            view.currentIndex = data.from
            view.positionViewAtIndex(data.from, ListView.Contain)
        }
        for (let i = 0; i < (data.times || 1); ++i)
            press(data.key, data.modifiers)
        compare(view.currentIndex, data.index)
        verify(view.activeFocus)
        verify(currentRowShown(view, view.height), "current item not shown")
    }

    function test_textFieldKeepsHomeAndEnd() {
        field.text = "abc"
        focusOn(field)
        field.cursorPosition = 0
        press(Qt.Key_End)
        compare(field.cursorPosition, 3)
        verify(field.activeFocus)
        press(Qt.Key_Home)
        compare(field.cursorPosition, 0)
        field.text = ""
    }

    // A bar laid over the lower part of a list: the current row stays above it, by arrows and by pages.
    function test_currentRowStaysAboveTheBottomBar() {
        coveringBar.visible = true
        FocusNavigator.bottomBar = coveringBar
        const barTop = coveringBar.y - pagedList.y // 120 of the list's 200 pixels are seen
        focusOn(pagedList)
        for (let i = 1; i <= 8; ++i) {
            press(Qt.Key_Down)
            compare(pagedList.currentIndex, i)
            verify(currentRowShown(pagedList, barTop), "row " + i + " under the bar")
        }
        press(Qt.Key_PageDown)
        verify(currentRowShown(pagedList, barTop), "row " + pagedList.currentIndex + " under the bar")
        // Hidden, the bar hides nothing.
        coveringBar.visible = false
        pagedList.currentIndex = 0
        pagedList.positionViewAtBeginning()
        for (let i = 1; i <= 4; ++i)
            press(Qt.Key_Down)
        verify(!currentRowShown(pagedList, barTop))
        verify(currentRowShown(pagedList, pagedList.height))
    }

    function test_rightToLeftKeepsLeftAndRightPhysical() {
        grid.LayoutMirroring.enabled = true
        verify(button("b0").x > button("b1").x)
        focusOn(button("b0"))
        press(Qt.Key_Left)
        verify(button("b1").activeFocus)
        press(Qt.Key_Right)
        verify(button("b0").activeFocus)
        press(Qt.Key_Right)
        verify(list.activeFocus)
    }

    function test_focusedButtonBelowTheFoldIsScrolledIn() {
        focusOn(f0)
        press(Qt.Key_Down)
        verify(f1.activeFocus, "focus on " + root.Window.activeFocusItem)
        verify(flick.contentY > 0)
        const r = f1.mapToItem(flick, 0, 0, f1.width, f1.height)
        verify(r.y >= 16 && r.y + r.height <= flick.height - 16 + 0.5, "f1 at " + r.y)
        press(Qt.Key_Up)
        verify(f0.activeFocus)
        compare(flick.contentY, 0)
    }

    function test_activationKeysClickOncePerPress_data() {
        return [
            { tag: "Return", key: Qt.Key_Return, modifiers: Qt.NoModifier, clicks: 1 },
            { tag: "Enter", key: Qt.Key_Enter, modifiers: Qt.NoModifier, clicks: 1 },
            { tag: "numpad Enter", key: Qt.Key_Enter, modifiers: Qt.KeypadModifier, clicks: 1 },
            { tag: "Select", key: Qt.Key_Select, modifiers: Qt.NoModifier, clicks: 1 },
            { tag: "Space, the button's own", key: Qt.Key_Space, modifiers: Qt.NoModifier, clicks: 1 },
            { tag: "Ctrl+Return", key: Qt.Key_Return, modifiers: Qt.ControlModifier, clicks: 0 },
        ]
    }
    function test_activationKeysClickOncePerPress(data) {
        const b = button("b4")
        focusOn(b)
        press(data.key, data.modifiers)
        compare(b.clicks, data.clicks)
        verify(b.activeFocus)
    }

    function test_activationOfOtherControls() {
        toggle.checked = false
        focusOn(toggle)
        press(Qt.Key_Select) // a checkable button toggles as on a click
        verify(toggle.checked)
        press(Qt.Key_Enter, Qt.KeypadModifier)
        verify(!toggle.checked)
        focusOn(field)
        press(Qt.Key_Return) // left to the field itself
        compare(field.accepts, 1)
        verify(field.activeFocus)
    }

    function test_heldKeyRepeatsTheClick() {
        const b = button("b2")
        focusOn(b)
        // A held key arrives as repeated presses before its release.
        keyPress(Qt.Key_Select)
        keyPress(Qt.Key_Select)
        keyPress(Qt.Key_Select)
        keyRelease(Qt.Key_Select)
        compare(b.clicks, 3)
    }

    function test_focusTrappedInPopupAndBackAfterEscape() {
        focusOn(button("b1"))
        popup.open()
        tryCompare(popup, "opened", true)
        tryVerify(() => p0.activeFocus)
        verify(FocusNavigator.focusIsVisible())
        press(Qt.Key_Right)
        verify(p1.activeFocus)
        for (const key of [Qt.Key_Right, Qt.Key_Up, Qt.Key_Down]) {
            press(key)
            verify(p1.activeFocus)
        }
        press(Qt.Key_Left)
        verify(p0.activeFocus)
        keyClick(Qt.Key_Escape)
        tryCompare(popup, "visible", false)
        tryVerify(() => button("b1").activeFocus)
        verify(FocusNavigator.focusIsVisible())
    }

    function test_popupMayNameItsFirstFocus() {
        focusOn(button("b0"))
        namedPopup.open()
        tryVerify(() => q1.activeFocus)
        namedPopup.close()
        tryVerify(() => button("b0").activeFocus)
    }

    function test_toolTipTakesNoFocus() {
        focusOn(button("b0"))
        tip.open()
        tryCompare(tip, "opened", true)
        press(Qt.Key_Right)
        verify(button("b1").activeFocus)
        tip.close()
    }

    function test_escapeClosesTheTopPageAndFocusComesBack() {
        focusOn(button("b5"))
        Navigator.open("Test/Page")
        compare(pages.depth, 1)
        const page = pages.currentItem
        tryVerify(() => findChild(page, "pg1").activeFocus, 1000, "focus on " + root.Window.activeFocusItem) // the page's own choice
        verify(FocusNavigator.focusIsVisible())
        press(Qt.Key_Left)
        verify(findChild(page, "pg0").activeFocus)
        press(Qt.Key_Down) // nothing below on the page; the buttons under it stay out of reach
        verify(findChild(page, "pg0").activeFocus)
        keyClick(Qt.Key_Escape)
        tryCompare(Navigator, "depth", 0)
        tryVerify(() => button("b5").activeFocus)
        verify(FocusNavigator.focusIsVisible())
        keyClick(Qt.Key_Escape) // nothing open: nothing happens
        verify(button("b5").activeFocus)
    }

    function test_focusIsNeverLost() {
        focusOn(button("b5"))
        button("b5").visible = false
        tryVerify(() => FocusNavigator.focusIsVisible())
        verify(button("b0").activeFocus) // first in reading order
        root.Window.contentItem.forceActiveFocus()
        tryVerify(() => FocusNavigator.focusIsVisible())
    }

    function test_pageTakingKeysFirst() {
        focusOn(button("b0"))
        Navigator.open("Test/KeysFirst")
        const page = pages.currentItem
        const k0 = findChild(page, "k0")
        const k1 = findChild(page, "k1")
        // The page itself holds the focus; no control is pulled in.
        wait(50)
        verify(page.activeFocus && root.Window.activeFocusItem === page, "focus on " + root.Window.activeFocusItem)
        verify(FocusNavigator.focusIsVisible())
        // A key the page takes goes no further, even with a button focused.
        focusOn(k1)
        page.seen = []
        press(Qt.Key_Left)
        verify(k1.activeFocus)
        compare(page.seen, [Qt.Key_Left])
        press(Qt.Key_Space)
        verify(k1.activeFocus)
        // One it leaves moves the focus as usual.
        press(Qt.Key_Right)
        verify(k1.activeFocus) // nothing to the right
        focusOn(k0)
        page.seen = []
        press(Qt.Key_Right)
        verify(k1.activeFocus)
        compare(page.seen[0], Qt.Key_Right)
        // A focused control that goes away hands the focus to the page, not to another control.
        k1.visible = false
        tryVerify(() => root.Window.activeFocusItem === page)
        verify(FocusNavigator.focusIsVisible())
        // Back requests ask the page; forcing skips it.
        keyClick(Qt.Key_Escape)
        compare(Navigator.depth, 1)
        verify(Navigator.back())
        compare(Navigator.depth, 1)
        page.allowBack = true
        keyClick(Qt.Key_Escape)
        tryCompare(Navigator, "depth", 0)
        tryVerify(() => button("b0").activeFocus)
        Navigator.open("Test/KeysFirst")
        verify(Navigator.back(true))
        tryCompare(Navigator, "depth", 0)
    }
}
