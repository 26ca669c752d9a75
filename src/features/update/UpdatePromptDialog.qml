import QtQuick
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets
import Orvane.Update

// The offer of a newer version: "Update Now" downloads and installs it, "Later" postpones it for the run.
// A mandatory offer has no "Later" and stays open against Back and clicks outside; once it failed, "Quit"
// ends the application.
ModalDialog {
    id: dialog
    objectName: "updatePrompt"
    readonly property UpdatePromptController controller: prompt
    readonly property Item updateNowButton: updateNow
    readonly property Item laterButton: later
    readonly property Item quitButton: quit
    // The window's height less the margins, the title row and the buttons: what the content may take.
    readonly property real bodyRoom: (parent ? parent.height : 360) - 32 - topPadding - bottomPadding
                                     - titleRow.height - 16 - 16 - updateNow.height

    maxWidth: 420 + leftPadding + rightPadding
    dismissible: !prompt.mandatory

    background: Rectangle {
        radius: 22
        color: Theme.panel
        border.width: 1
        border.color: Theme.strongHairline
    }

    // The popup may already have handed the button its focus for another reason, which would not show the
    // ring: take it back through the content so the keyboard reason sticks.
    onOpened: {
        contentItem.forceActiveFocus()
        updateNow.forceActiveFocus(Qt.TabFocusReason)
    }
    onClosed: dialog.destroy()

    UpdatePromptController {
        id: prompt
    }

    Column {
        width: parent.width
        spacing: 16

        Row {
            id: titleRow
            width: parent.width
            spacing: 10
            Icon {
                id: titleIcon
                glyph: Icons.systemUpdate
                size: 24
                color: Theme.brandHighlight
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                objectName: "updateTitle"
                width: parent.width - titleIcon.width - parent.spacing
                text: L10n.tr("update_title") + L10n.rebind
                color: Theme.text
                font.pixelSize: Theme.headline4
                font.weight: Font.Bold
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
                anchors.verticalCenter: parent.verticalCenter
                Accessible.role: Accessible.Heading
            }
        }

        // Everything between the title and the buttons scrolls when the window is too short for it.
        Flickable {
            id: scroll
            objectName: "updateScroll"
            width: parent.width
            height: Math.max(0, Math.min(content.implicitHeight, dialog.bodyRoom))
            contentWidth: width
            contentHeight: content.implicitHeight
            interactive: contentHeight > height
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            function scrollBy(direction) {
                const target = Math.max(0, Math.min(contentHeight - height, contentY + direction * 48))
                if (target === contentY)
                    return false
                contentY = target
                return true
            }

            Column {
                id: content
                width: scroll.width

                Text {
                    objectName: "updateVersion"
                    width: parent.width
                    text: (L10n.tr("update_version") + L10n.rebind).replace("{v}", prompt.version)
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: Theme.bodySize
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }

                // A reading stop only while the content scrolls: the arrows read notes longer than the window.
                Item {
                    id: notes
                    objectName: "updateNotes"
                    visible: prompt.releaseNotes !== ""
                    width: parent.width
                    height: notesText.height
                    activeFocusOnTab: scroll.interactive
                    Accessible.role: Accessible.StaticText
                    Accessible.name: prompt.releaseNotes
                    Keys.onDownPressed: (event) => { event.accepted = scroll.scrollBy(1) }
                    Keys.onUpPressed: (event) => { event.accepted = scroll.scrollBy(-1) }

                    Text {
                        id: notesText
                        width: parent.width
                        topPadding: 12
                        text: prompt.releaseNotes
                        textFormat: Text.PlainText
                        color: Theme.muted
                        font.pixelSize: Theme.secondarySize
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 6
                        radius: 8
                        color: "transparent"
                        border.width: Theme.focusBorder
                        border.color: Theme.focusBorderColor
                        visible: notes.activeFocus
                    }
                }

                // While the button is disabled the keys rest here, so focus stays visible.
                Item {
                    id: progressBlock
                    objectName: "updateProgress"
                    visible: prompt.downloading
                    width: parent.width
                    height: progressColumn.height
                    activeFocusOnTab: prompt.downloading
                    // The keys follow the button: here while it is disabled, back to it once it is given back.
                    onVisibleChanged: {
                        if (visible && dialog.opened)
                            progressBlock.forceActiveFocus(Qt.TabFocusReason)
                    }
                    Accessible.role: Accessible.ProgressBar
                    Accessible.name: progressText.text

                    Column {
                        id: progressColumn
                        width: parent.width

                        Text {
                            id: progressText
                            objectName: "updateProgressText"
                            width: parent.width
                            topPadding: 18
                            text: (L10n.tr("downloading_update") + L10n.rebind) + " " + prompt.percent + "%"
                            color: Theme.muted
                            font.pixelSize: 13
                            elide: Text.ElideRight
                            horizontalAlignment: Text.AlignLeft
                        }

                        Item {
                            width: parent.width
                            height: 8 + track.height

                            Rectangle {
                                id: track
                                objectName: "updateProgressBar"
                                readonly property bool indeterminate: prompt.progress <= 0
                                y: 8
                                width: parent.width
                                height: 6
                                radius: 4
                                color: Theme.raised
                                clip: true

                                Rectangle {
                                    objectName: "updateProgressFill"
                                    visible: !track.indeterminate
                                    // The bar fills from the reading edge.
                                    anchors.left: parent.left
                                    width: parent.width * prompt.progress
                                    height: parent.height
                                    radius: parent.radius
                                    color: Theme.brand
                                }
                                Rectangle {
                                    id: runner
                                    objectName: "updateProgressRunner"
                                    visible: track.indeterminate
                                    width: parent.width * 0.3
                                    height: parent.height
                                    radius: parent.radius
                                    color: Theme.brand
                                    NumberAnimation on x {
                                        running: runner.visible && dialog.visible
                                        loops: Animation.Infinite
                                        from: -runner.width
                                        to: track.width
                                        duration: Theme.navMs * 8
                                    }
                                }
                            }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.topMargin: 12
                        anchors.bottomMargin: -2
                        radius: 8
                        color: "transparent"
                        border.width: Theme.focusBorder
                        border.color: Theme.focusBorderColor
                        visible: progressBlock.activeFocus
                    }
                }

                Text {
                    objectName: "updateError"
                    visible: prompt.errorText !== ""
                    width: parent.width
                    topPadding: 12
                    text: prompt.errorText
                    textFormat: Text.PlainText
                    color: Theme.error
                    font.pixelSize: 13
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                }
            }
        }
    }

    buttons: [
        TextButton {
            id: later
            objectName: "updateLater"
            visible: !prompt.mandatory && !prompt.downloading
            text: L10n.tr("update_later") + L10n.rebind
            onClicked: {
                prompt.later()
                dialog.close()
            }
        },
        TextButton {
            id: quit
            objectName: "updateQuit"
            visible: prompt.mandatory && !prompt.downloading && prompt.errorText !== ""
            text: L10n.tr("update_quit") + L10n.rebind
            onClicked: prompt.quit()
        },
        FilledButton {
            id: updateNow
            objectName: "updateNow"
            implicitHeight: 44
            enabled: !prompt.downloading
            onEnabledChanged: {
                if (enabled && dialog.opened)
                    updateNow.forceActiveFocus(Qt.TabFocusReason)
            }
            text: L10n.tr("update_now") + L10n.rebind
            onClicked: prompt.startUpdate()
        }
    ]
}
