import QtQuick
import QtQuick.Templates as T
import Orvane.State
import Orvane.Theme
import Orvane.L10n
import Orvane.Widgets

// Player preferences, stored as soon as they change: resume where playback stopped, and the aspect mode
// new playback starts with. Stays open while the user changes them.
BottomSheet {
    id: sheet
    objectName: "playerPrefsSheet"
    title: L10n.tr("settings_player") + L10n.rebind

    onOpened: resumeSwitch.forceActiveFocus(Qt.TabFocusReason)

    T.Switch {
        id: resumeSwitch
        objectName: "resumeSwitch"
        width: parent ? parent.width : 0
        implicitHeight: 52
        leftPadding: 4
        rightPadding: 4
        checked: AppState.autoResume
        hoverEnabled: true
        Accessible.role: Accessible.CheckBox
        Accessible.name: L10n.tr("resume_watching") + L10n.rebind
        Accessible.checkable: true
        Accessible.checked: checked
        onToggled: {
            AppState.requestSetAutoResume(checked)
            // The state answers at once; keep following it rather than the toggled value.
            checked = Qt.binding(() => AppState.autoResume)
        }

        indicator: Rectangle {
            x: resumeSwitch.mirrored ? resumeSwitch.leftPadding
                                     : resumeSwitch.width - width - resumeSwitch.rightPadding
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 28
            radius: 14
            color: resumeSwitch.checked ? Theme.brand : Theme.raised
            border.width: resumeSwitch.visualFocus ? Theme.focusBorder : 1
            border.color: resumeSwitch.visualFocus ? Theme.focusBorderColor : Theme.hairline
            Behavior on color { ColorAnimation { duration: Theme.componentMs } }
            Rectangle {
                width: 22
                height: 22
                radius: 11
                anchors.verticalCenter: parent.verticalCenter
                x: resumeSwitch.checked !== resumeSwitch.mirrored ? parent.width - width - 3 : 3
                color: Theme.white
                Behavior on x { NumberAnimation { duration: Theme.componentMs } }
            }
        }
        contentItem: Text {
            leftPadding: resumeSwitch.mirrored ? resumeSwitch.indicator.width + 12 : 0
            rightPadding: resumeSwitch.mirrored ? 0 : resumeSwitch.indicator.width + 12
            text: L10n.tr("resume_watching") + L10n.rebind
            color: Theme.text
            font.pixelSize: Theme.bodySize
            font.weight: Font.DemiBold
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            horizontalAlignment: Text.AlignLeft // mirrored under right-to-left
        }
        background: Rectangle {
            radius: 12
            color: resumeSwitch.hovered ? Theme.hover : "transparent"
        }
    }

    Text {
        width: parent ? parent.width : 0
        topPadding: 6
        text: L10n.tr("aspect_ratio") + L10n.rebind
        color: Theme.muted
        font.pixelSize: 13
        font.weight: Font.DemiBold
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignLeft // mirrored under right-to-left
    }

    Flow {
        width: parent ? parent.width : 0
        spacing: 8

        Repeater {
            model: [
                { value: "fit", key: "aspect_fit" },
                { value: "fill", key: "aspect_fill" },
                { value: "16:9", key: "" },
                { value: "4:3", key: "" }
            ]

            ChoiceChip {
                required property var modelData
                objectName: "aspect_" + modelData.value
                text: modelData.key !== "" ? L10n.tr(modelData.key) + L10n.rebind : modelData.value
                selected: AppState.defaultAspect === modelData.value
                onClicked: AppState.requestSetDefaultAspect(modelData.value)
            }
        }
    }
}
