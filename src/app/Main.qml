import QtQuick
import QtQuick.Window
import Orvane.App
import Orvane.L10n
import Orvane.Theme

Window {
    id: window
    width: 1280
    height: 800
    visible: true
    color: Theme.background
    title: "Orvane Player"

    // AppState is registered by main.cpp at run time, so qmllint cannot resolve it.
    // qmllint disable unqualified

    // The splash stays as the backdrop until the first-run screen and the shell exist.
    SplashScreen {
        anchors.fill: parent
        errorText: AppState.startupError
    }

    // Stands in for the first-run screen and the shell until those screens exist.
    Text {
        objectName: "rootPlaceholder"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.verticalCenter
        anchors.topMargin: 48
        visible: AppState.rootScreen !== AppState.Splash
        color: Theme.text
        text: AppState.rootScreen === AppState.Disclaimer ? L10n.tr("continue") + L10n.rebind : "Orvane Player"
    }
    // qmllint enable unqualified
}
