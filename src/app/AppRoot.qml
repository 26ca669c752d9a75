import QtQml
import QtQuick
import QtQuick.Controls
import Orvane.State
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// Everything inside the window: the root screen chosen from the state (splash, first-run notice, shell),
// the pages opened over it through the Navigator, the PIN dialog host and the snack bars. Mirrored for
// right-to-left languages. Pages stay open while the root screen changes under them.
Item {
    id: root
    LayoutMirroring.enabled: L10n.isRightToLeft
    LayoutMirroring.childrenInherit: true
    // The window's keys: arrows, activation and back, for the whole interface.
    Component.onCompleted: FocusNavigator.install(Window.window)

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    // The splash is drawn by this file alone; the first-run notice and the shell are loaded by address, so
    // the first frame does not wait for their modules.
    SplashScreen {
        anchors.fill: parent
        visible: AppState.rootScreen === AppState.Splash
        errorText: AppState.startupError
    }
    Loader {
        id: rootScreen
        objectName: "rootScreen"
        anchors.fill: parent
        focus: pages.depth === 0
        source: AppState.rootScreen === AppState.Shell ? "qrc:/qt/qml/Orvane/Shell/MainShell.qml"
              : AppState.rootScreen === AppState.Disclaimer ? "qrc:/qt/qml/Orvane/Onboarding/DisclaimerScreen.qml"
              : ""
    }

    StackView {
        id: pages
        objectName: "pages"
        anchors.fill: parent
        visible: depth > 0
        focus: depth > 0
    }
    Connections {
        target: Navigator
        function onPushRequested(url, properties, ticket) {
            const page = pages.push(url, properties)
            Navigator.notePushed(page, ticket)
            // Keys go to the new page at once; the focus navigator then picks its control.
            if (page)
                page.forceActiveFocus()
        }
        function onPopRequested() {
            // A stack view never pops its last page; clearing removes it.
            if (pages.depth > 1)
                pages.pop()
            else
                pages.clear()
        }
        function onClearRequested() {
            pages.clear()
        }
    }

    Loader {
        active: AppState.isReady
        source: "qrc:/qt/qml/Orvane/Parental/PinDialogHost.qml"
    }

    SnackbarHost {
        anchors.fill: parent
    }
}
