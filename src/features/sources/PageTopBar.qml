import QtQuick
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n

// A page's title bar: back button, title, and optional action buttons at the end.
Item {
    id: bar
    property string title: ""
    default property alias actions: trailing.data
    property alias backButton: back
    signal backRequested()

    width: parent ? parent.width : 0
    height: 64

    IconButton {
        id: back
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        glyph: Icons.arrowBack
        // The arrow points to the start side.
        rotation: L10n.isRightToLeft ? 180 : 0
        tip: L10n.tr("back") + L10n.rebind
        onClicked: bar.backRequested()
    }

    Text {
        anchors.left: back.right
        anchors.leftMargin: 8
        anchors.right: trailing.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        text: bar.title
        textFormat: Text.PlainText
        color: Theme.text
        font.pixelSize: Theme.appBarTitleSize
        font.weight: Font.Bold
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Row {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
