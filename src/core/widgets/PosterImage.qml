import QtQuick
import Orvane.Theme
import Orvane.Widgets

// Network picture with a typographic fallback. Only web addresses are fetched; while a new address loads
// the old picture stays, and a failed load shows the fallback (icon and initials of the title).
Item {
    id: poster
    property string url: ""
    property string title: ""
    property real radius: 12
    property int fit: Image.PreserveAspectCrop
    property string fallbackIcon: Icons.movie
    property int decodeWidth: 360

    readonly property string source: PosterSource.loadable(url)
    readonly property string initials: PosterSource.initials(title)
    readonly property bool failed: source !== "" && state_.failed
    readonly property bool showingFallback: source === "" || failed
    readonly property bool showingPicture: !showingFallback && state_.front !== null
    readonly property Image picture: state_.front

    QtObject {
        id: state_
        property Image front: null
        property bool failed: false
    }

    // A new address is loaded once it has stayed a moment: posters that only fly past a held key cost
    // nothing. Until then the old picture (or the placeholder) stays.
    PosterSettle {
        id: pending
        address: poster.source
        onSettledChanged: poster.load()
    }
    onSourceChanged: state_.failed = false

    // The back image takes the new address; it becomes the front one only once it is ready.
    function load() {
        const source = pending.settled
        state_.failed = false
        if (source === "") {
            state_.front = null
            imageA.source = ""
            imageB.source = ""
            return
        }
        const front = state_.front
        if (front && String(front.source) === source)
            return
        const back = front === imageA ? imageB : imageA
        back.source = source
        settle(back)
    }

    function settle(image) {
        const source = pending.settled
        if (String(image.source) !== source || source === "")
            return
        if (image.status === Image.Ready) {
            const other = image === imageA ? imageB : imageA
            state_.front = image
            other.source = ""
        } else if (image.status === Image.Error) {
            state_.failed = true
        }
    }

    // Hidden under a covering picture: a long grid would fill every poster's pixels twice.
    Rectangle {
        anchors.fill: parent
        radius: poster.radius
        visible: !(poster.showingPicture && poster.fit === Image.PreserveAspectCrop)
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Theme.gradientStart }
            GradientStop { position: 1; color: Theme.gradientEnd }
        }
    }

    Column {
        objectName: "fallback"
        visible: poster.showingFallback
        anchors.centerIn: parent
        spacing: 4
        scale: Math.min(1, (poster.width - 8) / Math.max(1, implicitWidth),
                        (poster.height - 8) / Math.max(1, implicitHeight))
        Icon {
            anchors.horizontalCenter: parent.horizontalCenter
            glyph: poster.fallbackIcon
            size: 22
            color: Theme.muted
        }
        Text {
            objectName: "initials"
            anchors.horizontalCenter: parent.horizontalCenter
            text: poster.initials
            textFormat: Text.PlainText
            color: Theme.muted
            font.pixelSize: 16
            font.bold: true
            font.letterSpacing: Theme.tracking(text, 1.2)
        }
    }

    // The front picture drawn straight from its image's texture with the rounded mask: no layer, so a long
    // grid costs one textured quad per poster. The software scene graph has no shaders: a plain clip there.
    readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software

    ShaderEffect {
        id: rounded
        anchors.fill: parent
        visible: poster.shaded && poster.showingPicture
        property Image source: poster.picture
        property size size: Qt.size(width, height)
        property real radius: Math.min(poster.radius, width / 2, height / 2)
        // Where the picture lies in this item: cover crops it, contain fits it inside.
        property rect picture: poster.placement(source, width, height)
        fragmentShader: "qrc:/qt/qml/Orvane/Widgets/shaders/rounded_picture.frag.qsb"
    }

    function placement(image, boxWidth, boxHeight) {
        if (!image || image.implicitWidth <= 0 || image.implicitHeight <= 0)
            return Qt.rect(0, 0, boxWidth, boxHeight)
        const cover = poster.fit === Image.PreserveAspectCrop
        const scale = cover ? Math.max(boxWidth / image.implicitWidth, boxHeight / image.implicitHeight)
                            : Math.min(boxWidth / image.implicitWidth, boxHeight / image.implicitHeight)
        const w = image.implicitWidth * scale
        const h = image.implicitHeight * scale
        return Qt.rect((boxWidth - w) / 2, (boxHeight - h) / 2, w, h)
    }

    // Decoded on the image thread at the decode width; released with the poster (a destroyed delegate).
    // The front one is the visible one; with shaders it only feeds the effect's texture and draws nothing
    // itself (a fully transparent subtree is skipped by the renderer).
    Item {
        anchors.fill: parent
        clip: !poster.shaded
        opacity: poster.shaded ? 0 : 1
        visible: poster.showingPicture

        Image {
            id: imageA
            anchors.fill: parent
            visible: poster.picture === imageA
            asynchronous: true
            cache: true
            fillMode: poster.fit
            sourceSize.width: poster.decodeWidth
            onStatusChanged: poster.settle(imageA)
        }
        Image {
            id: imageB
            anchors.fill: parent
            visible: poster.picture === imageB
            asynchronous: true
            cache: true
            fillMode: poster.fit
            sourceSize.width: poster.decodeWidth
            onStatusChanged: poster.settle(imageB)
        }
    }
}
