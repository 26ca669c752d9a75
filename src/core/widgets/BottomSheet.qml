import QtQuick
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.L10n

// Modal sheet rising from the bottom of the window: surface colour, rounded top corners, a drag handle,
// mirrored for right-to-left languages. Closed by Escape/Back, a click outside it or dragging it down.
// Children go into a scrolling column; `title` is drawn above them when set.
T.Popup {
    id: sheet
    property string title: ""
    property real maxWidth: 640
    property real topRadius: Theme.sheetRadius
    // The drag handle; a sheet that is not dragged away (the first-run language picker) has none.
    property bool showHandle: true
    default property alias content: body.data

    parent: T.Overlay.overlay
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : maxWidth, maxWidth)
    height: Math.min(implicitHeight, parent ? parent.height * 0.9 : implicitHeight)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    implicitHeight: frame.implicitHeight

    T.Overlay.modal: Rectangle { color: Theme.scrim }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 180 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 }
    }

    background: Item {
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -sheet.topRadius
            radius: sheet.topRadius
            color: Theme.surface
            border.width: 1
            border.color: Theme.hairline
        }
        clip: true
    }

    contentItem: Item {
        id: frame
        readonly property real contentTop: sheet.showHandle ? handle.y + handle.height + 14 : 22
        implicitHeight: contentTop + column.implicitHeight + 24
        LayoutMirroring.enabled: L10n.isRightToLeft
        LayoutMirroring.childrenInherit: true

        Rectangle {
            id: handle
            objectName: "sheetHandle"
            visible: sheet.showHandle
            y: 10
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 4
            radius: 2
            color: Theme.strongHairline

            DragHandler {
                target: null
                yAxis.enabled: true
                xAxis.enabled: false
                onActiveChanged: if (!active && translation.y > 40) sheet.close()
            }
        }

        Flickable {
            id: flick
            anchors.fill: parent
            anchors.topMargin: frame.contentTop
            anchors.bottomMargin: 24
            contentHeight: column.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: column
                x: 20
                width: flick.width - 40
                spacing: 12
                Text {
                    visible: sheet.title !== ""
                    text: sheet.title
                    textFormat: Text.PlainText
                    color: Theme.text
                    font.pixelSize: Theme.headline4
                    font.weight: Font.Bold
                    width: parent.width
                    wrapMode: Text.Wrap
                    // Set explicitly so that mirroring puts a Latin title at the start too.
                    horizontalAlignment: Text.AlignLeft
                    Accessible.role: Accessible.Heading
                }
                Column {
                    id: body
                    width: parent.width
                    spacing: 8
                }
            }
        }
    }
}
