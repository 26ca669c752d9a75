import QtQuick
import Orvane.Theme
import Orvane.State
import Orvane.Browse

PosterGridScreen {
    controller: MovieGridController {}
    titleKey: "movies_ready_title"
    fallbackIcon: Icons.movie
    totalCount: AppState.movieCount
}
