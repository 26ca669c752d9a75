import QtQuick
import QtTest
import Orvane.App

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
        compare(s.color, Qt.color("#08090D"))
        const logo = findChild(s, "splashLogo")
        verify(logo)
        compare(logo.size, 54)
        fuzzyCompare(logo.x + logo.width / 2, 400, 1)
        fuzzyCompare(logo.y + logo.height / 2, 300, 1)
        const wordmark = findChild(logo, "wordmark")
        compare(wordmark.text, "Orvane Player")
        fuzzyCompare(wordmark.font.pixelSize, 25, 0.5)
    }
}
