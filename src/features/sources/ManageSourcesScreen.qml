import QtQuick
import QtQuick.Controls
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n
import Orvane.Sources
import Orvane.State

// Every source, newest first: activate a playlist, remove a source, or add one.
FocusScope {
    id: screen
    readonly property alias controller: manager
    readonly property alias addSheet: sheet
    readonly property alias deleteDialog: confirm

    function holdsFocus(within) {
        for (let item = Window.activeFocusItem; item; item = item.parent) {
            if (item === within)
                return true
        }
        return false
    }

    ManageSourcesController {
        id: manager
        onDeleted: Toast.show(L10n.tr("source_deleted"))
        onFailed: Toast.show(L10n.tr("source_delete_failed"))
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    PageTopBar {
        id: bar
        title: L10n.tr("manage_sources") + L10n.rebind
        onBackRequested: Navigator.back()

        IconButton {
            id: addButton
            objectName: "addSourceButton"
            glyph: Icons.add
            tip: L10n.tr("add_source") + L10n.rebind
            onClicked: sheet.open()
        }
    }

    Flickable {
        id: flick
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentHeight: column.implicitHeight + 48
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            width: Math.min(680, flick.width - 40)
            x: (flick.width - width) / 2
            y: 16
            spacing: 10

            GlassCard {
                objectName: "emptyCard"
                visible: AppState.sources.length === 0
                width: parent.width
                cardPadding: 28

                Column {
                    width: parent.width
                    spacing: 12
                    Icon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        glyph: Icons.playlistPlay
                        size: 64
                        color: Theme.muted
                    }
                    Text {
                        width: parent.width
                        text: L10n.tr("no_sources_yet") + L10n.rebind
                        color: Theme.text
                        font.pixelSize: Theme.headline4
                        font.weight: Font.Bold
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                    Text {
                        width: parent.width
                        text: L10n.tr("no_sources_desc") + L10n.rebind
                        color: Theme.muted
                        font.pixelSize: Theme.secondarySize
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                    }
                    Item {
                        width: 1
                        height: 4
                    }
                    FilledButton {
                        objectName: "emptyAddButton"
                        anchors.horizontalCenter: parent.horizontalCenter
                        glyph: Icons.add
                        text: L10n.tr("add_source") + L10n.rebind
                        onClicked: sheet.open()
                    }
                }
            }

            Repeater {
                id: rows
                objectName: "sourceRows"
                model: AppState.sources
                // Every state change brings a new list and new cards: the focus follows its source to the new
                // card, or moves to the add button when the source is gone.
                property string focusedId: ""
                property bool focusedDelete: false
                onItemRemoved: (index, item) => {
                    if (!screen.holdsFocus(item))
                        return
                    focusedId = item.modelData.id
                    focusedDelete = screen.holdsFocus(item.deleteItem)
                    addButton.forceActiveFocus(Qt.TabFocusReason)
                }
                onItemAdded: (index, item) => {
                    if (focusedId === "" || item.modelData.id !== focusedId)
                        return
                    focusedId = ""
                    if (focusedDelete || !item.interactive)
                        item.deleteItem.forceActiveFocus(Qt.TabFocusReason)
                    else
                        item.forceActiveFocus(Qt.TabFocusReason)
                }

                GlassCard {
                    id: card
                    required property var modelData
                    readonly property bool isActive: modelData.id === AppState.activeSourceId
                    readonly property Item deleteItem: deleteButton

                    objectName: "sourceCard_" + modelData.id
                    width: column.width
                    interactive: modelData.isPlaylist
                    borderColor: isActive ? Theme.alpha(Theme.brand, 0.45) : Theme.faint
                    cardPadding: 14
                    Accessible.name: modelData.name
                    Accessible.checked: isActive
                    onTapped: manager.activate(modelData.id)

                    Item {
                        width: parent.width
                        implicitHeight: Math.max(deleteButton.height, texts.implicitHeight)

                        Rectangle {
                            id: activeBar
                            anchors.left: parent.left
                            anchors.top: parent.top
                            anchors.bottom: parent.bottom
                            width: 4
                            radius: 2
                            color: card.isActive ? Theme.brand : Theme.faint
                        }

                        Column {
                            id: texts
                            anchors.left: activeBar.right
                            anchors.leftMargin: 14
                            anchors.right: deleteButton.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3

                            Row {
                                width: parent.width
                                spacing: 8
                                Text {
                                    horizontalAlignment: Text.AlignLeft
                                    id: nameText
                                    text: card.modelData.name
                                    textFormat: Text.PlainText
                                    color: Theme.text
                                    font.pixelSize: Theme.titleSize
                                    font.weight: Font.Bold
                                    elide: Text.ElideRight
                                    width: Math.min(implicitWidth, parent.width - (activeLabel.visible ? activeLabel.implicitWidth + 8 : 0))
                                }
                                Text {
                                    horizontalAlignment: Text.AlignLeft
                                    id: activeLabel
                                    objectName: "activeLabel"
                                    visible: card.isActive
                                    text: (L10n.tr("active") + L10n.rebind).toUpperCase()
                                    color: Theme.brandHighlight
                                    font.pixelSize: 11
                                    font.weight: Font.Bold
                                    font.letterSpacing: Theme.tracking(text, 1)
                                    anchors.verticalCenter: nameText.verticalCenter
                                }
                            }
                            Text {
                                horizontalAlignment: Text.AlignLeft
                                width: parent.width
                                text: card.modelData.subtitle
                                textFormat: Text.PlainText
                                color: Theme.muted
                                font.pixelSize: Theme.secondarySize
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Text {
                                horizontalAlignment: Text.AlignLeft
                                objectName: "expiry"
                                visible: (card.modelData.expDate || "") !== ""
                                width: parent.width
                                text: (L10n.tr("account_expires") + L10n.rebind) + ": " + card.modelData.expDate
                                textFormat: Text.PlainText
                                color: Theme.dim
                                font.pixelSize: Theme.captionSize
                                elide: Text.ElideRight
                            }
                        }

                        IconButton {
                            id: deleteButton
                            objectName: "deleteButton"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: Icons.deleteOutline
                            iconColor: Theme.muted
                            tip: L10n.tr("delete") + L10n.rebind
                            onClicked: confirm.ask(card.modelData.id, card.modelData.name, deleteButton)
                        }
                    }
                }
            }
        }
    }

    AddSourceSheet {
        id: sheet
    }

    ModalDialog {
        id: confirm
        objectName: "deleteDialog"
        property string sourceId: ""
        property Item opener: null
        title: ""

        function ask(id, name, from) {
            sourceId = id
            title = name
            opener = from
            open()
        }

        onOpened: cancelButton.forceActiveFocus(Qt.TabFocusReason)
        // Back to the delete button, or to the add button when the removal already took the card with it.
        onClosed: {
            // A card taken away stays an object for a moment after it left the screen: check it is still shown.
            const target = opener && opener.visible ? opener : addButton
            target.forceActiveFocus(Qt.TabFocusReason)
        }

        Text {
            horizontalAlignment: Text.AlignLeft
            width: parent.width
            text: L10n.tr("delete_source_confirm") + L10n.rebind
            color: Theme.muted
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
        }

        buttons: [
            TextButton {
                id: cancelButton
                objectName: "cancelDelete"
                text: L10n.tr("cancel") + L10n.rebind
                onClicked: confirm.close()
            },
            FilledButton {
                objectName: "confirmDelete"
                danger: true
                text: L10n.tr("delete") + L10n.rebind
                onClicked: {
                    manager.remove(confirm.sourceId)
                    confirm.close()
                }
            }
        ]
    }

    Component.onCompleted: bar.backButton.focus = true
    // Back from an add screen: the focus returns to where it was.
    StackView.onActivated: forceActiveFocus()
}
