import QtQuick

// Placeholder until the screen lands.
Item {
}
