import QtQml
import QtQuick
import Orvane.Player
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// The full-screen player page. Layers from the bottom: black page, video, then (not in picture-in-picture)
// the loading indicator, the Unlock button, the HUD, the error overlay and the channel panel. Every rule
// lives in the controller; keys reach the page before the focus navigator (keysFirst) and go to
// PlayerController.handleRemoteKey, and a back request asks the controller first (canGoBack).
Item {
    id: page
    objectName: "playerScreen"
    // A PlaybackSession, handed over by the launcher.
    property QtObject session: null
    // Read by the focus navigator: every key press is offered to this item first, and the item itself may
    // hold the focus while no control does.
    property bool keysFirst: true
    readonly property alias player: player
    readonly property alias hud: hud
    // A control that should take focus once the HUD has faded in far enough to be focusable.
    property Item pendingFocus: null

    PlayerController {
        id: player
        objectName: "playerController"
        session: page.session
        onFocusRequested: (target) => page.focusAfterFrame(target)
    }
    // Once the page is in its window, which the controller puts in full screen while it plays.
    Component.onCompleted: startHop.start()
    Timer {
        id: startHop
        interval: 0
        onTriggered: {
            player.setWindow(page.Window.window)
            player.start()
        }
    }
    // Focus moves after the frame that shows the control.
    Timer {
        id: focusHop
        property int target: PlayerController.None
        interval: 0
        onTriggered: page.applyFocus(target)
    }
    Component.onDestruction: player.close()
    T.StackView.onRemoved: player.close()

    // Asked by Navigator.back() unless forced: false keeps the page open and closes the panel or hides the
    // HUD instead.
    function canGoBack() {
        return player.requestBack()
    }

    Keys.onPressed: (event) => {
        event.accepted = player.handleRemoteKey(event.key, event.modifiers, event.isAutoRepeat,
                                                page.Window.activeFocusItem === page)
    }

    function controlFor(target) {
        switch (target) {
        case PlayerController.PlayPause: return hud.playPauseButton
        case PlayerController.Retry: return retryButton
        case PlayerController.Unlock: return unlockButton
        }
        return null
    }
    function focusable(item) {
        for (let i = item; i && i !== page; i = i.parent) {
            if (!i.visible || !i.enabled || i.opacity <= 0)
                return false
        }
        return true
    }
    function focusAfterFrame(target) {
        focusHop.target = target
        focusHop.restart()
    }
    function applyFocus(target) {
        const item = controlFor(target)
        if (!item)
            return
        pendingFocus = null
        if (focusable(item))
            item.forceActiveFocus(Qt.TabFocusReason)
        else
            pendingFocus = item
    }
    function holdsFocus(container) {
        for (let i = page.Window.activeFocusItem; i; i = i.parent) {
            if (i === container)
                return true
        }
        return false
    }

    // A hidden HUD gives the focus back to the page, which then takes the keys itself.
    readonly property bool hudShown: player.hudVisible && !player.locked
    onHudShownChanged: {
        if (!hudShown && holdsFocus(hud)) {
            pendingFocus = null
            page.forceActiveFocus()
        }
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background
    }

    VideoSurface {
        id: video
        objectName: "videoSurface"
        engine: player.engine
        aspectMode: player.aspectMode
        // The first stream opens once the picture has somewhere to go; without anywhere, the overlay shows.
        onReadyChanged: player.setVideoOutputReady(ready)
        onFailedChanged: player.setVideoOutputFailed(failed)
        TapHandler {
            enabled: !player.inPipMode
            onTapped: player.onVideoSurfaceTap()
        }
    }

    Item {
        id: overlays
        anchors.fill: parent
        visible: !player.inPipMode

        Spinner {
            objectName: "loadingIndicator"
            anchors.centerIn: parent
            size: 42
            visible: player.isBuffering && !player.hasError
            running: visible
        }

        PlayerHud {
            id: hud
            objectName: "playerHud"
            anchors.fill: parent
            player: player
            visible: !player.locked
            enabled: player.hudVisible
            opacity: player.hudVisible ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 220 } }
            onOpacityChanged: {
                if (page.pendingFocus && page.focusable(page.pendingFocus)) {
                    const item = page.pendingFocus
                    page.pendingFocus = null
                    item.forceActiveFocus(Qt.TabFocusReason)
                }
            }
            onBackRequested: Navigator.back(true)
            onAudioRequested: audioSheet.open()
            onSubtitlesRequested: subtitleSheet.open()
            onAspectRequested: aspectSheet.open()
            onSpeedRequested: speedSheet.open()
        }

        T.Button {
            id: unlockButton
            objectName: "unlockButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 32
            visible: player.locked && player.hudVisible
            implicitHeight: 46
            implicitWidth: unlockRow.implicitWidth + 40
            text: L10n.tr("unlock_screen") + L10n.rebind
            Accessible.role: Accessible.Button
            Accessible.name: text
            onClicked: player.unlockScreen()
            contentItem: Item {
                Row {
                    id: unlockRow
                    anchors.centerIn: parent
                    spacing: 8
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: Icons.lockOpen
                        size: 18
                        color: Theme.white
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: unlockButton.text
                        color: Theme.white
                        font.pixelSize: Theme.secondarySize
                        font.weight: Font.Bold
                    }
                }
            }
            background: Rectangle {
                radius: height / 2
                color: Theme.alpha(Theme.background, 0.72)
                border.width: unlockButton.visualFocus ? Theme.focusBorder : 1
                border.color: unlockButton.visualFocus ? Theme.white : Theme.strongHairline
            }
        }

        // "Resumed from …" for a moment.
        Rectangle {
            objectName: "transientMessage"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 84
            visible: player.transientMessage !== ""
            width: Math.min(messageText.implicitWidth + 32, parent.width - 32)
            height: 38
            radius: Theme.snackRadius
            color: Theme.alpha(Theme.raised, 0.92)
            border.width: 1
            border.color: Theme.hairline
            Text {
                id: messageText
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                text: player.transientMessage
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.secondarySize
                elide: Text.ElideRight
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }

        Rectangle {
            id: errorCard
            objectName: "errorOverlay"
            anchors.centerIn: parent
            visible: player.hasError
            width: Math.min(380, parent.width - 32)
            height: errorColumn.implicitHeight + 48
            radius: Theme.cardRadius
            color: Theme.alpha(Theme.surface, 0.94)
            border.width: 1
            border.color: Theme.hairline
            Column {
                id: errorColumn
                anchors.centerIn: parent
                width: parent.width - 48
                spacing: 14
                Icon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    glyph: Icons.signalWifiOff
                    size: 40
                    color: Theme.error
                }
                Text {
                    width: parent.width
                    text: L10n.tr("playback_error") + L10n.rebind
                    color: Theme.text
                    font.pixelSize: Theme.bodySize
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                }
                FilledButton {
                    id: retryButton
                    objectName: "retryButton"
                    anchors.horizontalCenter: parent.horizontalCenter
                    glyph: Icons.refresh
                    text: L10n.tr("retry") + L10n.rebind
                    onClicked: player.retry()
                }
            }
        }

        ChannelPanel {
            id: channelPanel
            objectName: "channelPanel"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            visible: player.channelPanelOpen && player.channelCount > 0
            player: player
            backdropSource: video
        }
    }

    SpeedSheet { id: speedSheet; player: player }
    AspectSheet { id: aspectSheet; player: player }
    SubtitleSheet { id: subtitleSheet; player: player }
    AudioSheet { id: audioSheet; player: player }
}
