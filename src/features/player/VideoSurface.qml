import QtQuick
import Orvane.Player

// The engine's picture on black, filling the parent. OpenGL scene graphs get the render-thread path;
// every other backend (software, offscreen) gets libmpv's software renderer.
Rectangle {
    id: surface

    property QtObject engine: null
    property int aspectMode: 0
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
    readonly property bool openGl: GraphicsInfo.api === GraphicsInfo.OpenGL
                                   || GraphicsInfo.api === GraphicsInfo.OpenGLRhi

    anchors.fill: parent
    color: "black"

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: surface.openGl ? glVideo : softwareVideo
    }

    Component {
        id: glVideo
        MpvOpenGlVideoItem {
            engine: surface.engine
            aspectMode: surface.aspectMode
        }
    }

    Component {
        id: softwareVideo
        MpvSoftwareVideoItem {
            engine: surface.engine
            aspectMode: surface.aspectMode
        }
    }
}
