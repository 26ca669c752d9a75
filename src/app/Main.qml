import QtQuick
import QtQuick.Window
import Orvane.App
import Orvane.L10n

Window {
    id: window
    width: 1280
    height: 800
    visible: true
    color: "#08090D"
    title: "Orvane Player"

    SplashScreen {
        anchors.fill: parent
        visible: AppState.rootScreen === AppState.Splash
    }

    // Stands in for the first-run screen and the shell until those screens exist.
    Text {
        objectName: "rootPlaceholder"
        anchors.centerIn: parent
        visible: AppState.rootScreen !== AppState.Splash
        color: "#FFFFFF"
        text: AppState.rootScreen === AppState.Disclaimer ? L10n.tr("continue") + L10n.rebind : "Orvane Player"
    }
}
