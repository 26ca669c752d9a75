import QtQuick

// Placeholder until the screen lands.
Item {
    property bool readOnly: false
}
