import QtQuick
import QtQml
import Orvane.Theme
import Orvane.L10n
import Orvane.State
import Orvane.Widgets
import Orvane.Settings
import Orvane.Browse
import Orvane.Live
import Orvane.Update

// The root screen after the first run: the four sections, with a sidebar on wide windows and a bottom bar
// on narrow ones. The sections are built once and stay alive; only the selected one is visible.
Rectangle {
    id: shell
    property int selectedIndex: 0
    // Becomes true the first time this shell shows the update offer; it never shows it again.
    property bool updatePromptShown: false
    property UpdatePromptDialog updatePrompt: null
    readonly property bool wide: width >= Theme.wideLayoutMin
    readonly property var items: [
        { label: (L10n.tr("nav_live") + L10n.rebind), glyph: Icons.liveTv },
        { label: (L10n.tr("nav_movies") + L10n.rebind), glyph: Icons.movie },
        { label: (L10n.tr("nav_series") + L10n.rebind), glyph: Icons.videoCollection },
        { label: (L10n.tr("nav_settings") + L10n.rebind), glyph: Icons.settings }
    ]
    readonly property Item sidebar: sidebar
    readonly property Item bottomBar: bottomBar
    readonly property Item sections: sections

    function selectTab(index) {
        selectedIndex = index
    }

    // The update offer: once per shell, and never again in this run after "Later".
    function considerUpdateOffer() {
        if (AppState.updatePromptDismissed || shell.updatePromptShown)
            return
        if (Object.keys(AppState.availableUpdate).length === 0)
            return
        afterFrame.restart()
    }
    function showUpdateOffer() {
        if (shell.updatePromptShown || !shell.visible || !shell.Window.window)
            return
        if (Object.keys(AppState.availableUpdate).length === 0)
            return
        shell.updatePromptShown = true
        // An installation the system's package manager owns is never offered an update it cannot apply.
        if (!AppState.updateInPlace) {
            Toast.show(L10n.tr("update_from_package_manager") + L10n.rebind, 8000)
            return
        }
        shell.updatePrompt = updatePromptComponent.createObject(shell)
        shell.updatePrompt.open()
    }

    // Runs the offer's second step once the current frame is done.
    Timer {
        id: afterFrame
        interval: 0
        onTriggered: shell.showUpdateOffer()
    }
    Connections {
        target: AppState
        function onChanged() { shell.considerUpdateOffer() }
    }
    Component.onCompleted: {
        // The focused row of a section is kept above the bottom bar laid over it.
        FocusNavigator.bottomBar = bottomBar
        considerUpdateOffer()
    }

    Component {
        id: updatePromptComponent
        UpdatePromptDialog {}
    }

    color: Theme.background

    TabletSidebar {
        id: sidebar
        objectName: "sidebar"
        visible: shell.wide
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: Theme.sidebarWidth
        items: shell.items
        selectedIndex: shell.selectedIndex
        hasActivePlaylist: AppState.hasActivePlaylist
        activePlaylistName: AppState.activePlaylistName
        onSelect: (index) => shell.selectTab(index)
        onManagePlaylists: Navigator.open("Sources/ManageSourcesScreen")
    }
    Rectangle {
        id: divider
        visible: shell.wide
        anchors.left: sidebar.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 1
        color: Theme.hairline
    }

    Item {
        id: sections
        objectName: "sections"
        // Anchors, not x: they follow the mirrored layout of right-to-left languages.
        anchors.left: shell.wide ? divider.right : parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom

        LiveTvScreen {
            objectName: "liveSection"
            anchors.fill: parent
            visible: shell.selectedIndex === 0
        }
        MoviesScreen {
            objectName: "moviesSection"
            anchors.fill: parent
            visible: shell.selectedIndex === 1
        }
        SeriesScreen {
            objectName: "seriesSection"
            anchors.fill: parent
            visible: shell.selectedIndex === 2
        }
        SettingsScreen {
            objectName: "settingsSection"
            anchors.fill: parent
            visible: shell.selectedIndex === 3
        }
    }

    MobileGlassNavBar {
        id: bottomBar
        objectName: "bottomBar"
        visible: !shell.wide
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        items: shell.items
        selectedIndex: shell.selectedIndex
        backdropSource: sections
        onSelect: (index) => shell.selectTab(index)
    }
}
