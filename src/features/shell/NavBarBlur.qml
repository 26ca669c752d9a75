// qmllint disable import
import QtQuick
import Qt5Compat.GraphicalEffects

// The blurred backdrop of the bottom bar: what lies behind the bar, blurred with radius 20. Kept apart
// because qmllint cannot read the compat module's type information on this platform.
Item {
    id: backdrop
    property Item sourceItem: null
    property rect sourceRect: Qt.rect(0, 0, width, height)

    ShaderEffectSource {
        id: capture
        anchors.fill: parent
        sourceItem: backdrop.sourceItem
        sourceRect: backdrop.sourceRect
        live: true
        hideSource: false
        visible: false
    }
    FastBlur {
        anchors.fill: parent
        source: capture
        radius: 20
    }
}
