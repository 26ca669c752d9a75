import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtQml
import QtTest
import Orvane.Widgets
import Orvane.Player
import Orvane.L10n
import Orvane.State
import Orvane.Theme

// The player page's remote keys through a real window: the page opened by the launcher on the loopback
// panel's test stream with the real libmpv (no picture, no sound), keys sent to the window.
TestCase {
    id: root
    name: "PlayerKeys"
    when: windowShown
    width: 960
    height: 600
    visible: true

    // Keys the page ignores arrive here when the focus navigator is not installed.
    Item {
        id: probe
        property int lastKey: -1
        anchors.fill: parent
        // As the application's root: mirrored for Arabic.
        LayoutMirroring.enabled: L10n.isRightToLeft
        LayoutMirroring.childrenInherit: true
        Keys.onPressed: (event) => probe.lastKey = event.key

        // Stands in for the root's page stack.
        StackView {
            id: pages
            anchors.fill: parent
            focus: true
        }
    }
    Connections {
        target: Navigator
        function onPushRequested(url, properties, ticket) {
            const page = pages.push(url, properties, StackView.Immediate)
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
    KeyDriver {
        id: driver
        test: root
    }

    property var page: pages.currentItem
    property var player: page ? page.player : null

    function initTestCase() {
        Harness.initialize()
    }
    function cleanup() {
        Harness.repairBrokenPlayback(false)
        FocusNavigator.install(null)
        Navigator.closeAll()
        tryCompare(Navigator, "depth", 0)
    }

    function named(name) {
        return findChild(page, name)
    }
    // Opens the player and waits until the stream plays.
    function open(kind, channels, startIndex) {
        compare(Harness.servePlayback(kind, channels || 0, startIndex === undefined ? 0 : startIndex), "")
        tryVerify(() => root.player !== null, 5000)
        if (kind === "broken") {
            tryCompare(player, "hasError", true, 10000)
        } else {
            tryCompare(player, "isBuffering", false, 10000)
            verify(player.isPlaying)
        }
    }
    function focusTarget() {
        const focus = root.Window.activeFocusItem
        if (focus === page)
            return "page"
        for (const name of ["playPauseButton", "unlockButton", "retryButton"]) {
            if (focus === named(name))
                return name
        }
        return focus ? (focus.objectName || String(focus)) : "nothing"
    }

    // Starting state: kind and channels, then the HUD, lock, panel and pause as given; the page holds focus.
    function arrange(data) {
        open(data.kind, data.channels, data.start)
        if (data.paused) {
            player.togglePlayPause()
            tryCompare(player, "isPlaying", false)
        }
        if (data.locked)
            player.lockScreen() // hides the HUD
        if (data.panel)
            player.openChannelPanel()
        if (player.hudVisible !== data.hud)
            player.onVideoSurfaceTap()
        compare(player.hudVisible, data.hud)
        compare(player.locked, !!data.locked)
        page.forceActiveFocus()
        verify(page.activeFocus)
    }

    // One row per rule of the key table. hud/locked/panel/paused: the starting state; then the key and the
    // expected result: handled, and what the state is afterwards.
    function test_keyTable_data() {
        const live3 = { kind: "live", channels: 3, start: 1 }
        const movie = { kind: "movie" }
        const row = (tag, base, state, key, expect) => Object.assign({ tag: tag, key: key, expect: expect }, base, state)
        return [
            row("Space toggles play/pause and shows the HUD", live3, { hud: false }, Qt.Key_Space,
                { handled: true, hud: true, playing: false }),
            row("media play/pause toggles", movie, { hud: true }, Qt.Key_MediaTogglePlayPause,
                { handled: true, hud: true, playing: false }),
            row("media play plays and shows the HUD", movie, { hud: false, paused: true }, Qt.Key_MediaPlay,
                { handled: true, hud: true, playing: true }),
            row("media pause pauses and shows the HUD", movie, { hud: false }, Qt.Key_MediaPause,
                { handled: true, hud: true, playing: false }),
            row("Channel Up goes to the next channel", live3, { hud: false }, Qt.Key_ChannelUp,
                { handled: true, hud: true, index: 2 }),
            row("Channel Up wraps at the end", { kind: "live", channels: 3, start: 2 }, { hud: true }, Qt.Key_ChannelUp,
                { handled: true, hud: true, index: 0 }),
            row("Channel Down wraps at the start", { kind: "live", channels: 3, start: 0 }, { hud: false },
                Qt.Key_ChannelDown, { handled: true, hud: true, index: 2 }),
            row("Channel Up from a channel not in the list goes to the first", { kind: "live", channels: 3, start: -1 },
                { hud: false }, Qt.Key_ChannelUp, { handled: true, index: 0 }),
            row("Channel Down from a channel not in the list goes to n - 2", { kind: "live", channels: 3, start: -1 },
                { hud: false }, Qt.Key_ChannelDown, { handled: true, index: 1 }),
            row("Channel Up with a single channel passes on", { kind: "live", channels: 1 }, { hud: false },
                Qt.Key_ChannelUp, { handled: false, hud: false, index: 0 }),
            row("Escape closes the channel panel", live3, { hud: true, panel: true }, Qt.Key_Escape,
                { handled: true, hud: true, panel: false }),
            row("Escape with the HUD hidden passes on", live3, { hud: false }, Qt.Key_Escape,
                { handled: false, hud: false }),
            row("Escape while locked passes on", movie, { hud: true, locked: true }, Qt.Key_Escape,
                { handled: false, hud: true }),
            row("Escape while locked with the HUD hidden passes on", movie, { hud: false, locked: true }, Qt.Key_Escape,
                { handled: false, hud: false }),
            row("Escape with the HUD visible hides it", movie, { hud: true }, Qt.Key_Escape,
                { handled: true, hud: false }),
            row("Go Back with the HUD visible hides it", live3, { hud: true }, Qt.Key_Back,
                { handled: true, hud: false }),
            row("other keys pass on while the panel is open", live3, { hud: true, panel: true }, Qt.Key_Down,
                { handled: false, panel: true, index: 1 }),
            row("first arrow focuses play/pause", movie, { hud: true }, Qt.Key_Down,
                { handled: true, hud: true, playing: true, focus: "playPauseButton" }),
            row("first Select focuses play/pause", live3, { hud: true }, Qt.Key_Select,
                { handled: true, hud: true, playing: true, focus: "playPauseButton" }),
            row("first arrow while locked focuses Unlock", movie, { hud: true, locked: true }, Qt.Key_Left,
                { handled: true, focus: "unlockButton" }),
            row("first arrow with an error focuses Retry", { kind: "broken" }, { hud: true }, Qt.Key_Up,
                { handled: true, focus: "retryButton" }),
            row("other keys pass on while the HUD is visible", live3, { hud: true }, Qt.Key_A,
                { handled: false, hud: true }),
            row("Select on a hidden HUD pauses a movie", movie, { hud: false }, Qt.Key_Select,
                { handled: true, hud: true, playing: false, focus: "playPauseButton" }),
            row("Return on a hidden HUD leaves a live channel playing", live3, { hud: false }, Qt.Key_Return,
                { handled: true, hud: true, playing: true, focus: "playPauseButton" }),
            row("Enter while locked shows Unlock without pausing", movie, { hud: false, locked: true }, Qt.Key_Enter,
                { handled: true, hud: true, playing: true, focus: "unlockButton" }),
            row("locked: arrows do nothing", movie, { hud: false, locked: true }, Qt.Key_Right,
                { handled: true, hud: false, playing: true }),
            row("locked: other keys do nothing", live3, { hud: false, locked: true }, Qt.Key_Up,
                { handled: true, hud: false, index: 1 }),
            row("locked: Space still toggles", movie, { hud: false, locked: true }, Qt.Key_Space,
                { handled: true, hud: true, playing: false }),
            row("Right on a movie seeks and shows the HUD", movie, { hud: false }, Qt.Key_Right,
                { handled: true, hud: true, playing: true }),
            row("Left on a movie seeks back and shows the HUD", movie, { hud: false }, Qt.Key_Left,
                { handled: true, hud: true, playing: true }),
            row("Up on a movie shows the HUD", movie, { hud: false }, Qt.Key_Up, { handled: true, hud: true }),
            row("Up on live goes to the next channel", live3, { hud: false }, Qt.Key_Up,
                { handled: true, hud: true, index: 2 }),
            row("Down on live goes to the previous channel", { kind: "live", channels: 3, start: 0 }, { hud: false },
                Qt.Key_Down, { handled: true, hud: true, index: 2 }),
            row("Left on live opens the channel panel", live3, { hud: false }, Qt.Key_Left,
                { handled: true, hud: false, panel: true }),
            row("Right on live passes on", live3, { hud: false }, Qt.Key_Right, { handled: false, hud: false }),
            row("Up on a single channel passes on", { kind: "live", channels: 1 }, { hud: false }, Qt.Key_Up,
                { handled: false, hud: false, index: 0 }),
            row("other keys pass on while the HUD is hidden", movie, { hud: false }, Qt.Key_A,
                { handled: false, hud: false }),
        ]
    }
    function test_keyTable(data) {
        arrange(data)
        probe.lastKey = -1
        Harness.sendKey(root, data.key)
        const expect = data.expect
        compare(probe.lastKey !== data.key, expect.handled, "handled")
        if (expect.hud !== undefined)
            compare(player.hudVisible, expect.hud, "hudVisible")
        if (expect.panel !== undefined)
            compare(player.channelPanelOpen, expect.panel, "channelPanelOpen")
        if (expect.index !== undefined)
            tryCompare(player, "channelIndex", expect.index)
        if (expect.playing !== undefined) {
            tryCompare(player, "isPlaying", expect.playing)
            wait(50)
            compare(player.isPlaying, expect.playing, "isPlaying")
        }
        if (expect.focus !== undefined)
            tryVerify(() => focusTarget() === expect.focus, 2000, "focus on " + focusTarget())
        compare(Navigator.depth, 1) // the page stays: passing a key on closes nothing without the navigator
    }

    // The same keys through the window's focus navigator, as in the application.
    function test_escapeTwiceHidesTheHudThenCloses() {
        FocusNavigator.install(root.Window.window)
        open("live", 3)
        verify(player.hudVisible)
        keyClick(Qt.Key_Escape)
        verify(!player.hudVisible)
        compare(Navigator.depth, 1)
        keyClick(Qt.Key_Escape) // ignored by the page: a back request, which may close it now
        tryCompare(Navigator, "depth", 0)
    }

    function test_firstArrowFocusesPlayPauseThenArrowsMove() {
        FocusNavigator.install(root.Window.window)
        open("movie")
        driver.settle()
        verify(page.activeFocus, "the page holds the focus, on " + focusTarget())
        driver.press(Qt.Key_Down)
        tryVerify(() => named("playPauseButton").activeFocus)
        verify(named("playPauseButton").visualFocus)
        driver.press(Qt.Key_Right)
        verify(named("forwardButton").activeFocus, "focus on " + focusTarget())
        driver.press(Qt.Key_Left)
        driver.press(Qt.Key_Left)
        verify(named("replayButton").activeFocus, "focus on " + focusTarget())
        driver.press(Qt.Key_Down)
        verify(named("progressSlider").activeFocus, "focus on " + focusTarget())
        // The HUD going away gives the focus back to the page.
        keyClick(Qt.Key_Escape)
        verify(!player.hudVisible)
        tryVerify(() => page.activeFocus && root.Window.activeFocusItem === page)
        verify(FocusNavigator.focusIsVisible())
    }

    function test_lastChannelButtonDisabledButChannelUpWraps() {
        FocusNavigator.install(root.Window.window)
        open("live", 3, 2)
        compare(player.channelIndex, 2)
        verify(named("prevChannelButton").visible && named("prevChannelButton").enabled)
        verify(named("nextChannelButton").visible)
        verify(!named("nextChannelButton").enabled)
        Harness.sendKey(root, Qt.Key_ChannelUp)
        tryCompare(player, "channelIndex", 0)
        verify(!named("prevChannelButton").enabled)
        verify(named("nextChannelButton").enabled)
        compare(named("hudTitle").text, "Channel 1")
    }

    function test_singleChannelShowsNoChannelButtons() {
        open("live", 1)
        verify(!named("prevChannelButton").visible)
        verify(!named("nextChannelButton").visible)
        verify(named("playPauseButton").visible)
        verify(!named("replayButton").visible)
        verify(!named("progressRow").visible)
        verify(!named("speedPill").visible)
        verify(named("liveBadge").visible)
    }

    function test_searchHidesRowsButKeepsIndexes() {
        FocusNavigator.install(root.Window.window)
        open("live", 12, 0)
        named("channelsButton").clicked()
        verify(player.channelPanelOpen)
        tryVerify(() => named("channelRow0") && named("channelRow0").activeFocus, 2000, "focus on " + focusTarget())
        driver.arrowTo(named("channelSearch"))
        driver.typeText("l 1") // "Channel 1", "Channel 10", "Channel 11", "Channel 12"
        compare(player.channels.search, "l 1")
        verify(named("channelRow0").visible)
        verify(!named("channelRow1").visible)
        compare(named("channelRow1").height, 0)
        verify(named("channelRow9").visible)
        driver.activate(named("channelRow10"))
        tryCompare(player, "channelIndex", 10)
        verify(!player.channelPanelOpen)
        compare(player.title, "Channel 11")
    }

    function test_panelOpensOnTheCurrentChannelAndTapClosesIt() {
        FocusNavigator.install(root.Window.window)
        open("live", 30, 20)
        keyClick(Qt.Key_Escape) // hide the HUD
        keyClick(Qt.Key_Left)
        verify(player.channelPanelOpen)
        tryVerify(() => named("channelRow20") && named("channelRow20").activeFocus, 2000, "focus on " + focusTarget())
        verify(FocusNavigator.focusIsVisible())
        const panel = named("channelPanel")
        verify(panel.x > root.width / 2) // at the end edge
        mouseClick(page, 40, root.height / 2) // on the video
        verify(!player.channelPanelOpen)
    }

    function test_backRequestsAskThePage() {
        open("live", 3)
        player.openChannelPanel()
        verify(Navigator.back()) // closes the panel instead
        compare(Navigator.depth, 1)
        verify(!player.channelPanelOpen)
        verify(player.hudVisible)
        verify(Navigator.back()) // hides the HUD instead
        compare(Navigator.depth, 1)
        verify(!player.hudVisible)
        verify(Navigator.back())
        tryCompare(Navigator, "depth", 0)
    }

    function test_topBarBackAlwaysCloses() {
        open("live", 3)
        player.openChannelPanel()
        verify(player.hudVisible)
        named("playerBack").clicked()
        tryCompare(Navigator, "depth", 0)
    }

    function test_durationTexts() {
        open("movie")
        compare(player.formatDuration(3725 * 1000), "1:02:05")
        compare(player.formatDuration(65 * 1000), "01:05")
        compare(named("durationText").text, player.durationText)
        verify(named("progressRow").visible)
        verify(!named("guideStrip").visible)
    }

    function test_sliderDragSeeksOnRelease() {
        open("movie")
        const slider = named("progressSlider")
        tryVerify(() => player.duration > 0)
        const y = slider.height / 2
        const xAt = share => slider.leftPadding + share * slider.availableWidth
        mousePress(slider, xAt(0.25), y)
        verify(player.isSeeking)
        verify(!player.hudTimerActive)
        mouseMove(slider, xAt(0.75), y)
        const dragged = player.dragValueMs
        fuzzyCompare(dragged, player.duration * 0.75, player.duration * 0.05)
        compare(named("elapsedText").text, player.formatDuration(dragged))
        mouseRelease(slider, xAt(0.75), y)
        verify(!player.isSeeking)
        verify(player.hudTimerActive)
    }

    function test_sheetsApplyTheChoiceAndRestartTheAutoHide() {
        open("tracks")
        // Opening a sheet stops the auto-hide; closing it starts it again.
        verify(player.hudTimerActive)
        named("speedPill").clicked()
        tryVerify(() => !player.hudTimerActive)
        keyClick(Qt.Key_Escape)
        tryVerify(() => player.hudTimerActive)
        verify(player.hudVisible)
        compare(named("speedPill").text, "1.0x")
        named("speedPill").clicked()
        tryVerify(() => named("speedSheet").opened)
        verify(!player.hudTimerActive)
        mouseClick(findSheetChild("speed_1.5"))
        tryCompare(player, "rate", 1.5)
        compare(named("speedPill").text, "1.5x")

        named("aspectPill").clicked()
        tryVerify(() => named("aspectSheet").opened)
        mouseClick(findSheetChild("aspect_1"))
        compare(player.aspectMode, PlayerController.Fill)

        tryVerify(() => player.audioTracks.length === 2, 5000)
        named("audioPill").clicked()
        tryVerify(() => named("audioSheet").opened)
        const list = findSheetChild("audioList")
        compare(list.count, 2)
        const second = player.audioTracks[1].id
        tryVerify(() => list.itemAtIndex(1) !== null)
        mouseClick(list.itemAtIndex(1))
        tryCompare(player, "selectedAudioId", second)

        named("subtitlesPill").clicked()
        tryVerify(() => named("subtitleSheet").opened)
        verify(!findSheetChild("subtitleOff").selected)
        mouseClick(findSheetChild("subtitleOff"))
        tryCompare(player, "selectedSubtitleId", "no")
    }

    // Behind the error overlay the transport row can neither be seen nor reached nor pressed; Retry holds
    // the focus, and the play/pause button gets it back once the overlay goes.
    function test_errorOverlayKeepsTheFocusOffTheHiddenTransport() {
        FocusNavigator.install(root.Window.window)
        open("broken")
        const transport = named("transportRow")
        verify(!transport.visible)
        verify(!transport.enabled)
        verify(!named("playPauseButton").enabled)
        tryVerify(() => focusTarget() === "retryButton", 2000, "focus on " + focusTarget())
        for (const key of [Qt.Key_Up, Qt.Key_Left, Qt.Key_Right, Qt.Key_Down, Qt.Key_Up]) {
            driver.press(key)
            verify(!driver.holds(transport), "focus on " + focusTarget() + " after key " + key)
        }
        // Retry: the overlay goes while Retry has the focus.
        driver.arrowTo(named("retryButton"))
        Harness.repairBrokenPlayback(true)
        keyClick(Qt.Key_Return)
        tryCompare(player, "hasError", false)
        tryVerify(() => focusTarget() === "playPauseButton", 2000, "focus on " + focusTarget())
        verify(FocusNavigator.focusIsVisible())
    }

    // Arabic: the transport keeps its order and icons (previous on the left with the previous icon), and
    // the film's timeline runs left to right with it.
    function test_transportReadsTheSameInArabic() {
        AppState.requestSetLocale("ar")
        tryVerify(() => L10n.isRightToLeft, 3000)
        open("live", 3, 1)
        const prev = named("prevChannelButton")
        const next = named("nextChannelButton")
        verify(prev.mapToItem(null, 0, 0).x < next.mapToItem(null, 0, 0).x)
        compare(prev.glyph, Icons.skipPrevious)
        compare(next.glyph, Icons.skipNext)
        mouseClick(next)
        tryCompare(player, "channelIndex", 2)
        mouseClick(prev)
        tryCompare(player, "channelIndex", 1)
        // The end buttons of the top bar sit at the start side's opposite: the left.
        verify(named("rotateButton").mapToItem(null, 0, 0).x < root.width / 2)
        AppState.requestSetLocale("en")
        tryVerify(() => !L10n.isRightToLeft, 3000)
    }

    // A tool tip shown over the HUD goes with the HUD.
    function test_toolTipHidesWithTheHud() {
        open("movie")
        const button = named("rotateButton")
        button.hoverEnabled = true // the offscreen platform turns hover effects off
        mouseMove(page, 10, root.height / 2)
        mouseMove(button, button.width / 2, button.height / 2, 50)
        tryVerify(() => button.hovered, 2000, "no hover")
        tryVerify(() => button.ToolTip.toolTip.visible, 3000, "no tool tip")
        player.onVideoSurfaceTap() // hides the HUD; the pointer stays where it was
        verify(!player.hudVisible)
        tryVerify(() => !button.ToolTip.toolTip.visible, 1000, "the tool tip stays over the hidden HUD")
    }

    // Sheets live in the window's overlay.
    function findSheetChild(name) {
        const layers = root.Window.window.contentItem.children
        for (let i = 0; i < layers.length; ++i) {
            const found = findChild(layers[i], name)
            if (found && found.visible)
                return found
        }
        return null
    }
}
