import QtQuick
import QtQuick.Window
import QtTest
import Orvane.App
import Orvane.L10n

TestCase {
    name: "SplashScreen"
    when: windowShown
    width: 800
    height: 600

    Component {
        id: splash
        SplashScreen { width: 800; height: 600 }
    }

    function test_logoCentredWithWordmark() {
        const s = createTemporaryObject(splash, this)
        verify(s)
        compare(s.color, Qt.color("#08090D")) // the background colour
        const logo = findChild(s, "splashLogo")
        verify(logo)
        compare(logo.size, 54)
        fuzzyCompare(logo.x + logo.width / 2, 400, 1)
        fuzzyCompare(logo.y + logo.height / 2, 300, 1)
        const wordmark = findChild(logo, "wordmark")
        compare(wordmark.text, "Orvane Player")
        fuzzyCompare(wordmark.font.pixelSize, 25, 0.5)
    }

    // In a window of its own, so that visibility is the effective one.
    Component {
        id: splashWindow
        Window {
            property alias splash: shown
            width: 800
            height: 600
            visible: true
            SplashScreen { id: shown; anchors.fill: parent }
        }
    }

    function cleanup() {
        L10n.language = "en"
    }

    function test_startupErrorShownInTheInterfaceLanguage() {
        const s = createTemporaryObject(splashWindow, this).splash
        const box = findChild(s, "startupError")
        verify(!box.visible)

        s.errorText = "Catalogue database: open failed: file is not a database (26)"
        verify(box.visible)
        const title = findChild(s, "startupErrorTitle")
        compare(title.text, "Orvane Player could not start. Please report this message:")
        compare(findChild(s, "startupErrorDetail").text, s.errorText)
        verify(box.y >= findChild(s, "splashLogo").y + findChild(s, "splashLogo").height)

        L10n.language = "de"
        compare(title.text, "Orvane Player konnte nicht gestartet werden. Bitte melde diese Meldung:")
        L10n.language = "ar"
        compare(title.text, "تعذّر تشغيل Orvane Player. يُرجى الإبلاغ عن هذه الرسالة:")
    }
}
