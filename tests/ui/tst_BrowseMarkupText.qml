import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.State
import Orvane.Sources
import Orvane.Parental
import Orvane.Widgets

// Catalogue and playlist names that look like markup are shown as text, over the real root: a picture
// they name is never fetched from the network.
TestCase {
    id: testCase
    name: "BrowseMarkupText"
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
    Component {
        id: guideStrip
        LiveEpgStrip {
            width: 400
            height: 80
        }
    }
    Component {
        id: lockRow
        CategoryLockRow {
            width: 400
            height: 56
        }
    }

    function find(name) {
        return findChild(testCase.Window.contentItem, name)
    }
    function img(name) {
        return "<img src='" + Harness.panelUrl + "/" + name + ".png'>"
    }

    function initTestCase() {
        Harness.initialize()
        AppState.requestAcceptDisclaimer()
        tryCompare(AppState, "rootScreen", AppState.Shell, 5000)
    }
    function cleanupTestCase() {
        Navigator.closeAll()
    }

    function test_markupNamesAreNeverFetched() {
        let body = "#EXTM3U\n"
        body += "#EXTINF:-1 group-title=\"" + img("group") + "News\"," + img("channel") + "One\n"
        body += "http://127.0.0.1:9/one.ts\n"
        body += "#EXTINF:-1 group-title=\"<b>Bold</b> group\",Two\nhttp://127.0.0.1:9/two.ts\n"
        const path = Harness.writeFile("markup.m3u", body)
        verify(adder.pickFile("file://" + path))
        adder.fileName = img("playlist") + "Mine"
        adder.saveFile()
        tryVerify(() => AppState.hasActivePlaylist, 5000)
        verify(Harness.waitIdle())
        const live = find("liveSection")
        tryCompare(live.controller, "itemCount", 2, 5000)
        // Read afresh each time: the list is a copy, and the first sync may store the rows a moment before
        // the reload that brings the categories.
        tryVerify(() => live.controller.categories.length === 2, 5000)
        verify(find("sidebar").visible)
        // The playlists page lists the name too.
        Navigator.open("Sources/ManageSourcesScreen")
        tryCompare(Navigator, "depth", 1)
        // Pictures load asynchronously: give a fetch the time to reach the panel.
        wait(500)
        compare(Harness.requestCount("/group.png"), 0, "category name fetched")
        compare(Harness.requestCount("/playlist.png"), 0, "playlist name fetched")
        compare(Harness.requestCount("/channel.png"), 0, "channel name fetched")
        // The tag is shown as it was written.
        verify(findChild(live, "sectionSubtitle").text.indexOf("<img") >= 0)

        // The player shows the channel's name in its controls and its channel list.
        Navigator.closeAll()
        tryCompare(Navigator, "depth", 0)
        live.controller.play(0)
        tryCompare(Navigator, "depth", 1, 5000)
        tryVerify(() => find("hudTitle") && find("hudTitle").text.indexOf("One") > 0, 5000)
        wait(500)
        compare(Harness.requestCount("/channel.png"), 0, "channel name fetched by the player")
    }

    // Programme titles of the player's now/next strip and category names of the parental settings.
    function test_guideTitlesAndLockedCategoriesAreNeverFetched() {
        createTemporaryObject(guideStrip, testCase, { nowTitle: img("now") + "News", nowRange: "10:00 – 11:00",
                                                      nextTitle: img("next") + "Film", nextStart: "11:00",
                                                      nowLabel: "Now", nextLabel: "Next" })
        createTemporaryObject(lockRow, testCase, { name: img("lock") + "Adult", locked: true })
        wait(500)
        compare(Harness.requestCount("/now.png"), 0, "programme title fetched")
        compare(Harness.requestCount("/next.png"), 0, "next title fetched")
        compare(Harness.requestCount("/lock.png"), 0, "category name fetched")
    }
}
