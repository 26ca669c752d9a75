import QtQuick
import Orvane.Player
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// The channel list over the video at the end edge: a blurred backdrop, a header with a close button, a search
// field and every channel of the request. A channel that does not match the search keeps its row at zero
// height, so that each row still switches to its own index.
Item {
    id: panel
    property PlayerController player
    // The same object untyped: qmllint 6.4 cannot resolve the channel model's anonymous type.
    readonly property var playerState: player
    readonly property var channels: playerState ? playerState.channels : null
    // Drawn blurred behind the panel.
    property Item backdropSource: null
    readonly property alias list: list
    readonly property alias searchField: search

    width: Math.min(310, parent ? parent.width : 310)
    Accessible.role: Accessible.Pane
    Accessible.name: L10n.tr("channel_list") + L10n.rebind

    // Focus goes to the playing channel each time the panel opens.
    onVisibleChanged: {
        if (visible) {
            search.text = panel.channels.search
            Qt.callLater(focusCurrent)
        }
    }
    function focusCurrent() {
        const index = player.channelIndex
        if (index >= 0 && index < list.count) {
            list.positionViewAtIndex(index, ListView.Center)
            const row = list.itemAtIndex(index)
            if (row && row.visible) {
                row.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
        search.forceActiveFocus(Qt.TabFocusReason)
    }

    // Presses on the panel stay on the panel.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    BackdropBlur {
        anchors.fill: parent
        sourceItem: panel.backdropSource
        sourceRect: panel.backdropSource ? panel.mapToItem(panel.backdropSource, 0, 0, panel.width, panel.height)
                                         : Qt.rect(0, 0, panel.width, panel.height)
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.alpha(Theme.panel, 0.78)
        Rectangle {
            // The edge towards the video.
            anchors.left: parent.left
            width: 1
            height: parent.height
            color: Theme.hairline
        }
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.leftMargin: 16
        anchors.right: parent.right
        anchors.rightMargin: 8
        height: 60
        Text {
            anchors.left: parent.left
            anchors.right: close.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: L10n.tr("channel_list") + L10n.rebind
            color: Theme.text
            font.pixelSize: Theme.headline4
            font.weight: Font.Bold
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            id: close
            objectName: "closeChannelPanel"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.close
            tip: L10n.tr("close") + L10n.rebind
            onClicked: panel.player.closeChannelPanel()
        }
    }

    T.TextField {
        id: search
        objectName: "channelSearch"
        anchors.top: header.bottom
        x: 16
        width: parent.width - 32
        implicitHeight: 44
        // The search icon sits at the start.
        leftPadding: search.LayoutMirroring.enabled ? 12 : 40
        rightPadding: search.LayoutMirroring.enabled ? 40 : 12
        color: Theme.text
        placeholderTextColor: Theme.dim
        selectionColor: Theme.alpha(Theme.brand, 0.5)
        selectedTextColor: Theme.white
        font.pixelSize: Theme.secondarySize
        verticalAlignment: TextInput.AlignVCenter
        horizontalAlignment: TextInput.AlignLeft
        placeholderText: L10n.tr("search_placeholder") + L10n.rebind
        Accessible.role: Accessible.EditableText
        Accessible.name: placeholderText
        onTextChanged: if (panel.channels) panel.channels.search = text

        // The placeholder is drawn by hand: Templates leave it to the style.
        Text {
            x: search.leftPadding
            width: search.width - search.leftPadding - search.rightPadding
            anchors.verticalCenter: parent.verticalCenter
            text: search.placeholderText
            color: search.placeholderTextColor
            font: search.font
            elide: Text.ElideRight
            visible: search.text === "" && search.preeditText === ""
            horizontalAlignment: Text.AlignLeft
        }
        Icon {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            glyph: Icons.search
            size: 18
            color: Theme.muted
        }
        background: Rectangle {
            radius: Theme.fieldRadius
            color: Theme.alpha(Theme.background, 0.6)
            border.width: search.activeFocus ? 1.5 : 1
            border.color: search.activeFocus ? Theme.brand : Theme.hairline
        }
    }

    ListView {
        id: list
        objectName: "channelList"
        anchors.top: search.bottom
        anchors.topMargin: 10
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        x: 8
        width: parent.width - 16
        clip: true
        cacheBuffer: 600
        // Arrows move the focus between the rows themselves, skipping those the search hides.
        keyNavigationEnabled: false
        boundsBehavior: Flickable.StopAtBounds
        model: panel.channels
        delegate: T.Button {
            id: row
            required property int index
            required property string name
            required property string logoUrl
            required property bool isCurrent
            required property bool matches

            objectName: "channelRow" + index
            width: ListView.view.width
            height: matches ? 56 : 0
            visible: matches
            leftPadding: 10
            rightPadding: 10
            text: name
            Accessible.role: Accessible.Button
            Accessible.name: name
            onClicked: panel.player.switchToChannel(index)

            contentItem: Item {
                PosterImage {
                    id: logo
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    width: 34
                    height: 34
                    radius: 8
                    url: row.logoUrl
                    title: row.name
                    fit: Image.PreserveAspectFit
                    fallbackIcon: Icons.tv
                    decodeWidth: 68
                }
                Text {
                    anchors.left: logo.right
                    anchors.leftMargin: 12
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.name
                    textFormat: Text.PlainText
                    color: row.isCurrent ? Theme.white : Theme.text
                    font.pixelSize: Theme.secondarySize
                    font.weight: row.isCurrent ? Font.Bold : Font.Normal
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    horizontalAlignment: Text.AlignLeft
                }
            }
            background: Rectangle {
                radius: 12
                color: row.isCurrent ? Theme.alpha(Theme.brand, 0.24)
                     : row.down ? Theme.press : row.hovered ? Theme.hover : "transparent"
                border.width: row.visualFocus ? Theme.focusBorder : row.isCurrent ? 1 : 0
                border.color: row.visualFocus ? Theme.focusBorderColor : Theme.alpha(Theme.brand, 0.6)
            }
        }
    }
}
