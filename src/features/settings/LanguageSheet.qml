import QtQuick
import QtQuick.Templates as T
import Orvane.State
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// Language choice from Settings: native and English name per row, the current one tinted and checked.
// Choosing switches the interface at once and closes the sheet.
BottomSheet {
    id: sheet
    objectName: "languageSheet"
    title: L10n.tr("select_language") + L10n.rebind

    onOpened: {
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            if (row.current) {
                row.forceActiveFocus(Qt.TabFocusReason)
                return
            }
        }
    }

    Repeater {
        id: rows
        model: L10n.languages

        T.AbstractButton {
            id: row
            required property var modelData
            readonly property bool current: modelData.code === L10n.language

            objectName: "language_" + modelData.code
            width: parent ? parent.width : 0
            implicitHeight: names.implicitHeight + 24
            leftPadding: 16
            rightPadding: 16
            hoverEnabled: true
            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData.nativeName + ", " + modelData.englishName
            Accessible.checkable: true
            Accessible.checked: current
            onClicked: {
                AppState.requestSetLocale(modelData.code)
                sheet.close()
            }

            contentItem: Item {
                Column {
                    id: names
                    anchors.left: parent.left
                    anchors.right: check.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        width: parent.width
                        text: row.modelData.nativeName
                        color: Theme.text
                        font.pixelSize: 15
                        font.weight: row.current ? Font.Bold : Font.Medium
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft // mirrored under right-to-left
                    }
                    Text {
                        width: parent.width
                        text: row.modelData.englishName
                        color: Theme.dim
                        font.pixelSize: 12
                        elide: Text.ElideRight
                        horizontalAlignment: Text.AlignLeft // mirrored under right-to-left
                    }
                }
                Icon {
                    id: check
                    objectName: "rowCheck"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.current
                    glyph: Icons.checkCircle
                    size: 22
                    color: Theme.brand
                }
            }
            background: Rectangle {
                radius: 12
                color: row.current ? Theme.alpha(Theme.brand, 0.14)
                     : row.down ? Theme.press : row.hovered ? Theme.hover : "transparent"
                border.width: row.visualFocus ? Theme.focusBorder : 0
                border.color: Theme.focusBorderColor
            }
        }
    }
}
