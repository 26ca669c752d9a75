import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.State
import Orvane.Sources
import Orvane.Widgets

// Names from a playlist, a guide and the user that look like markup are shown as text on every screen that
// shows them, over the real root: a picture they name is never fetched. A channel logo is fetched (the
// counter works), and after each screen a checkpoint picture proves that the pictures asked for by then
// have reached the panel.
TestCase {
    id: testCase
    name: "BrowseMarkupText"
    when: windowShown
    visible: true
    width: 1000
    height: 640

    AppRoot {
        id: appRoot
        anchors.fill: parent
    }
    AddM3uController {
        id: adder
    }
    KeyDriver {
        id: keys
        test: testCase
    }
    PinDriver {
        id: pins
        test: testCase
        root: appRoot
    }
    Component {
        id: checkpointImage
        Image {
            width: 4
            height: 4
        }
    }

    // Every name below carries its own picture; none may ever be asked for.
    readonly property var markupPictures: ["playlist", "group", "channel", "movies", "movie", "shows", "show",
                                           "programme", "next", "description"]
    property int checkpoints: 0

    function find(name) {
        return findChild(testCase.Window.contentItem, name)
    }
    function page() {
        return find("pages").currentItem
    }
    function img(name) {
        return "<img src='" + Harness.panelUrl + "/" + name + ".png'>"
    }
    function xmltvTime(ms) {
        const d = new Date(ms)
        const two = (n) => (n < 10 ? "0" : "") + n
        return d.getUTCFullYear() + two(d.getUTCMonth() + 1) + two(d.getUTCDate()) + two(d.getUTCHours())
               + two(d.getUTCMinutes()) + two(d.getUTCSeconds()) + " +0000"
    }
    function escapeXml(text) {
        return text.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/'/g, "&apos;")
    }
    // After `what` is on screen: once drawn, a fresh picture is asked for and reaches the panel; by then no
    // markup picture may have been asked for.
    function expectNoMarkupFetched(what) {
        waitForRendering(testCase)
        const name = "checkpoint" + (++checkpoints)
        createTemporaryObject(checkpointImage, testCase, { source: Harness.panelUrl + "/" + name + ".png" })
        tryVerify(() => Harness.requestCount("/" + name + ".png") > 0, 5000, "checkpoint " + name + " not fetched")
        for (const picture of markupPictures)
            compare(Harness.requestCount("/" + picture + ".png"), 0, picture + " fetched from " + what)
    }

    function initTestCase() {
        Harness.initialize()
        AppState.requestAcceptDisclaimer()
        tryCompare(AppState, "rootScreen", AppState.Shell, 5000)
        FocusNavigator.install(testCase.Window.window)
    }
    function cleanupTestCase() {
        FocusNavigator.install(null)
        Navigator.closeAll()
    }

    function test_markupNamesAreNeverFetched() {
        const now = Date.now()
        const guide = "<?xml version='1.0'?><tv>"
            + "<programme channel='c1' start='" + xmltvTime(now - 1800000) + "' stop='" + xmltvTime(now + 1800000) + "'>"
            + "<title>" + escapeXml(img("programme") + "News hour") + "</title>"
            + "<desc>" + escapeXml(img("description") + "What happens") + "</desc></programme>"
            + "<programme channel='c1' start='" + xmltvTime(now + 1800000) + "' stop='" + xmltvTime(now + 5400000) + "'>"
            + "<title>" + escapeXml(img("next") + "Late film") + "</title></programme></tv>"
        const guideUrl = Harness.serveText("/markup.xml", guide, "application/xml")
        let body = "#EXTM3U\n"
        body += "#EXTINF:-1 tvg-id=\"c1\" tvg-logo=\"" + Harness.panelUrl + "/control.png\" group-title=\""
                + img("group") + "News\"," + img("channel") + "One\nhttp://127.0.0.1:9/live/one.ts\n"
        body += "#EXTINF:-1 group-title=\"" + img("movies") + "Films\"," + img("movie") + "Film\n"
                + "http://127.0.0.1:9/movie/film.mp4\n"
        body += "#EXTINF:-1 group-title=\"" + img("shows") + "Shows\"," + img("show") + "Show S01E01\n"
                + "http://127.0.0.1:9/series/show/1.mp4\n"
        verify(adder.pickFile("file://" + Harness.writeFile("markup.m3u", body)))
        adder.fileName = img("playlist") + "Mine"
        adder.fileEpg = guideUrl
        adder.saveFile()
        tryVerify(() => AppState.hasActivePlaylist, 5000)
        verify(Harness.waitIdle())
        tryVerify(() => Harness.requestCount("/markup.xml") > 0, 5000)
        verify(Harness.waitIdle())

        // Live TV: the playlist chip, the category column and a row with what is on now and next.
        const live = find("liveSection")
        tryCompare(live.controller, "itemCount", 1, 5000)
        tryVerify(() => live.channelList.itemAtIndex(0) && live.channelList.itemAtIndex(0).hasNow
                        && live.channelList.itemAtIndex(0).hasNext, 5000)
        tryVerify(() => live.controller.categories.length === 1, 5000)
        // The positive control: the channel's logo is a picture, and it is fetched.
        tryVerify(() => Harness.requestCount("/control.png") > 0, 5000, "the channel logo was not fetched")
        // The tag is shown as it was written.
        verify(findChild(live, "sectionSubtitle").text.indexOf("<img") >= 0)
        verify(findChild(live.channelList.itemAtIndex(0), "nowLine").text.indexOf("<img") >= 0)
        expectNoMarkupFetched("Live TV")

        // The guide and a programme's details.
        live.controller.openGuide()
        tryVerify(() => page() && page().objectName === "epgGuide" && !find("pages").busy, 5000)
        tryCompare(page().controller, "rowCount", 1, 5000)
        keys.settle()
        keys.arrowTo(page().grid)
        keys.press(Qt.Key_Right)
        keys.press(Qt.Key_Return)
        const details = findChild(page(), "programDetails")
        tryVerify(() => details.opened, 3000)
        expectNoMarkupFetched("the guide")
        details.close()
        tryVerify(() => !details.visible, 3000)
        Navigator.closeAll()
        tryCompare(Navigator, "depth", 0)

        // Movies and Series, their grids and category columns, and their detail pages with the episodes.
        const shell = find("sections").parent
        for (const section of [{ index: 1, name: "moviesSection", detail: "movieDetailScreen" },
                               { index: 2, name: "seriesSection", detail: "seriesDetailScreen" }]) {
            shell.selectTab(section.index)
            const screen = find(section.name)
            tryCompare(screen.grid, "count", 1, 5000)
            tryVerify(() => screen.controller.categories.length === 1, 5000)
            expectNoMarkupFetched(section.name)
            screen.controller.open(0)
            tryVerify(() => page() && page().objectName === section.detail && !find("pages").busy, 5000)
            if (section.detail === "seriesDetailScreen")
                tryVerify(() => findChild(page(), "episodeRow0"), 5000)
            expectNoMarkupFetched(section.detail)
            Navigator.closeAll()
            tryCompare(Navigator, "depth", 0)
        }
        shell.selectTab(0)

        // The player: the channel's name in its controls and now/next.
        live.controller.play(0)
        tryVerify(() => page() && page().objectName === "playerScreen", 5000)
        tryVerify(() => find("hudTitle") && find("hudTitle").text.indexOf("One") > 0, 5000)
        expectNoMarkupFetched("the player")
        Navigator.closeAll()
        tryCompare(Navigator, "depth", 0)

        // The playlist manager, and its delete dialog titled with the playlist's name.
        Navigator.open("Sources/ManageSourcesScreen")
        tryVerify(() => page() && !find("pages").busy, 5000)
        const manager = page()
        mouseClick(findChild(manager, "deleteButton"))
        tryVerify(() => manager.deleteDialog.opened, 3000)
        expectNoMarkupFetched("the delete dialog")
        manager.deleteDialog.close()
        Navigator.closeAll()
        tryCompare(Navigator, "depth", 0)

        // The parental page's lock rows, once a PIN exists.
        Navigator.open("Parental/ParentalSettingsScreen")
        tryVerify(() => page() && page().objectName === "parentalSettingsScreen" && !find("pages").busy, 5000)
        keys.settle()
        pins.createPin("1254")
        tryVerify(() => AppState.hasPin, 5000)
        tryVerify(() => findChild(page(), "lockSwitch") && findChild(page(), "lockSwitch").visible, 5000)
        expectNoMarkupFetched("the parental page")
        Navigator.closeAll()
        tryCompare(Navigator, "depth", 0)
    }
}
