import QtQuick
import Orvane.Theme
import Orvane.L10n

// Category column of the browsing sections: "All", "Favorites", then the categories. One focus stop:
// Up/Down move the current entry, Enter/Select activate it. `needsUnlock` is true for a locked category
// while the parental session is locked; the screen asks for the PIN then.
Rectangle {
    id: column
    property var categories: []          // [{id, name}] in database order
    property var counts: ({})            // category id -> count
    property int totalCount: 0
    property string selectedId: allId
    property var lockedIds: []
    property bool parentalUnlocked: false
    readonly property string allId: "__all__"
    readonly property string favoritesId: "__fav__"
    readonly property alias list: list
    signal categoryTapped(string id, bool needsUnlock)

    readonly property var entries: {
        const rows = [
            { id: allId, label: (L10n.tr("all_categories") + L10n.rebind), glyph: Icons.gridView, count: totalCount,
              locked: false },
            { id: favoritesId, label: (L10n.tr("favorites") + L10n.rebind), glyph: Icons.favoriteBorder, count: -1,
              locked: false }
        ]
        // Each read of a var property converts the whole map or list again: read them once, not per row.
        const countOf = counts || {}
        const locked = new Set(lockedIds || [])
        for (const c of categories || []) {
            const n = countOf[c.id]
            rows.push({ id: c.id, label: c.name, glyph: "", count: n === undefined ? -1 : n,
                        locked: locked.has(c.id) })
        }
        return rows
    }

    function activate(index) {
        const entry = entries[index]
        if (!entry)
            return
        list.currentIndex = index
        categoryTapped(entry.id, entry.locked && !parentalUnlocked)
    }

    color: Theme.panel
    implicitWidth: 240

    ListView {
        id: list
        objectName: "categoryList"
        anchors.fill: parent
        anchors.margins: 8
        clip: true
        spacing: 4
        model: column.entries
        activeFocusOnTab: true
        keyNavigationEnabled: true
        boundsBehavior: Flickable.StopAtBounds
        footer: Item { width: 1; height: 100 }
        Accessible.role: Accessible.List
        Accessible.name: (L10n.tr("categories") + L10n.rebind)

        delegate: FocusableCategoryTile {
            required property var modelData
            required property int index
            width: ListView.view.width
            label: modelData.label
            glyph: modelData.glyph
            count: modelData.count
            locked: modelData.locked
            showClosedLock: modelData.locked && !column.parentalUnlocked
            selected: modelData.id === column.selectedId
            focused: ListView.view.activeFocus && ListView.isCurrentItem
            onTapped: column.activate(index)
        }

        Keys.onReturnPressed: column.activate(currentIndex)
        Keys.onEnterPressed: column.activate(currentIndex)
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_Select) {
                column.activate(currentIndex)
                event.accepted = true
            }
        }
    }

    // The current entry follows the selection when it changes from outside.
    onSelectedIdChanged: syncCurrent()
    onEntriesChanged: syncCurrent()
    function syncCurrent() {
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i].id === selectedId) {
                list.currentIndex = i
                return
            }
        }
    }
}
