import QtQuick
import QtQuick.Window
import QtTest
import Orvane.State
import Orvane.Sources
import Orvane.Live

// Catalogue and playlist names that look like markup are shown as text: a picture they name is never
// fetched from the network.
TestCase {
    id: root
    name: "BrowseMarkupText"
    when: windowShown
    visible: true
    width: 1000
    height: 640

    LiveTvScreen {
        id: live
        anchors.fill: parent
    }
    AddM3uController {
        id: adder
    }

    function img(name) {
        return "<img src='" + Harness.panelUrl + "/" + name + ".png'>"
    }

    function initTestCase() {
        Harness.initialize()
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
        tryCompare(live.controller, "itemCount", 2, 5000)
        tryCompare(live.controller.categories, "length", 2, 5000)
        // Pictures load asynchronously: give a fetch the time to reach the panel.
        wait(500)
        compare(Harness.requestCount("/group.png"), 0, "category name fetched")
        compare(Harness.requestCount("/playlist.png"), 0, "playlist name fetched")
        compare(Harness.requestCount("/channel.png"), 0, "channel name fetched")
        // The tag is shown as it was written.
        const subtitle = findChild(live, "sectionSubtitle")
        verify(subtitle.text.indexOf("<img") >= 0)
        compare(subtitle.contentWidth > 0, true)
    }
}
