import QtQuick
import Orvane.State
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// The settings section: playlists, language, parental lock and player preferences, then the legal page and
// the version. Everything shown is read from the state, so it redraws whenever the state changes.
Item {
    id: screen
    // Margins follow the window, not this section (the sidebar takes part of a wide window).
    readonly property real windowWidth: Window.window ? Window.window.width : width
    readonly property bool wide: windowWidth >= Theme.wideLayoutMin
    readonly property real sideMargin: wide ? 32 : 20
    readonly property real topMargin: wide ? 26 : 16

    // Focus goes back to the row that opened a sheet, visibly so when keys opened it.
    property Item sheetOpener: null
    property bool sheetOpenedByKeys: false
    function openSheet(sheet, row) {
        sheetOpener = row
        sheetOpenedByKeys = row.visualFocus
        sheet.open()
    }
    function restoreFocus() {
        if (sheetOpener)
            sheetOpener.forceActiveFocus(sheetOpenedByKeys ? Qt.TabFocusReason : Qt.PopupFocusReason)
    }

    Flickable {
        id: flick
        objectName: "settingsList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.implicitHeight + screen.topMargin + 110
        boundsBehavior: Flickable.StopAtBounds
        // Keeps the focused row on screen when keys move through the list.
        function reveal(item) {
            const pos = item.mapToItem(content, 0, 0)
            const top = pos.y + content.y
            if (top < contentY)
                contentY = Math.max(0, top - 12)
            else if (top + item.height > contentY + height)
                contentY = Math.min(contentHeight - height, top + item.height - height + 12)
        }

        Column {
            id: content
            objectName: "settingsContent"
            y: screen.topMargin
            x: (flick.width - width) / 2
            width: Math.max(0, Math.min(760, flick.width - 2 * screen.sideMargin))
            spacing: 18

            Text {
                objectName: "settingsTitle"
                width: parent.width
                text: L10n.tr("nav_settings") + L10n.rebind
                color: Theme.text
                font.pixelSize: Theme.headline1
                font.weight: Font.ExtraBold
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
            }

            GlassCard {
                width: parent.width
                cardPadding: 6

                Column {
                    width: parent.width
                    SettingsRow {
                        id: sourcesRow
                        objectName: "sourcesRow"
                        width: parent.width
                        glyph: Icons.playlistPlay
                        tint: Theme.brandHighlight
                        title: L10n.tr("settings_sources") + L10n.rebind
                        subtitle: String(AppState.sources.length)
                        onClicked: Navigator.open("Sources/ManageSourcesScreen")
                        onActiveFocusChanged: if (activeFocus) flick.reveal(this)
                    }
                    Divider {}
                    SettingsRow {
                        objectName: "languageRow"
                        width: parent.width
                        glyph: Icons.language
                        title: L10n.tr("settings_language") + L10n.rebind
                        subtitle: L10n.nativeName
                        onClicked: screen.openSheet(languageSheet, this)
                        onActiveFocusChanged: if (activeFocus) flick.reveal(this)
                    }
                    Divider {}
                    SettingsRow {
                        objectName: "parentalRow"
                        width: parent.width
                        glyph: Icons.lock
                        title: L10n.tr("settings_parental") + L10n.rebind
                        subtitle: (AppState.hasPin ? L10n.tr("parental_on") : L10n.tr("settings_parental_desc")) + L10n.rebind
                        onClicked: Navigator.open("Parental/ParentalSettingsScreen")
                        onActiveFocusChanged: if (activeFocus) flick.reveal(this)
                    }
                    Divider {}
                    SettingsRow {
                        objectName: "playerRow"
                        width: parent.width
                        glyph: Icons.pictureInPicture
                        title: L10n.tr("settings_player") + L10n.rebind
                        subtitle: L10n.tr("settings_player_desc") + L10n.rebind
                        onClicked: screen.openSheet(playerSheet, this)
                        onActiveFocusChanged: if (activeFocus) flick.reveal(this)
                    }
                }
            }

            GlassCard {
                width: parent.width
                cardPadding: 6

                Column {
                    width: parent.width
                    SettingsRow {
                        objectName: "legalRow"
                        width: parent.width
                        glyph: Icons.gavel
                        tint: Theme.muted
                        title: L10n.tr("settings_legal") + L10n.rebind
                        subtitle: "Orvane: M3U & Video Player"
                        onClicked: Navigator.open("Onboarding/DisclaimerScreen", { readOnly: true })
                        onActiveFocusChanged: if (activeFocus) flick.reveal(this)
                    }
                    Divider {}
                    SettingsRow {
                        objectName: "versionRow"
                        width: parent.width
                        glyph: Icons.info
                        tint: Theme.dim
                        title: L10n.tr("settings_version") + L10n.rebind
                        subtitle: AppState.appVersion
                        actionable: false
                    }
                }
            }
        }
    }

    component Divider: Rectangle {
        x: 14
        width: parent ? parent.width - 28 : 0
        height: 1
        color: Theme.hairline
    }

    LanguageSheet {
        id: languageSheet
        onClosed: screen.restoreFocus()
    }
    PlayerPrefsSheet {
        id: playerSheet
        onClosed: screen.restoreFocus()
    }
}
