import QtQuick
import Orvane.Theme

// Logo image beside the wordmark; takes only the space it needs.
Row {
    id: root
    property real size: 54
    property string subtitle: ""
    property color textColor: Theme.text
    property color dimColor: Theme.dim
    property alias imageSource: image.source

    spacing: 11

    RoundedClip {
        width: root.size
        height: root.size
        radius: 0.24 * root.size
        anchors.verticalCenter: parent.verticalCenter
        Image {
            id: image
            anchors.fill: parent
            source: "qrc:/qt/qml/Orvane/Widgets/assets/orvane_logo.png"
            fillMode: Image.PreserveAspectCrop
            smooth: true
            mipmap: true
        }
    }

    Column {
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "wordmark"
            text: "Orvane Player"
            color: root.textColor
            font.pixelSize: Math.round(0.46 * root.size)
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            lineHeight: 1.08
        }
        Text {
            visible: root.subtitle.length > 0
            text: root.subtitle
            textFormat: Text.PlainText
            color: root.dimColor
            font.pixelSize: 11
            font.weight: Font.Medium
            font.letterSpacing: 0.4
        }
    }
}
