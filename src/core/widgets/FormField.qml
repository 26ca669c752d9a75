import QtQuick
import QtQuick.Templates as T
import Orvane.Theme

// Labelled text field on the raised surface: hairline when idle, brand 1.5 px when focused, error colour with
// the message below it when `errorText` is set. `trailing` items sit at the field's end (the password eye).
Column {
    id: field
    property alias label: labelText.text
    property alias placeholder: input.placeholderText
    property alias text: input.text
    property alias input: input
    property string errorText: ""
    property bool secret: false
    default property alias trailing: trailingRow.data

    spacing: 6

    Text {
        id: labelText
        color: Theme.muted
        font.pixelSize: 13
        font.weight: Font.DemiBold
        visible: text !== ""
        width: parent.width
        elide: Text.ElideRight
    }

    T.TextField {
        id: input
        width: parent.width
        implicitHeight: 52
        // The trailing items sit at the end, which is the left under a mirrored layout.
        leftPadding: Theme.fieldPadding + (input.LayoutMirroring.enabled ? trailingRow.width : 0)
        rightPadding: Theme.fieldPadding + (input.LayoutMirroring.enabled ? 0 : trailingRow.width)
        color: Theme.text
        placeholderTextColor: Theme.dim
        selectionColor: Theme.alpha(Theme.brand, 0.5)
        selectedTextColor: Theme.white
        font.pixelSize: Theme.bodySize
        verticalAlignment: TextInput.AlignVCenter
        selectByMouse: true
        echoMode: field.secret ? TextInput.Password : TextInput.Normal
        activeFocusOnTab: true
        Accessible.role: Accessible.EditableText
        Accessible.name: labelText.text !== "" ? labelText.text : placeholderText
        Accessible.passwordEdit: field.secret

        // The placeholder is drawn by hand: Templates leave it to the style.
        Text {
            x: input.leftPadding
            width: input.width - input.leftPadding - input.rightPadding
            anchors.verticalCenter: parent.verticalCenter
            text: input.placeholderText
            color: input.placeholderTextColor
            font: input.font
            elide: Text.ElideRight
            visible: input.text === "" && input.preeditText === ""
            horizontalAlignment: Text.AlignLeft
        }

        background: Rectangle {
            radius: Theme.fieldRadius
            color: Theme.raised
            border.width: field.errorText !== "" ? 1.5 : input.activeFocus ? 1.5 : 1
            border.color: field.errorText !== "" ? Theme.error : input.activeFocus ? Theme.brand : Theme.hairline
        }

        Row {
            id: trailingRow
            anchors.right: parent.right
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Text {
        objectName: "fieldError"
        visible: field.errorText !== ""
        text: field.errorText
        textFormat: Text.PlainText
        color: Theme.error
        font.pixelSize: 13
        width: parent.width
        wrapMode: Text.Wrap
        leftPadding: 4
    }
}
