import QtQuick
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n

// Shown from the first frame until the persisted state is loaded; no controls. When loading fails it
// stays and shows why, in the interface language, with the technical text selectable for a report.
Rectangle {
    id: splash
    color: Theme.background

    // Empty while starting normally.
    property string errorText: ""

    OrvaneLogo {
        id: logo
        objectName: "splashLogo"
        anchors.centerIn: parent
        size: 54
    }

    Column {
        objectName: "startupError"
        visible: splash.errorText !== ""
        anchors.top: logo.bottom
        anchors.topMargin: 32
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 48, 560)
        spacing: 10

        Text {
            objectName: "startupErrorTitle"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: Theme.text
            font.pixelSize: 16
            text: L10n.tr("startup_failed") + L10n.rebind
        }

        TextEdit {
            objectName: "startupErrorDetail"
            width: parent.width
            horizontalAlignment: TextEdit.AlignHCenter
            wrapMode: TextEdit.Wrap
            readOnly: true
            selectByMouse: true
            color: Theme.muted
            font.pixelSize: 13
            text: splash.errorText
            // Holds a path, which may look like markup.
            textFormat: TextEdit.PlainText
        }
    }
}
