import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.L10n
import Orvane.State
import Orvane.Sources

// The shell's sections over the real root, on a playlist with Latin names and a guide: which sync each
// section shows, and where names and progress sit once the interface is Arabic.
TestCase {
    id: testCase
    name: "SectionsMirrored"
    when: windowShown
    visible: true
    width: 1000
    height: 640

    AppRoot {
        anchors.fill: parent
    }
    AddM3uController {
        id: adder
    }

    function find(name) {
        return findChild(testCase.Window.contentItem, name)
    }
    function xmltvTime(ms) {
        const d = new Date(ms)
        const two = (n) => (n < 10 ? "0" : "") + n
        return d.getUTCFullYear() + two(d.getUTCMonth() + 1) + two(d.getUTCDate()) + two(d.getUTCHours())
               + two(d.getUTCMinutes()) + two(d.getUTCSeconds()) + " +0000"
    }
    // Shows the section and tells whether its sync bar shows (the divider shows in its place otherwise).
    function syncBarShown(index, section) {
        find("sections").parent.selectTab(index)
        const bar = findChild(find(section), "syncProgress")
        compare(findChild(find(section), "headerDivider").visible, !bar.visible)
        return bar.visible
    }

    function initTestCase() {
        Harness.initialize()
        AppState.requestAcceptDisclaimer()
        tryCompare(AppState, "rootScreen", AppState.Shell, 5000)
    }
    function cleanupTestCase() {
        AppState.requestSetLocale("en")
    }

    function test_guideSyncAndMirroredNames() {
        // Programmes on air for the three channels, from a guide that takes a while to answer.
        const now = Date.now()
        let guide = "<?xml version='1.0'?><tv>"
        for (let i = 1; i <= 3; ++i)
            guide += "<programme channel='c" + i + "' start='" + xmltvTime(now - 1200000) + "' stop='"
                     + xmltvTime(now + 2400000) + "'><title>Morning news</title></programme>"
        guide += "</tv>"
        adder.urlName = "Latin Playlist"
        adder.url = Harness.serveM3u("/latin.m3u", 3)
        adder.urlEpg = Harness.serveText("/slow-guide.xml", guide + "", "application/xml", 1500)
        adder.saveUrl()
        tryVerify(() => AppState.hasActivePlaylist, 5000)

        // While only the guide syncs, only Live TV, which shows programmes, says so.
        tryVerify(() => AppState.isSyncingEpg && !AppState.isSyncing, 10000)
        verify(!syncBarShown(1, "moviesSection"))
        verify(!syncBarShown(2, "seriesSection"))
        verify(syncBarShown(0, "liveSection"))
        verify(Harness.waitIdle())
        verify(!syncBarShown(0, "liveSection"))

        const live = find("liveSection")
        tryCompare(live.controller, "itemCount", 3, 5000)
        tryVerify(() => live.channelList.itemAtIndex(0) && live.channelList.itemAtIndex(0).hasNow, 5000)
        const progress = findChild(live.channelList.itemAtIndex(0), "nowProgress")
        verify(progress.width > 0 && progress.width < progress.parent.width)
        compare(progress.x, 0) // fills from the left in English

        AppState.requestSetLocale("ar")
        tryVerify(() => L10n.isRightToLeft, 3000)
        // Fills from the right, the start side in Arabic (the rows are drawn anew in the new language).
        tryVerify(() => {
            const bar = live.channelList.itemAtIndex(0) && findChild(live.channelList.itemAtIndex(0), "nowProgress")
            return bar && bar.width > 0 && bar.x > 0 && Math.abs(bar.x + bar.width - bar.parent.width) < 0.5
        }, 3000, "progress not at the right")
        // Latin names sit at the start side too: the right.
        const chipName = findChild(find("sidebar"), "playlistName")
        compare(chipName.text, "Latin Playlist")
        compare(chipName.effectiveHorizontalAlignment, Text.AlignRight)
        const tiles = live.categoryColumn.list
        tiles.positionViewAtEnd()
        const label = findChild(tiles.itemAtIndex(tiles.count - 1), "tileLabel")
        verify(label.text.indexOf("Group") === 0, label.text)
        compare(label.effectiveHorizontalAlignment, Text.AlignRight)
        verify(label.contentWidth < label.width)
    }
}
