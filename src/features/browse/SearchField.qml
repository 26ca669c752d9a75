import QtQuick
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// The section's search box: search icon in front, a clear button at the end while there is text.
T.TextField {
    id: field
    // Emitted by the clear button (the text is already empty then).
    signal cleared()
    // Down leaves the field (the screen moves focus to its list).
    signal downPressed()

    implicitHeight: 46
    leftPadding: LayoutMirroring.enabled ? endSlot.width + 8 : 44
    rightPadding: LayoutMirroring.enabled ? 44 : endSlot.width + 8
    color: Theme.text
    placeholderText: (L10n.tr("search_placeholder") + L10n.rebind)
    placeholderTextColor: Theme.dim
    selectionColor: Theme.alpha(Theme.brand, 0.5)
    selectedTextColor: Theme.white
    font.pixelSize: Theme.bodySize
    verticalAlignment: TextInput.AlignVCenter
    selectByMouse: true
    activeFocusOnTab: true
    maximumLength: 200
    Accessible.role: Accessible.EditableText
    Accessible.name: placeholderText
    Keys.onDownPressed: field.downPressed()

    background: Rectangle {
        radius: Theme.fieldRadius
        color: Theme.raised
        border.width: field.activeFocus ? 1.5 : 1
        border.color: field.activeFocus ? Theme.brand : Theme.hairline
    }

    Icon {
        anchors.left: parent.left
        anchors.leftMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.search
        size: 20
        color: field.activeFocus ? Theme.brandHighlight : Theme.muted
    }

    // The placeholder is drawn by hand: Templates leave it to the style.
    Text {
        x: field.leftPadding
        width: field.width - field.leftPadding - field.rightPadding
        anchors.verticalCenter: parent.verticalCenter
        text: field.placeholderText
        textFormat: Text.PlainText
        color: field.placeholderTextColor
        font: field.font
        elide: Text.ElideRight
        visible: field.text === "" && field.preeditText === ""
    }

    Item {
        id: endSlot
        anchors.right: parent.right
        anchors.rightMargin: 2
        anchors.verticalCenter: parent.verticalCenter
        width: clear.visible ? clear.width : 8
        height: clear.height
        IconButton {
            id: clear
            objectName: "clearSearch"
            visible: field.text !== ""
            width: 40
            height: 40
            glyph: Icons.close
            iconSize: 18
            iconColor: Theme.muted
            tip: (L10n.tr("close") + L10n.rebind)
            onClicked: {
                field.clear()
                field.cleared()
                field.forceActiveFocus(Qt.TabFocusReason)
            }
        }
    }
}
