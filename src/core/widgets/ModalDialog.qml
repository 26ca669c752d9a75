import QtQuick
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.L10n

// Centred modal dialog on the panel colour, mirrored for right-to-left languages. Escape/Back or a click
// outside closes it (`dismissible` false keeps it open). Children go below the title; `buttons` at the end.
T.Popup {
    id: dialog
    property string title: ""
    property real maxWidth: 420
    property bool dismissible: true
    default property alias content: body.data
    property alias buttons: buttonRow.data

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: dismissible ? (T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside) : T.Popup.NoAutoClose
    width: Math.min(parent ? parent.width - 32 : maxWidth, maxWidth)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? Math.max(16, (parent.height - height) / 2) : 0
    padding: 24
    implicitHeight: contentItem.implicitHeight + topPadding + bottomPadding

    T.Overlay.modal: Rectangle { color: Theme.scrim }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 140 }
        NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 140 }
    }

    background: Rectangle {
        radius: 20
        color: Theme.panel
        border.width: 1
        border.color: Theme.hairline
    }

    contentItem: Column {
        spacing: 16
        LayoutMirroring.enabled: L10n.isRightToLeft
        LayoutMirroring.childrenInherit: true

        Text {
            visible: dialog.title !== ""
            text: dialog.title
            // Often user text (a source's name): never read as markup.
            textFormat: Text.PlainText
            color: Theme.text
            font.pixelSize: Theme.headline4
            font.weight: Font.Bold
            width: parent.width
            wrapMode: Text.Wrap
            // Set explicitly so that mirroring puts a Latin title (a playlist's name) at the start too.
            horizontalAlignment: Text.AlignLeft
            // Titles can be user text of any length (a source's name): the buttons must stay on screen.
            maximumLineCount: 3
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }
        Column {
            id: body
            width: parent.width
            spacing: 8
        }
        Row {
            id: buttonRow
            anchors.right: parent.right
            spacing: 10
        }
    }
}
