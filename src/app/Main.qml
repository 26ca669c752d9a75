import QtQuick
import QtQuick.Window
import QtQuick.Controls.Material
import Orvane.Theme
import Orvane.Widgets

Window {
    id: window
    width: 1280
    height: 800
    minimumWidth: 480
    minimumHeight: 360
    visible: true
    color: Theme.background
    title: "Orvane Player"

    // On the window, so that popups in the overlay get the same look.
    Material.theme: Material.Dark
    Material.primary: Theme.brand
    Material.accent: Theme.brand
    Material.background: Theme.background
    Material.foreground: Theme.text

    AppRoot {
        anchors.fill: parent
    }

    Component.onCompleted: FocusNavigator.install(window)
}
