import QtQuick
import Orvane.Theme

// Focus outline for controls that draw no focus look of their own: a focus scope that never takes focus
// itself and counts as focused while focus lies anywhere inside its child; then a 2.5 px outline in the text
// colour is drawn over the child.
FocusScope {
    id: ring
    property real radius: 12
    readonly property bool ringFocused: activeFocus
    default property alias content: holder.data
    signal focusReport(bool focused)

    activeFocusOnTab: false
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    onActiveFocusChanged: focusReport(activeFocus)

    Item {
        id: holder
        anchors.fill: parent
    }
    Rectangle {
        objectName: "focusOutline"
        anchors.fill: parent
        z: 1
        radius: ring.radius
        color: "transparent"
        border.width: Theme.focusBorder
        border.color: Theme.focusBorderColor
        visible: ring.activeFocus
    }
}
