import QtQuick
import Orvane.Theme
import Orvane.Browse

PosterGridScreen {
    controller: MovieGridController {}
    titleKey: "movies_ready_title"
    fallbackIcon: Icons.movie
}
