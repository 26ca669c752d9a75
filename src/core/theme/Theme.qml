pragma Singleton
import QtQuick

// Palette, metrics and type scale of the dark theme. Every colour, size and font in QML comes from here.
QtObject {
    id: theme

    // Palette
    readonly property color brand: "#E53955"
    readonly property color brandHighlight: "#FF5C77"
    readonly property color background: "#08090D"
    readonly property color panel: "#0E1118"
    readonly property color surface: "#131722"
    readonly property color raised: "#1B2030"
    readonly property color text: "#F5F7FA"
    readonly property color muted: "#9AA3B5"
    readonly property color dim: "#636D82"
    readonly property color error: "#FF4757"
    readonly property color positive: "#2ED573"
    readonly property color secondary: "#4F8BFF"
    readonly property color white: "#FFFFFF"
    readonly property color hairline: Qt.rgba(1, 1, 1, 24 / 255)
    readonly property color strongHairline: Qt.rgba(1, 1, 1, 48 / 255)
    readonly property color faint: Qt.rgba(1, 1, 1, 0.09)
    readonly property color hover: Qt.rgba(1, 1, 1, 0.05)
    readonly property color press: Qt.rgba(1, 1, 1, 0.04)
    readonly property color focusFill: alpha(brand, 0.26)
    readonly property color scrim: Qt.rgba(0, 0, 0, 0.55)
    readonly property color navBar: Qt.rgba(0x14 / 255, 0x18 / 255, 0x24 / 255, 184 / 255)
    // The dark diagonal gradient of cards and picture placeholders.
    readonly property color gradientStart: "#1A1F2C"
    readonly property color gradientEnd: "#0F121A"

    function alpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, a)
    }

    // Letter spacing for `text`: none for joined scripts (Arabic), whose letters spacing would tear apart.
    function tracking(text, spacing) {
        return /[\u0600-\u06FF\u0750-\u077F\u08A0-\u08FF\uFB50-\uFDFF\uFE70-\uFEFF]/.test(text) ? 0 : spacing
    }

    // Focus
    readonly property real focusBorder: 2.5
    readonly property color focusBorderColor: text

    // Shapes
    readonly property real buttonRadius: 14
    readonly property real filledButtonHeight: 52
    readonly property real outlinedButtonHeight: 50
    readonly property real cardRadius: 18
    readonly property real fieldRadius: 14
    readonly property real fieldPadding: 16
    readonly property real chipRadius: 10
    readonly property real sheetRadius: 24
    readonly property real snackRadius: 14

    // Widths
    readonly property real wideLayoutMin: 720
    readonly property real sidebarWidth: 236

    // Type scale: headlines 30 / 24 / 20 / 18, titles 15, body 15, secondary body 14, captions 12.
    readonly property real headline1: 30
    readonly property real headline2: 24
    readonly property real headline3: 20
    readonly property real headline4: 18
    readonly property real titleSize: 15
    readonly property real bodySize: 15
    readonly property real bodyLineHeight: 1.45
    readonly property real secondarySize: 14
    readonly property real captionSize: 12
    readonly property real appBarTitleSize: 20

    // Durations, ms
    readonly property int themeMs: 200
    readonly property int componentMs: 140
    readonly property int navMs: 150

    // Fonts
    readonly property string iconFamily: iconFont.name
    readonly property FontLoader iconFont: FontLoader {
        source: "qrc:/qt/qml/Orvane/Theme/fonts/MaterialIcons-Regular.ttf"
    }
}
