import QtQuick
import QtQuick.Controls
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n
import Orvane.Sources

// Adds an Xtream Codes account, verified against the server or saved offline.
FocusScope {
    id: screen
    readonly property alias controller: form

    function message(key) {
        return key !== "" ? L10n.tr(key) + L10n.rebind : ""
    }

    AddXtreamController {
        id: form
        onSaved: {
            Toast.show(L10n.tr("source_added"))
            Navigator.back()
        }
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
        title: L10n.tr("source_xtream_title") + L10n.rebind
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
            spacing: 16

            Text {
                horizontalAlignment: Text.AlignLeft
                text: L10n.tr("source_xtream_desc") + L10n.rebind
                color: Theme.muted
                font.pixelSize: Theme.secondarySize
                width: parent.width
                wrapMode: Text.Wrap
            }
            FormField {
                id: nameField
                objectName: "nameField"
                width: parent.width
                label: L10n.tr("playlist_name") + L10n.rebind
                placeholder: L10n.tr("playlist_name_hint") + L10n.rebind
                text: form.name
                onTextChanged: form.name = text
                errorText: screen.message(form.nameError)
            }
            FormField {
                objectName: "serverField"
                width: parent.width
                label: L10n.tr("server_url") + L10n.rebind
                placeholder: L10n.tr("server_url_hint") + L10n.rebind
                text: form.server
                onTextChanged: form.server = text
                errorText: screen.message(form.serverError)
            }
            FormField {
                objectName: "usernameField"
                width: parent.width
                label: L10n.tr("username") + L10n.rebind
                text: form.username
                onTextChanged: form.username = text
                errorText: screen.message(form.usernameError)
            }
            FormField {
                objectName: "passwordField"
                width: parent.width
                label: L10n.tr("password") + L10n.rebind
                secret: form.passwordHidden
                text: form.password
                onTextChanged: form.password = text
                errorText: screen.message(form.passwordError)

                IconButton {
                    objectName: "passwordEye"
                    glyph: form.passwordHidden ? Icons.visibilityOff : Icons.visibility
                    // Named after what it does next.
                    tip: L10n.tr(form.passwordHidden ? "show_password" : "hide_password") + L10n.rebind
                    iconColor: Theme.muted
                    onClicked: form.passwordHidden = !form.passwordHidden
                }
            }

            Rectangle {
                objectName: "errorBox"
                visible: form.error !== ""
                width: parent.width
                height: errorRow.implicitHeight + 24
                radius: Theme.fieldRadius
                color: Theme.alpha(Theme.error, 0.12)
                border.width: 1
                border.color: Theme.alpha(Theme.error, 0.35)
                Accessible.role: Accessible.AlertMessage
                Accessible.name: errorText.text

                Icon {
                    id: errorIcon
                    anchors.left: parent.left
                    anchors.leftMargin: 12
                    y: 12
                    glyph: Icons.errorOutline
                    size: 20
                    color: Theme.error
                }
                Item {
                    id: errorRow
                    anchors.left: errorIcon.right
                    anchors.leftMargin: 10
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    y: 12
                    implicitHeight: Math.max(errorIcon.height, errorText.implicitHeight)
                    Text {
                        id: errorText
                        objectName: "errorText"
                        width: parent.width
                        text: screen.message(form.error)
                        color: Theme.text
                        font.pixelSize: Theme.secondarySize
                        wrapMode: Text.Wrap
                        horizontalAlignment: Text.AlignLeft
                    }
                }
            }

            FilledButton {
                objectName: "verifyButton"
                width: parent.width
                text: form.busy ? (L10n.tr("testing_connection") + L10n.rebind) : L10n.tr("test_and_save") + L10n.rebind
                busy: form.busy
                enabled: !form.busy
                onClicked: form.verifyAndSave()
            }
            OutlinedButton {
                objectName: "offlineButton"
                width: parent.width
                text: L10n.tr("save_without_test") + L10n.rebind
                enabled: !form.busy
                onClicked: form.saveOffline()
            }
        }
    }

    Component.onCompleted: nameField.input.focus = true
}
