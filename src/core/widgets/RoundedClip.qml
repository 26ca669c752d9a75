import QtQuick
import Orvane.Theme

// Clips its children to a rounded rectangle (pictures, posters, the logo). Without a GPU scene graph it
// falls back to a rectangular clip.
Item {
    id: clipper
    property real radius: 12
    default property alias content: holder.data

    readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software && radius > 0

    clip: !shaded
    layer.enabled: shaded
    layer.smooth: true
    layer.effect: ShaderEffect {
        property size size: Qt.size(clipper.width, clipper.height)
        property real radius: Math.min(clipper.radius, clipper.width / 2, clipper.height / 2)
        fragmentShader: "qrc:/qt/qml/Orvane/Widgets/shaders/rounded_mask.frag.qsb"
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
