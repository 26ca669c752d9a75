import QtQuick
import Orvane.Widgets

// Shown from the first frame until the persisted state is loaded; no controls.
Rectangle {
    color: "#08090D"
    OrvaneLogo {
        objectName: "splashLogo"
        anchors.centerIn: parent
        size: 54
    }
}
