import QtQuick
import Orvane.Parental
import Orvane.State
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// The parental settings page's content once access is granted.
Column {
    id: content
    required property ParentalSettingsController controller
    // The first PIN action shown: where the keys start and where they land when the PIN comes or goes.
    readonly property Item pinAction: AppState.hasPin ? changePinButton : createPinButton
    signal removeRequested()

    spacing: 16

    Text {
        width: parent.width
        text: L10n.tr("parental_intro") + L10n.rebind
        color: Theme.muted
        font.pixelSize: Theme.bodySize
        lineHeight: Theme.bodyLineHeight
        wrapMode: Text.Wrap
    }

    FilledButton {
        id: createPinButton
        objectName: "createPinButton"
        visible: !AppState.hasPin
        // Takes over from the remove button, which hides with the PIN while it still holds the focus.
        onVisibleChanged: if (visible && removePinButton.activeFocus) forceActiveFocus(Qt.TabFocusReason)
        width: parent.width
        glyph: Icons.lock
        text: L10n.tr("parental_create_button") + L10n.rebind
        onClicked: content.controller.createPin()
    }

    GlassCard {
        objectName: "statusCard"
        visible: AppState.hasPin
        width: parent.width
        radius: 18
        Row {
            width: parent.width
            spacing: 12
            Icon {
                anchors.verticalCenter: parent.verticalCenter
                glyph: AppState.parentalUnlocked ? Icons.lockOpen : Icons.lock
                color: AppState.parentalUnlocked ? Theme.secondary : Theme.brandHighlight
                size: 24
            }
            Text {
                objectName: "statusText"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 36 - (lockNow.visible ? lockNow.width + 12 : 0)
                text: L10n.tr(AppState.parentalUnlocked ? "parental_status_unlocked" : "parental_status_locked") + L10n.rebind
                color: Theme.text
                font.pixelSize: Theme.bodySize
                wrapMode: Text.Wrap
            }
            TextButton {
                id: lockNow
                objectName: "lockNowButton"
                anchors.verticalCenter: parent.verticalCenter
                visible: AppState.parentalUnlocked
                text: L10n.tr("parental_lock_now") + L10n.rebind
                onClicked: content.controller.lockNow()
            }
        }
    }

    Row {
        visible: AppState.hasPin
        width: parent.width
        spacing: 12
        OutlinedButton {
            id: changePinButton
            objectName: "changePinButton"
            width: (parent.width - parent.spacing) / 2
            text: L10n.tr("parental_change_pin") + L10n.rebind
            onClicked: content.controller.changePin()
        }
        OutlinedButton {
            id: removePinButton
            objectName: "removePinButton"
            width: (parent.width - parent.spacing) / 2
            text: L10n.tr("parental_remove_pin") + L10n.rebind
            onClicked: content.removeRequested()
        }
    }

    Column {
        visible: AppState.hasPin
        width: parent.width
        spacing: 12

        Text {
            width: parent.width
            topPadding: 8
            text: (L10n.tr("parental_categories") + L10n.rebind).toUpperCase()
            color: Theme.dim
            font.pixelSize: Theme.captionSize
            font.weight: Font.Bold
            font.letterSpacing: Theme.tracking(text, 1.2)
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            visible: !AppState.hasActivePlaylist
            width: parent.width
            text: L10n.tr("parental_needs_playlist") + L10n.rebind
            color: Theme.muted
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
        }
        Flow {
            visible: AppState.hasActivePlaylist
            width: parent.width
            spacing: 8
            Repeater {
                model: [
                    { kind: "live", key: "nav_live" },
                    { kind: "movie", key: "nav_movies" },
                    { kind: "series", key: "nav_series" }
                ]
                delegate: ChoiceChip {
                    required property var modelData
                    objectName: "kindChip_" + modelData.kind
                    text: L10n.tr(modelData.key) + L10n.rebind
                    selected: content.controller.kind === modelData.kind
                    onClicked: content.controller.selectKind(modelData.kind)
                }
            }
        }
        Spinner {
            visible: AppState.hasActivePlaylist && content.controller.loadingCategories
                     && content.controller.categoryCount === 0
            anchors.horizontalCenter: parent.horizontalCenter
            size: 24
        }
        Text {
            objectName: "noCategories"
            visible: AppState.hasActivePlaylist && !content.controller.loadingCategories
                     && content.controller.categoryCount === 0
            width: parent.width
            text: L10n.tr("parental_no_categories") + L10n.rebind
            color: Theme.muted
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
        }
        GlassCard {
            visible: AppState.hasActivePlaylist && content.controller.categoryCount > 0
            width: parent.width
            radius: 18
            cardPadding: 0
            Column {
                width: parent.width
                Repeater {
                    objectName: "categoryRows"
                    model: content.controller.categories
                    delegate: Column {
                        id: entry
                        required property int index
                        required property string categoryId
                        required property string name
                        required property bool locked
                        width: parent.width
                        Rectangle {
                            visible: entry.index > 0
                            width: parent.width
                            height: 1
                            color: Theme.faint
                        }
                        CategoryLockRow {
                            objectName: "lockRow_" + entry.categoryId
                            width: parent.width
                            name: entry.name
                            locked: entry.locked
                            onSwitched: (locked) => content.controller.setCategoryLocked(entry.categoryId, locked)
                        }
                    }
                }
            }
        }
    }
}
