import QtQuick
import Orvane.Theme
import Orvane.State
import Orvane.Browse

PosterGridScreen {
    controller: SeriesGridController {}
    titleKey: "series_ready_title"
    fallbackIcon: Icons.videoCollection
    totalCount: AppState.seriesCount
}
