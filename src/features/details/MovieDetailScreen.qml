import QtQuick
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n
import Orvane.Details

// One movie: artwork, what the catalogue and the panel know about it, Play and the favourite.
DetailPage {
    id: screen
    objectName: "movieDetailScreen"
    property var item: ({})
    readonly property alias controller: movie

    headerUrl: movie.headerUrl
    headerTitle: movie.title
    fallbackIcon: Icons.movie
    headerHeight: 300
    maxContentWidth: 760
    initialFocusItem: playButton

    MovieDetailController {
        id: movie
        item: screen.item
    }
    Component.onCompleted: movie.start()

    Text {
        objectName: "detailTitle"
        width: parent.width
        text: movie.title
        textFormat: Text.PlainText
        color: Theme.text
        font.pixelSize: Theme.headline2
        font.weight: Font.Bold
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
        Accessible.role: Accessible.Heading
        Accessible.name: text
    }

    Flow {
        id: pillFlow
        objectName: "metaPills"
        width: parent.width
        visible: movie.metaPills.length > 0
        // Each cell carries the 10 px gap after its pill and the 8 px gap below it.
        Repeater {
            model: movie.metaPills
            delegate: Item {
                id: pillCell
                required property string modelData
                width: pill.width + 10
                height: pill.implicitHeight + 8
                MetaPill {
                    id: pill
                    anchors.left: parent.left
                    width: Math.min(implicitWidth, Math.max(40, pillFlow.width - 10))
                    text: pillCell.modelData
                }
            }
        }
    }

    Row {
        width: parent.width
        spacing: 12
        FilledButton {
            id: playButton
            objectName: "playButton"
            width: Math.max(120, parent.width - favoriteButton.width - parent.spacing)
            glyph: Icons.playArrow
            text: L10n.tr("play_now") + L10n.rebind
            onClicked: movie.play()
        }
        FavoriteButton {
            id: favoriteButton
            objectName: "favoriteButton"
            width: Math.min(implicitWidth, parent.width / 2)
            height: playButton.height
            favorite: movie.isFavorite
            text: L10n.tr(movie.favoriteLabelKey) + L10n.rebind
            Accessible.name: text
            onClicked: movie.toggleFavorite()
        }
    }

    Spinner {
        objectName: "detailSpinner"
        visible: movie.loading
        running: visible
        size: 22
    }

    // A reading stop: the arrows scroll a synopsis longer than the window, then go on.
    Item {
        id: synopsis
        objectName: "synopsis"
        width: parent.width
        height: synopsisColumn.height
        visible: !movie.loading && movie.plot !== ""
        activeFocusOnTab: true
        Accessible.role: Accessible.StaticText
        Accessible.name: movie.plot
        Keys.onDownPressed: (event) => { event.accepted = screen.scrollThrough(synopsis, 1) }
        Keys.onUpPressed: (event) => { event.accepted = screen.scrollThrough(synopsis, -1) }

        Column {
            id: synopsisColumn
            width: parent.width
            spacing: 10
            Text {
                objectName: "synopsisHeading"
                width: parent.width
                text: (L10n.tr("synopsis") + L10n.rebind).toUpperCase()
                textFormat: Text.PlainText
                color: Theme.muted
                font.pixelSize: Theme.captionSize
                font.weight: Font.Bold
                font.letterSpacing: 1.2
                elide: Text.ElideRight
            }
            Text {
                objectName: "plotText"
                horizontalAlignment: Text.AlignLeft
                width: parent.width
                text: movie.plot
                textFormat: Text.PlainText
                color: Theme.text
                font.pixelSize: Theme.bodySize
                wrapMode: Text.Wrap
                lineHeight: 1.25
            }
        }
        Rectangle {
            objectName: "synopsisFocus"
            anchors.fill: parent
            anchors.margins: -6
            radius: Theme.cardRadius
            color: "transparent"
            border.width: Theme.focusBorder
            border.color: Theme.focusBorderColor
            visible: synopsis.activeFocus
        }
    }

    CreditLine {
        width: parent.width
        visible: !movie.loading && movie.director !== ""
        label: L10n.tr("director_label") + L10n.rebind
        value: movie.director
    }
    CreditLine {
        width: parent.width
        visible: !movie.loading && movie.cast !== ""
        label: L10n.tr("cast_label") + L10n.rebind
        value: movie.cast
    }
}
