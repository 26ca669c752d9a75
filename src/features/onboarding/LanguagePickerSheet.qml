import QtQuick
import QtQuick.Templates as T
import Orvane.State
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// First-run language picker: the native name of each language, the current one tinted and checked.
// Choosing one switches the whole interface at once and closes the sheet.
BottomSheet {
    id: sheet
    objectName: "languagePicker"
    title: L10n.tr("select_language") + L10n.rebind
    topRadius: 20
    showHandle: false

    onOpened: {
        const current = rows.itemAt(currentIndex())
        if (current)
            current.forceActiveFocus(Qt.TabFocusReason)
    }

    function currentIndex() {
        const languages = L10n.languages
        for (let i = 0; i < languages.length; ++i) {
            if (languages[i].code === L10n.language)
                return i
        }
        return 0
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
            implicitHeight: 52
            leftPadding: 16
            rightPadding: 16
            hoverEnabled: true
            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData.nativeName
            Accessible.checkable: true
            Accessible.checked: current
            onClicked: {
                AppState.requestSetLocale(modelData.code)
                sheet.close()
            }

            contentItem: Item {
                Text {
                    objectName: "rowName"
                    anchors.left: parent.left
                    anchors.right: check.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.nativeName
                    color: Theme.text
                    font.pixelSize: 15
                    font.weight: row.current ? Font.Bold : Font.Medium
                    elide: Text.ElideRight
                    horizontalAlignment: Text.AlignLeft // mirrored under right-to-left
                }
                Icon {
                    id: check
                    objectName: "rowCheck"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    visible: row.current
                    glyph: Icons.check
                    size: 20
                    color: Theme.brandHighlight
                }
            }
            background: Rectangle {
                radius: 12
                color: row.current ? Theme.alpha(Theme.brand, 0.16)
                     : row.down ? Theme.press : row.hovered ? Theme.hover : "transparent"
                border.width: row.visualFocus ? Theme.focusBorder : 0
                border.color: Theme.focusBorderColor
            }
        }
    }
}
