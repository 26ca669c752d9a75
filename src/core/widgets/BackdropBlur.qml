import QtQuick

// A blurred backdrop (radius 20) of what lies behind a translucent bar or panel. The copy is taken at a
// quarter of its size, which also softens it. Without a GPU scene graph the panel's own translucent fill
// stands alone.
Item {
    id: backdrop
    property Item sourceItem: null
    property rect sourceRect: Qt.rect(0, 0, width, height)
    readonly property bool shaded: GraphicsInfo.api !== GraphicsInfo.Software

    ShaderEffectSource {
        id: capture
        anchors.fill: parent
        sourceItem: backdrop.shaded ? backdrop.sourceItem : null
        sourceRect: backdrop.sourceRect
        textureSize.width: Math.max(1, Math.round(backdrop.width / 4))
        textureSize.height: Math.max(1, Math.round(backdrop.height / 4))
        smooth: true
        live: true
        hideSource: false
        visible: false
    }
    ShaderEffect {
        anchors.fill: parent
        visible: backdrop.shaded && backdrop.sourceItem !== null
        property variant source: capture
        property size pixelSize: Qt.size(1 / Math.max(1, backdrop.width), 1 / Math.max(1, backdrop.height))
        property real radius: 20
        fragmentShader: "qrc:/qt/qml/Orvane/Widgets/shaders/backdrop_blur.frag.qsb"
    }
}
