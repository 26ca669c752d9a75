import QtQuick
import Orvane.Parental

// Shows the PIN dialogs the parental gate asks for and hands their answers back. The root places one.
Item {
    id: host

    PinRequestListener {
        id: listener
        onRequested: (mode, ticket) => {
            const dialog = pinDialog.createObject(host, { mode: mode, ticket: ticket })
            if (dialog)
                dialog.open()
            else
                listener.answer(ticket, false, "")
        }
    }

    Component {
        id: pinDialog
        PinDialog {
            id: shown
            property int ticket: 0
            objectName: "pinDialog"
            onDone: (accepted, pin) => {
                listener.answer(shown.ticket, accepted, pin)
                shown.destroy()
            }
        }
    }
}
