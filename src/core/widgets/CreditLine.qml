import QtQuick
import Orvane.Theme

// A label in small capitals above its value (director, cast).
Column {
    id: line
    property string label: ""
    property string value: ""
    spacing: 4
    Text {
        width: line.width
        text: line.label.toUpperCase()
        color: Theme.dim
        font.pixelSize: 11
        font.weight: Font.Bold
        font.letterSpacing: Theme.tracking(text, 1.2)
        elide: Text.ElideRight
    }
    Text {
        width: line.width
        text: line.value
        // Catalogue text: never read as markup.
        textFormat: Text.PlainText
        color: Theme.muted
        font.pixelSize: Theme.secondarySize
        wrapMode: Text.Wrap
    }
}
