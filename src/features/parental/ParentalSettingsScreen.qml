import QtQuick
import Orvane.Parental
import QtQuick.Controls
import QtQuick.Window
import Orvane.State
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// Parental lock settings: PIN creation, change and removal, the session status and the category locks of
// the active playlist. With a PIN and a locked session it asks for the PIN before it shows anything.
Item {
    id: page
    objectName: "parentalSettingsScreen"
    // Read by the focus navigator when the page opens and when the focused button goes away.
    readonly property Item initialFocusItem: content.pinAction

    ParentalSettingsController {
        id: pageController
        objectName: "parentalController"
        onCloseRequested: Navigator.back()
        onPinCreated: Toast.show(L10n.tr("pin_created") + L10n.rebind)
    }
    Component.onCompleted: pageController.start()

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    Item {
        id: topBar
        width: parent.width
        height: 64
        IconButton {
            id: backButton
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.arrowBack
            // The arrow points to the start side, as on every other page.
            rotation: L10n.isRightToLeft ? 180 : 0
            tip: L10n.tr("nav_settings") + L10n.rebind
            onClicked: Navigator.back()
        }
        Text {
            anchors.left: backButton.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.tr("settings_parental") + L10n.rebind
            color: Theme.text
            font.pixelSize: Theme.appBarTitleSize
            font.weight: Font.Bold
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
    }

    Flickable {
        id: scroller
        objectName: "parentalContent"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        visible: pageController.accessGranted
        contentHeight: content.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        // Keys move focus down the list: keep the focused control in view.
        readonly property Item focusedItem: Window.activeFocusItem
        onFocusedItemChanged: {
            let item = focusedItem
            while (item && item !== contentItem)
                item = item.parent
            if (!item)
                return
            const top = focusedItem.mapToItem(contentItem, 0, 0).y
            if (top < contentY)
                contentY = Math.max(0, top - 8)
            else if (top + focusedItem.height > contentY + height)
                contentY = Math.min(contentHeight - height, top + focusedItem.height - height + 8)
        }

        ParentalContent {
            id: content
            width: Math.min(scroller.width - 32, 680)
            x: (scroller.width - width) / 2
            y: 8
            controller: pageController
            onRemoveRequested: removeConfirm.open()
        }
    }

    ModalDialog {
        id: removeConfirm
        objectName: "removeConfirm"
        Text {
            width: parent.width
            text: L10n.tr("parental_remove_confirm") + L10n.rebind
            color: Theme.text
            font.pixelSize: Theme.bodySize
            wrapMode: Text.Wrap
        }
        buttons: [
            TextButton {
                id: removeCancel
                objectName: "removeCancel"
                text: L10n.tr("cancel") + L10n.rebind
                textColor: Theme.muted
                onClicked: removeConfirm.close()
            },
            FilledButton {
                objectName: "removeConfirmButton"
                text: L10n.tr("parental_remove_pin") + L10n.rebind
                danger: true
                onClicked: {
                    removeConfirm.close()
                    pageController.removePin()
                }
            }
        ]
        onOpened: removeCancel.forceActiveFocus(Qt.TabFocusReason)
    }
}
