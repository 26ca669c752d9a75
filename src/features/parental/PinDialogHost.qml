import QtQuick

// Placeholder until the PIN dialog lands: the root places one host; it shows the PIN dialogs asked for.
Item {
}
