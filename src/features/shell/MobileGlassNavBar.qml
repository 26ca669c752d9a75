import QtQuick
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.Widgets

// Narrow-window navigation laid over the lower edge of the section, on a blurred copy of what is behind.
Item {
    id: bar
    property var items: []
    property int selectedIndex: 0
    property Item backdropSource: null
    signal select(int index)

    implicitHeight: 72

    // Loaded only while shown: wide windows never need the blur.
    Loader {
        id: blur
        anchors.fill: parent
        active: bar.visible
        source: "qrc:/qt/qml/Orvane/Widgets/BackdropBlur.qml"
    }
    Binding {
        target: blur.item
        property: "sourceItem"
        value: bar.backdropSource
        when: blur.status === Loader.Ready
    }
    Binding {
        target: blur.item
        property: "sourceRect"
        value: Qt.rect(bar.x, bar.y, bar.width, bar.height)
        when: blur.status === Loader.Ready
    }
    Rectangle {
        anchors.fill: parent
        color: Theme.navBar
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.hairline
    }

    Row {
        anchors.fill: parent
        anchors.topMargin: 1
        Repeater {
            model: bar.items
            T.AbstractButton {
                id: entry
                required property var modelData
                required property int index
                readonly property bool selected: index === bar.selectedIndex
                objectName: "barNav" + index
                width: bar.width / Math.max(1, bar.items.length)
                height: parent.height
                text: modelData.label
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.selected: selected
                onClicked: bar.select(index)
                Keys.onReturnPressed: entry.clicked()
                Keys.onEnterPressed: entry.clicked()

                background: Rectangle {
                    color: entry.down ? Theme.press : "transparent"
                    border.width: entry.visualFocus ? Theme.focusBorder : 0
                    border.color: Theme.focusBorderColor
                    radius: 12
                }
                contentItem: Column {
                    spacing: 3
                    topPadding: 8
                    Rectangle {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 56
                        height: 30
                        radius: 15
                        color: entry.selected ? Theme.alpha(Theme.brand, 0.18) : "transparent"
                        Behavior on color { ColorAnimation { duration: 180 } }
                        Icon {
                            anchors.centerIn: parent
                            glyph: entry.modelData.glyph
                            size: 22
                            color: entry.selected ? Theme.brandHighlight : Theme.muted
                            Behavior on color { ColorAnimation { duration: 180 } }
                        }
                    }
                    Text {
                        width: entry.width
                        horizontalAlignment: Text.AlignHCenter
                        text: entry.text
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: entry.selected ? Theme.text : Theme.dim
                        font.pixelSize: 11
                        font.weight: entry.selected ? Font.Bold : Font.Medium
                        Behavior on color { ColorAnimation { duration: 180 } }
                    }
                }
            }
        }
    }
}
