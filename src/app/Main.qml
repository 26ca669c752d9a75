import QtQuick
import QtQuick.Window

// The player's window for the tools and benchmarks that load the interface in process; the player itself
// runs in the host's window.
Window {
    width: 1280
    height: 800
    visible: true
    title: "Orvane Player"

    AppContent {
        anchors.fill: parent
        focus: true
    }
}
