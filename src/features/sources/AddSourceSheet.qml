import QtQuick
import Orvane.Theme
import Orvane.Widgets
import Orvane.L10n

// The choice between an Xtream account and an M3U playlist. Dismissing it does nothing.
BottomSheet {
    id: sheet
    title: L10n.tr("choose_source_type") + L10n.rebind
    Text {
        horizontalAlignment: Text.AlignLeft
        text: L10n.tr("choose_source_subtitle") + L10n.rebind
        color: Theme.muted
        font.pixelSize: Theme.secondarySize
        width: parent.width
        wrapMode: Text.Wrap
        bottomPadding: 8
    }

    SourceOptionRow {
        id: xtreamRow
        objectName: "xtreamOption"
        width: parent.width
        emphasised: true
        badge: "API"
        glyph: Icons.dns
        title: L10n.tr("source_xtream_title") + L10n.rebind
        description: L10n.tr("source_xtream_desc") + L10n.rebind
        onTapped: sheet.choose("Sources/AddXtreamScreen")
    }

    SourceOptionRow {
        objectName: "m3uOption"
        width: parent.width
        badge: "M3U"
        glyph: Icons.playlistPlay
        title: L10n.tr("source_m3u_title") + L10n.rebind
        description: L10n.tr("source_m3u_desc") + L10n.rebind
        onTapped: sheet.choose("Sources/AddM3uScreen")
    }

    onOpened: xtreamRow.forceActiveFocus(Qt.TabFocusReason)

    // The page opens once the sheet is gone, so that the sheet hands focus back before the page takes it.
    property string chosenPage: ""
    function choose(page) {
        chosenPage = page
        close()
    }
    onClosed: {
        const page = chosenPage
        chosenPage = ""
        if (page !== "")
            Navigator.open(page)
    }
}
