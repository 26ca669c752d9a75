import QtQuick
import Orvane.Parental
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// The modal PIN dialog with its keypad. Closing it any other way than by finishing the entry cancels.
// The keypad keeps the phone order in every language, so it is not mirrored.
T.Popup {
    id: dialog
    property int mode: PinDialogController.Verify
    // accepted, and in create mode the confirmed PIN.
    signal done(bool accepted, string pin)

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width - 32 : 340, 340)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(8, (parent.height - height) / 2) : 0
    height: parent ? Math.min(implicitHeight, parent.height - 16) : implicitHeight
    padding: 20
    implicitHeight: column.implicitHeight + topPadding + bottomPadding

    T.Overlay.modal: Rectangle { color: Theme.scrim }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 140 }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 140 }
    }

    background: Rectangle {
        radius: 20
        color: Theme.panel
        border.width: 1
        border.color: Theme.faint
    }

    PinDialogController {
        id: pin
        objectName: "pinController"
        mode: dialog.mode === PinDialogController.Create ? PinDialogController.Create : PinDialogController.Verify
        onFinished: (accepted, value) => {
            dialog.result = accepted
            dialog.pinValue = value
            dialog.close()
        }
    }
    property bool result: false
    property string pinValue: ""

    onOpened: keypad.focusKey(0)
    onClosed: {
        pin.cancel()
        forgotAlert.close()
        done(result, pinValue)
    }

    function forgotPin() {
        forgotAlert.turkish = L10n.language === "tr"
        forgotAlert.open()
    }

    contentItem: Flickable {
        id: scroller
        contentHeight: column.implicitHeight
        clip: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        LayoutMirroring.enabled: L10n.isRightToLeft
        LayoutMirroring.childrenInherit: true

        Column {
            id: column
            width: parent.width
            spacing: 12
            // Digits and Backspace typed on a keyboard, wherever the focus is in the dialog.
            Keys.onPressed: (event) => {
                event.accepted = pin.pressKey(event.key, event.text, event.modifiers, event.isAutoRepeat)
            }

            Icon {
                anchors.horizontalCenter: parent.horizontalCenter
                glyph: Icons.lock
                size: 32
                color: Theme.brandHighlight
            }
            Text {
                objectName: "pinTitle"
                width: parent.width
                text: L10n.tr(pin.titleKey) + L10n.rebind
                color: Theme.text
                font.pixelSize: Theme.headline4
                font.weight: Font.Bold
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Row {
                objectName: "pinDots"
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 16
                Accessible.role: Accessible.Indicator
                Accessible.name: pin.enteredCount + " / 4"
                Repeater {
                    model: 4
                    delegate: Rectangle {
                        required property int index
                        readonly property bool filled: index < pin.enteredCount
                        width: 14
                        height: 14
                        radius: 7
                        color: filled ? Theme.brand : "transparent"
                        border.width: filled ? 2 : 1.5
                        border.color: filled ? Theme.brandHighlight : Theme.faint
                        Behavior on color { ColorAnimation { duration: 120 } }
                        Behavior on border.color { ColorAnimation { duration: 120 } }
                    }
                }
            }
            Text {
                objectName: "pinError"
                width: parent.width
                height: 38
                text: pin.errorText
                textFormat: Text.PlainText
                color: Theme.error
                font.pixelSize: Theme.secondarySize
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }
            PinKeypad {
                id: keypad
                anchors.horizontalCenter: parent.horizontalCenter
                onDigit: (d) => pin.pressDigit(d)
                onBackspace: pin.pressBackspace()
                // Small windows scroll the dialog: keep the focused key in view.
                onKeyFocused: (key) => {
                    const top = key.mapToItem(scroller.contentItem, 0, 0).y
                    if (top < scroller.contentY)
                        scroller.contentY = top
                    else if (top + key.height > scroller.contentY + scroller.height)
                        scroller.contentY = top + key.height - scroller.height
                }
            }
            TextButton {
                objectName: "pinDialogAction"
                anchors.horizontalCenter: parent.horizontalCenter
                text: L10n.tr(dialog.mode === PinDialogController.Create ? "cancel" : "pin_forgot") + L10n.rebind
                textColor: dialog.mode === PinDialogController.Create ? Theme.muted : Theme.brandHighlight
                onClicked: {
                    if (dialog.mode === PinDialogController.Create)
                        dialog.close()
                    else
                        dialog.forgotPin()
                }
            }
        }
    }

    // The body and its button are fixed texts, not taken from the tables.
    ModalDialog {
        id: forgotAlert
        objectName: "pinForgotAlert"
        property bool turkish: false
        title: L10n.tr("pin_reset_title") + L10n.rebind
        maxWidth: 380
        onClosed: dialog.close()

        Text {
            objectName: "pinForgotText"
            width: parent.width
            text: forgotAlert.turkish
                  ? "Güvenlik nedeniyle ebeveyn kilidi bu ekrandan tek tuşla sıfırlanamaz. PIN kodunuzu unuttuysanız cihaz sahibi veya sağlayıcınızla iletişime geçin."
                  : "For security reasons, the parental PIN cannot be bypassed from this screen. Please contact the device owner or your provider for assistance."
            color: Theme.muted
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
        }
        buttons: [
            FilledButton {
                id: forgotOk
                objectName: "pinForgotOk"
                text: forgotAlert.turkish ? "Tamam" : "OK"
                onClicked: forgotAlert.close()
            }
        ]
        onOpened: forgotOk.forceActiveFocus(Qt.TabFocusReason)
    }
}
