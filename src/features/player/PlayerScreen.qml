import QtQuick

// The full-screen player page.
Item {
    id: page
}
