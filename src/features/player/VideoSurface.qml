import QtQuick
import Orvane.Player

// The engine's picture on black, filling the parent. OpenGL scene graphs get the render-thread path;
// every other backend (software, offscreen) gets libmpv's software renderer, and so does an OpenGL
// scene graph whose context libmpv refuses.
Rectangle {
    id: surface

    property QtObject engine: null
    property int aspectMode: 0
    // libmpv refused the OpenGL render context: the software renderer draws instead.
    property bool softwareFallback: false
    // Frames drawn so far (tests and benchmarks).
    readonly property int framesRendered: {
        const gl = loader.item as MpvOpenGlVideoItem
        if (gl)
            return gl.framesRendered
        const sw = loader.item as MpvSoftwareVideoItem
        return sw ? sw.framesRendered : 0
    }
    // The video can be shown: open the first file once this is true (see the items' `ready`).
    readonly property bool ready: {
        const gl = loader.item as MpvOpenGlVideoItem
        if (gl)
            return gl.ready
        const sw = loader.item as MpvSoftwareVideoItem
        return sw ? sw.ready : false
    }
    // No renderer takes this engine: no picture will ever come.
    readonly property bool failed: {
        const sw = loader.item as MpvSoftwareVideoItem
        return sw ? sw.refused : false
    }
    readonly property bool openGl: GraphicsInfo.api === GraphicsInfo.OpenGL
                                   || GraphicsInfo.api === GraphicsInfo.OpenGLRhi

    anchors.fill: parent
    color: "black"

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: surface.openGl && !surface.softwareFallback ? glVideo : softwareVideo
    }

    Component {
        id: glVideo
        MpvOpenGlVideoItem {
            engine: surface.engine
            aspectMode: surface.aspectMode
            // Not from inside the item's own signal: the switch destroys it.
            onRefusedChanged: {
                if (refused)
                    fallbackHop.start()
            }
        }
    }

    Timer {
        id: fallbackHop
        interval: 0
        onTriggered: surface.softwareFallback = true
    }

    Component {
        id: softwareVideo
        MpvSoftwareVideoItem {
            engine: surface.engine
            aspectMode: surface.aspectMode
        }
    }
}
