import QtQuick
import QtQuick.Templates as T
import Orvane.State
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// The notice a user meets before the shell: pick a language, continue. Read-only, the same screen is the
// legal page opened from Settings, with a close button instead of the language chip and no Continue.
Rectangle {
    id: screen
    objectName: "disclaimerScreen"
    property bool readOnly: false
    // What takes focus when the screen opens: Continue on first run, so Enter accepts at once.
    readonly property Item initialFocusItem: readOnly ? closeButton : continueButton

    color: Theme.background
    Accessible.role: Accessible.Pane

    Component.onCompleted: initialFocusItem.forceActiveFocus(Qt.TabFocusReason)

    Item {
        id: body
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        anchors.topMargin: 18
        anchors.bottomMargin: 18

        OrvaneLogo {
            id: logo
            objectName: "disclaimerLogo"
            size: 34
            anchors.left: parent.left
            anchors.top: parent.top
        }

        T.AbstractButton {
            id: languageChip
            objectName: "languageChip"
            visible: !screen.readOnly
            anchors.right: parent.right
            anchors.verticalCenter: logo.verticalCenter
            leftPadding: 12
            rightPadding: 12
            implicitWidth: chipRow.implicitWidth + leftPadding + rightPadding
            implicitHeight: 36
            hoverEnabled: true
            Accessible.role: Accessible.Button
            Accessible.name: L10n.tr("select_language") + ": " + L10n.nativeName + L10n.rebind
            // Focus comes back here when the picker closes, visibly so if keys opened it.
            property bool openedByKeys: false
            onClicked: {
                openedByKeys = visualFocus
                picker.open()
            }

            contentItem: Item {
                implicitWidth: chipRow.implicitWidth
                Row {
                    id: chipRow
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    Icon {
                        glyph: Icons.language
                        size: 16
                        color: Theme.muted
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Text {
                        objectName: "languageChipText"
                        text: L10n.nativeName
                        color: Theme.text
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            background: Rectangle {
                radius: 10
                color: languageChip.down ? Qt.tint(Theme.surface, Theme.press)
                     : languageChip.hovered ? Qt.tint(Theme.surface, Theme.hover) : Theme.surface
                border.width: languageChip.visualFocus ? Theme.focusBorder : 1
                border.color: languageChip.visualFocus ? Theme.focusBorderColor : Theme.hairline
            }
        }

        IconButton {
            id: closeButton
            objectName: "closeButton"
            visible: screen.readOnly
            anchors.right: parent.right
            anchors.verticalCenter: logo.verticalCenter
            glyph: Icons.close
            tip: L10n.tr("close") + L10n.rebind
            onClicked: Navigator.back()
        }

        // Continue sits centred in the space between the top row and the legal line.
        Item {
            anchors.top: logo.bottom
            anchors.bottom: legal.top
            anchors.left: parent.left
            anchors.right: parent.right

            FilledButton {
                id: continueButton
                objectName: "continueButton"
                visible: !screen.readOnly
                anchors.centerIn: parent
                width: Math.min(480, parent.width)
                text: L10n.tr("continue") + L10n.rebind
                onClicked: AppState.requestAcceptDisclaimer()
            }
        }

        Text {
            id: legal
            objectName: "legalLine"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 6
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(540, parent.width)
            text: L10n.tr("welcome_legal_short") + L10n.rebind
            color: Theme.dim
            font.pixelSize: 12
            lineHeight: 1.4
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
    }

    LanguagePickerSheet {
        id: picker
        onClosed: languageChip.forceActiveFocus(languageChip.openedByKeys ? Qt.TabFocusReason : Qt.PopupFocusReason)
    }

    Keys.onEscapePressed: (event) => {
        if (screen.readOnly) {
            Navigator.back()
            event.accepted = true
        }
    }
    Keys.onBackPressed: (event) => {
        if (screen.readOnly) {
            Navigator.back()
            event.accepted = true
        }
    }
}
