import QtQuick
import Orvane.Theme
import Orvane.Browse

PosterGridScreen {
    controller: SeriesGridController {}
    titleKey: "series_ready_title"
    fallbackIcon: Icons.videoCollection
}
