import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n
import Orvane.Sources

// Adds an M3U playlist by address or from a file on disk.
FocusScope {
    id: screen
    property int tab: 0
    readonly property alias controller: form

    function message(key) {
        return key !== "" ? L10n.tr(key) + L10n.rebind : ""
    }

    AddM3uController {
        id: form
        onSaved: {
            Toast.show(L10n.tr("source_added"))
            Navigator.back()
        }
        onNotice: (key) => Toast.show(L10n.tr(key))
    }
    // Gone from the stack while the closing animation still runs: what ends now must change nothing.
    StackView.onDeactivating: form.close()
    StackView.onRemoved: form.close()

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    PageTopBar {
        id: bar
        title: L10n.tr("source_m3u_title") + L10n.rebind
        onBackRequested: Navigator.back()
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
            width: Math.min(560, flick.width - 40)
            x: (flick.width - width) / 2
            y: 16
            spacing: 18

            Row {
                spacing: 8
                TabButton {
                    id: urlTab
                    objectName: "urlTab"
                    focus: true
                    text: L10n.tr("m3u_url_tab") + L10n.rebind
                    selected: screen.tab === 0
                    onClicked: screen.tab = 0
                }
                TabButton {
                    objectName: "fileTab"
                    text: L10n.tr("m3u_file_tab") + L10n.rebind
                    selected: screen.tab === 1
                    onClicked: screen.tab = 1
                }
            }

            Column {
                objectName: "urlForm"
                visible: screen.tab === 0
                width: parent.width
                spacing: 16

                FormField {
                    objectName: "urlNameField"
                    width: parent.width
                    label: L10n.tr("playlist_name") + L10n.rebind
                    placeholder: L10n.tr("playlist_name_hint") + L10n.rebind
                    text: form.urlName
                    onTextChanged: form.urlName = text
                    errorText: screen.message(form.urlNameError)
                }
                FormField {
                    objectName: "urlField"
                    width: parent.width
                    label: L10n.tr("m3u_url_label") + L10n.rebind
                    placeholder: form.urlHint
                    text: form.url
                    onTextChanged: form.url = text
                    errorText: screen.message(form.urlError)
                }
                FormField {
                    objectName: "urlEpgField"
                    width: parent.width
                    label: L10n.tr("epg_url_label") + L10n.rebind
                    placeholder: form.epgHint
                    text: form.urlEpg
                    onTextChanged: form.urlEpg = text
                }
                FilledButton {
                    objectName: "saveUrlButton"
                    width: parent.width
                    text: L10n.tr("save") + L10n.rebind
                    enabled: !form.busy
                    onClicked: form.saveUrl()
                }
            }

            Column {
                objectName: "fileForm"
                visible: screen.tab === 1
                width: parent.width
                spacing: 16

                GlassCard {
                    objectName: "fileCard"
                    width: parent.width
                    interactive: true
                    Accessible.name: form.pickedFileName !== "" ? form.pickedFileName : L10n.tr("pick_m3u_file") + L10n.rebind
                    onTapped: fileDialog.open()

                    Item {
                        width: parent.width
                        implicitHeight: Math.max(44, fileTexts.implicitHeight)
                        Icon {
                            id: uploadIcon
                            anchors.left: parent.left
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: Icons.uploadFile
                            size: 28
                            color: Theme.brandHighlight
                        }
                        Column {
                            id: fileTexts
                            anchors.left: uploadIcon.right
                            anchors.leftMargin: 14
                            anchors.right: fileChevron.left
                            anchors.rightMargin: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 2
                            Text {
                                horizontalAlignment: Text.AlignLeft
                                objectName: "fileCardTitle"
                                width: parent.width
                                text: form.pickedFileName !== "" ? form.pickedFileName : L10n.tr("pick_m3u_file") + L10n.rebind
                                textFormat: Text.PlainText
                                color: Theme.text
                                font.pixelSize: Theme.titleSize
                                font.weight: Font.Bold
                                elide: Text.ElideMiddle
                            }
                            Text {
                                horizontalAlignment: Text.AlignLeft
                                width: parent.width
                                text: form.pickedFileName !== "" ? (L10n.tr("selected_file") + L10n.rebind) : ".m3u / .m3u8"
                                color: Theme.muted
                                font.pixelSize: Theme.secondarySize
                                elide: Text.ElideRight
                            }
                        }
                        Icon {
                            id: fileChevron
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            glyph: L10n.isRightToLeft ? Icons.chevronLeft : Icons.chevronRight
                            color: Theme.muted
                        }
                    }
                }
                FormField {
                    objectName: "fileNameField"
                    width: parent.width
                    label: L10n.tr("playlist_name") + L10n.rebind
                    placeholder: L10n.tr("playlist_name_hint") + L10n.rebind
                    text: form.fileName
                    onTextChanged: form.fileName = text
                    errorText: screen.message(form.fileNameError)
                }
                FormField {
                    objectName: "fileEpgField"
                    width: parent.width
                    label: L10n.tr("epg_url_label") + L10n.rebind
                    placeholder: form.epgHint
                    text: form.fileEpg
                    onTextChanged: form.fileEpg = text
                }
                FilledButton {
                    objectName: "saveFileButton"
                    width: parent.width
                    text: L10n.tr("save") + L10n.rebind
                    enabled: !form.busy
                    onClicked: form.saveFile()
                }
            }

            Text {
                horizontalAlignment: Text.AlignLeft
                objectName: "saveError"
                visible: form.saveError !== ""
                text: screen.message(form.saveError)
                color: Theme.error
                font.pixelSize: Theme.secondarySize
                width: parent.width
                wrapMode: Text.Wrap
            }
        }
    }

    FileDialog {
        id: fileDialog
        fileMode: FileDialog.OpenFile
        nameFilters: form.fileFilters(L10n.tr("source_m3u_title") + L10n.rebind,
                                      L10n.tr("all_files") + L10n.rebind)
        onAccepted: form.pickFile(selectedFile)
    }
}
