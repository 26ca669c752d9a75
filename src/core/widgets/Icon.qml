import QtQuick
import Orvane.Theme

// One glyph of the icon font.
Text {
    property string glyph: ""
    property real size: 21

    text: glyph
    font.family: Theme.iconFamily
    font.pixelSize: size
    color: Theme.text
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
