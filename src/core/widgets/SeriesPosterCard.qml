import QtQuick
import Orvane.Theme

// Poster card of a series: a series map {name, posterUrl, rating}; a missing rating shows no badge.
CleanPosterCard {
    property var series: ({})
    title: series && series.name ? series.name : ""
    imageUrl: series && series.posterUrl ? series.posterUrl : ""
    badge: series ? series.rating : undefined
    fallbackIcon: Icons.videoCollection
}
