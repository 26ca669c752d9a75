import QtQuick
import QtQuick.Templates as T
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// The three sort orders under the sort button, the current one marked. Up/Down move, Enter chooses,
// Escape closes.
T.Popup {
    id: menu
    property string current: "newest"
    signal chosen(string key)

    readonly property var orders: [
        { key: "newest", text: "sort_newest" },
        { key: "rating", text: "sort_rating" },
        { key: "az", text: "sort_az" }
    ]
    // Focus starts on the current order (read by the focus navigator).
    readonly property Item initialFocusItem: options.itemAt(Math.max(0, indexOf(current)))

    function indexOf(key) {
        for (let i = 0; i < orders.length; ++i) {
            if (orders[i].key === key)
                return i
        }
        return -1
    }
    function focusOption(index) {
        const option = options.itemAt(Math.max(0, Math.min(orders.length - 1, index)))
        if (option)
            option.forceActiveFocus(Qt.TabFocusReason)
    }

    focus: true
    margins: 8
    padding: 6
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    implicitWidth: Math.max(200, column.implicitWidth + leftPadding + rightPadding)
    implicitHeight: column.implicitHeight + topPadding + bottomPadding
    onOpened: focusOption(indexOf(current))

    background: Rectangle {
        radius: Theme.cardRadius
        color: Theme.raised
        border.width: 1
        border.color: Theme.strongHairline
    }

    contentItem: Column {
        id: column
        LayoutMirroring.enabled: L10n.isRightToLeft
        LayoutMirroring.childrenInherit: true
        spacing: 2

        Repeater {
            id: options
            model: menu.orders
            delegate: T.Button {
                id: option
                required property var modelData
                required property int index
                readonly property bool isCurrent: modelData.key === menu.current
                objectName: "sortOption_" + modelData.key
                width: column.width
                implicitWidth: 200
                implicitHeight: 44
                leftPadding: 12
                rightPadding: 12
                text: (L10n.tr(modelData.text) + L10n.rebind)
                Accessible.role: Accessible.RadioButton
                Accessible.name: text
                Accessible.checked: isCurrent
                onClicked: {
                    menu.close()
                    menu.chosen(modelData.key)
                }
                Keys.onUpPressed: menu.focusOption(index - 1)
                Keys.onDownPressed: menu.focusOption(index + 1)
                Keys.onReturnPressed: option.clicked()
                Keys.onEnterPressed: option.clicked()

                background: Rectangle {
                    radius: Theme.buttonRadius
                    color: option.visualFocus ? Theme.alpha(Theme.brand, 0.24)
                         : option.down ? Theme.press
                         : option.hovered ? Theme.hover : "transparent"
                    border.width: option.visualFocus ? Theme.focusBorder : 0
                    border.color: Theme.brandHighlight
                }
                contentItem: Row {
                    spacing: 10
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        glyph: Icons.check
                        size: 18
                        color: Theme.brandHighlight
                        opacity: option.isCurrent ? 1 : 0
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: option.text
                        textFormat: Text.PlainText
                        color: option.isCurrent ? Theme.brandHighlight : Theme.text
                        font.pixelSize: Theme.bodySize
                        font.weight: option.isCurrent ? Font.Bold : Font.Normal
                    }
                }
            }
        }
    }
}
