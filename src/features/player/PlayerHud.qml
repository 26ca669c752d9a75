import QtQuick
import Orvane.Player
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// The controls over the video: top bar, transport row, progress row or guide strip, and the action pills.
// The page shows it only while the screen is unlocked; it fades with `player.hudVisible` and takes no
// pointer input while hidden.
Item {
    id: hud
    property PlayerController player
    // The same object untyped: qmllint 6.4 knows no qint64 property type.
    readonly property var playerState: player
    readonly property alias playPauseButton: playPause
    signal audioRequested
    signal subtitlesRequested
    signal aspectRequested
    signal speedRequested
    signal backRequested

    readonly property bool live: player ? player.isLive : false
    readonly property bool channelButtons: live && player.channelCount > 1

    function clock(ms) {
        return Qt.formatTime(new Date(ms), "HH:mm")
    }

    // Legibility over bright pictures.
    Rectangle {
        width: parent.width
        height: 140
        gradient: Gradient {
            GradientStop { position: 0; color: Theme.alpha(Theme.background, 0.82) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: bottomArea.height + 120
        gradient: Gradient {
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 1; color: Theme.alpha(Theme.background, 0.88) }
        }
    }

    // Top bar: back, LIVE, title and subtitle, then the icon buttons at the end.
    Item {
        id: topBar
        objectName: "hudTopBar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        y: 10
        height: 56

        IconButton {
            id: back
            objectName: "playerBack"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            glyph: L10n.isRightToLeft ? Icons.chevronRight : Icons.arrowBack
            iconColor: Theme.white
            tip: L10n.tr("close") + L10n.rebind
            onClicked: hud.backRequested()
        }
        Rectangle {
            id: liveBadge
            objectName: "liveBadge"
            visible: hud.live
            anchors.left: back.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: visible ? liveText.implicitWidth + 14 : 0
            height: 22
            radius: 6
            color: Theme.brand
            Text {
                id: liveText
                anchors.centerIn: parent
                text: L10n.tr("live_badge") + L10n.rebind
                color: Theme.white
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: Theme.tracking(text, 1.2)
            }
        }
        Column {
            anchors.left: liveBadge.right
            anchors.leftMargin: 10
            anchors.right: endButtons.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                objectName: "hudTitle"
                width: parent.width
                text: hud.player ? hud.player.title : ""
                textFormat: Text.PlainText
                color: Theme.white
                font.pixelSize: Theme.headline4
                font.weight: Font.Bold
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
            }
            Text {
                objectName: "hudSubtitle"
                visible: text !== ""
                width: parent.width
                text: hud.player ? hud.player.subtitle : ""
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: Theme.secondarySize
                elide: Text.ElideRight
                maximumLineCount: 1
                horizontalAlignment: Text.AlignLeft
            }
        }
        Row {
            id: endButtons
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            IconButton {
                objectName: "channelsButton"
                visible: hud.live && hud.player.channelCount > 0
                glyph: Icons.formatListBulleted
                iconColor: Theme.white
                tip: L10n.tr("channel_list") + L10n.rebind
                onClicked: hud.player.openChannelPanel()
            }
            IconButton {
                objectName: "pipButton"
                visible: hud.player ? hud.player.pipSupported : false
                glyph: Icons.pictureInPicture
                iconColor: Theme.white
                tip: L10n.tr("picture_in_picture") + L10n.rebind
                onClicked: hud.player.triggerPip()
            }
            IconButton {
                objectName: "rotateButton"
                glyph: Icons.screenRotation
                iconColor: Theme.white
                tip: L10n.tr("rotate_screen") + L10n.rebind
                onClicked: hud.player.toggleOrientation()
            }
        }
    }

    // Transport row in the middle; hidden while the error overlay is up.
    Item {
        id: middle
        anchors.top: topBar.bottom
        anchors.bottom: bottomArea.top
        width: parent.width
    }
    // Media controls keep their order and icons in every language, as players do on every platform: the
    // previous channel is the button with the previous icon, on the left, and Right seeks forward.
    Row {
        id: transport
        objectName: "transportRow"
        anchors.centerIn: middle
        spacing: 28
        LayoutMirroring.enabled: false
        LayoutMirroring.childrenInherit: true
        // Behind the error overlay: neither shown nor focusable nor clickable.
        visible: hud.player ? !hud.player.hasError : false
        enabled: visible
        TransportCircleButton {
            objectName: "prevChannelButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: hud.channelButtons
            diameter: 46
            glyph: Icons.skipPrevious
            tip: L10n.tr("previous_channel") + L10n.rebind
            enabled: hud.player ? hud.player.channelIndex >= 1 : false
            onClicked: hud.player.switchToChannel(hud.player.channelIndex - 1)
        }
        TransportCircleButton {
            objectName: "replayButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: !hud.live
            diameter: 48
            glyph: Icons.replay10
            tip: L10n.tr("rewind_10") + L10n.rebind
            repeatOnHold: true
            onClicked: hud.player.seekRelative(-10)
        }
        TransportCircleButton {
            id: playPause
            objectName: "playPauseButton"
            anchors.verticalCenter: parent.verticalCenter
            diameter: 64
            primary: true
            glyph: hud.player && hud.player.isPlaying ? Icons.pause : Icons.playArrow
            tip: L10n.tr("play_pause") + L10n.rebind
            onClicked: {
                hud.player.togglePlayPause()
                hud.player.scheduleHudAutoHide()
            }
        }
        TransportCircleButton {
            objectName: "nextChannelButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: hud.channelButtons
            diameter: 46
            glyph: Icons.skipNext
            tip: L10n.tr("next_channel") + L10n.rebind
            enabled: hud.player ? hud.player.channelIndex >= 0
                                  && hud.player.channelIndex + 1 < hud.player.channelCount : false
            onClicked: hud.player.switchToChannel(hud.player.channelIndex + 1)
        }
        TransportCircleButton {
            objectName: "forwardButton"
            anchors.verticalCenter: parent.verticalCenter
            visible: !hud.live
            diameter: 48
            glyph: Icons.forward10
            tip: L10n.tr("forward_10") + L10n.rebind
            repeatOnHold: true
            onClicked: hud.player.seekRelative(10)
        }
    }

    // Bottom area: progress row (movies, episodes) or guide strip (live), then the action pills.
    Column {
        id: bottomArea
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.bottomMargin: 16
        spacing: 12

        // The film's timeline runs left to right in every language, as the seek buttons above do.
        Item {
            id: progressRow
            objectName: "progressRow"
            visible: !hud.live
            width: parent.width
            height: 40
            LayoutMirroring.enabled: false
            LayoutMirroring.childrenInherit: true
            Text {
                id: elapsed
                objectName: "elapsedText"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: hud.player ? hud.player.elapsedText : ""
                color: Theme.white
                font.pixelSize: Theme.captionSize + 1
            }
            FocusRing {
                id: sliderRing
                anchors.left: elapsed.right
                anchors.right: total.left
                anchors.leftMargin: 12
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                height: 32
                radius: 16
                T.Slider {
                    id: slider
                    objectName: "progressSlider"
                    width: sliderRing.width
                    height: sliderRing.height
                    leftPadding: 12
                    rightPadding: 12
                    from: 0
                    to: hud.playerState ? hud.playerState.sliderMax : 1
                    value: hud.playerState ? hud.playerState.sliderValue : 0
                    live: true
                    Accessible.role: Accessible.Slider
                    Accessible.name: hud.player ? hud.player.elapsedText : ""
                    onPressedChanged: {
                        if (pressed)
                            hud.player.beginDrag(value)
                        else
                            hud.player.endDrag()
                    }
                    onMoved: hud.player.updateDrag(value)
                    // Ten seconds a press.
                    Keys.onLeftPressed: hud.player.seekRelative(-10)
                    Keys.onRightPressed: hud.player.seekRelative(10)

                    background: Item {
                        Rectangle {
                            x: slider.leftPadding
                            anchors.verticalCenter: parent.verticalCenter
                            width: slider.availableWidth
                            height: 4
                            radius: 2
                            color: Theme.strongHairline
                            Rectangle {
                                width: slider.position * parent.width
                                height: parent.height
                                radius: 2
                                color: Theme.brand
                            }
                        }
                    }
                    handle: Rectangle {
                        x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                        anchors.verticalCenter: parent.verticalCenter
                        width: slider.pressed ? 18 : 14
                        height: width
                        radius: width / 2
                        color: Theme.white
                    }
                }
            }
            Text {
                id: total
                objectName: "durationText"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: hud.player ? hud.player.durationText : ""
                color: Theme.muted
                font.pixelSize: Theme.captionSize + 1
            }
        }

        LiveEpgStrip {
            id: guide
            objectName: "guideStrip"
            anchors.left: parent.left // the start side: the right in Arabic
            readonly property var now: hud.player ? hud.player.nowProgram : ({})
            readonly property var next: hud.player ? hud.player.nextProgram : ({})
            visible: hud.live && now.title !== undefined
            width: Math.min(parent.width, 520)
            nowTitle: now.title || ""
            nowRange: now.title !== undefined ? hud.clock(now.startMs) + " \u2013 " + hud.clock(now.stopMs) : ""
            progress: now.progress || 0
            nextTitle: next.title || ""
            nextStart: next.title !== undefined ? hud.clock(next.startMs) : ""
            nowLabel: L10n.tr("epg_now") + L10n.rebind
            nextLabel: L10n.tr("epg_next") + L10n.rebind
        }

        Flickable {
            id: pills
            objectName: "actionPills"
            width: parent.width
            height: 42
            contentWidth: pillRow.implicitWidth
            contentHeight: height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            flickableDirection: Flickable.HorizontalFlick
            // Starts at the start side: the right in a mirrored layout.
            function showStart() {
                contentX = LayoutMirroring.enabled ? Math.max(0, contentWidth - width) : 0
            }
            onWidthChanged: showStart()
            onContentWidthChanged: showStart()
            Row {
                id: pillRow
                // Mirrored by hand: a flickable's content starts at its left.
                x: pills.LayoutMirroring.enabled ? Math.max(0, pills.width - implicitWidth) : 0
                y: 2
                spacing: 10
                HudActionPill {
                    objectName: "audioPill"
                    glyph: Icons.audiotrack
                    text: L10n.tr("audio_track") + L10n.rebind
                    onClicked: hud.audioRequested()
                }
                HudActionPill {
                    objectName: "subtitlesPill"
                    glyph: Icons.subtitles
                    text: L10n.tr("subtitles") + L10n.rebind
                    onClicked: hud.subtitlesRequested()
                }
                HudActionPill {
                    objectName: "aspectPill"
                    glyph: Icons.aspectRatio
                    text: L10n.tr("aspect_ratio") + L10n.rebind
                    onClicked: hud.aspectRequested()
                }
                HudActionPill {
                    objectName: "speedPill"
                    visible: !hud.live
                    glyph: Icons.speed
                    text: hud.player ? hud.player.rateLabel : ""
                    onClicked: hud.speedRequested()
                }
                HudActionPill {
                    objectName: "prevEpisodePill"
                    visible: hud.player ? hud.player.hasPrevEpisode : false
                    glyph: Icons.skipPrevious
                    text: L10n.tr("prev_episode") + L10n.rebind
                    onClicked: hud.player.switchToEpisode(hud.player.episodeIndex - 1)
                }
                HudActionPill {
                    objectName: "nextEpisodePill"
                    visible: hud.player ? hud.player.hasNextEpisode : false
                    glyph: Icons.skipNext
                    text: L10n.tr("next_episode") + L10n.rebind
                    onClicked: hud.player.switchToEpisode(hud.player.episodeIndex + 1)
                }
                HudActionPill {
                    objectName: "lockPill"
                    glyph: Icons.lock
                    text: L10n.tr("lock_screen") + L10n.rebind
                    onClicked: hud.player.lockScreen()
                }
            }
        }
    }
}
