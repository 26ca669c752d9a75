/*
 * Drives the series page. load() fills a SeriesDetail whose seasons map season numbers to episode
 * lists. The first season is then selected, and its episodes become EpisodeRows in the list model
 * that QML reads. Seasons come from the Xtream panel for Xtream sources and otherwise from the
 * database's stored episodes for the row's source; any failure leaves an empty detail. Selecting
 * another season rebuilds the rows. Playing an episode sends the launcher a request that carries
 * the whole selected season.
 */
#include "series_detail_controller.h"

#include "app_database.h"
#include "detached_task.h"
#include "playback_launcher.h"
#include "xtream_api_service.h"

#include <QCoro/QCoroFuture>

namespace orvane {

QHash<int, QByteArray> EpisodeRoles::names()
{
    // Maps each role to the property name that QML delegates use; data() answers the same roles
    // and returns an empty QVariant for any other.
    return {{EpisodeNum, "episodeNum"},
            {Title, "title"},
            {Duration, "duration"},
            {ThumbnailUrl, "thumbnailUrl"},
            {FallbackTitle, "fallbackTitle"}};
}

QVariant EpisodeRoles::data(const EpisodeRow &row, int role)
{
    switch (role) {
    case EpisodeNum:
        return row.episodeNum;
    case Title:
        return row.title;
    case Duration:
        return row.duration;
    case ThumbnailUrl:
        return row.thumbnailUrl;
    case FallbackTitle:
        return row.fallbackTitle;
    default:
        return {};
    }
}

SeriesDetailController::SeriesDetailController(QObject *parent)
    : DetailController(CatalogKind::series, parent), m_episodes(this)
{
}

QString SeriesDetailController::headerUrl() const
{
    const QString backdrop = m_series.backdropUrl.value_or(QString()).trimmed();
    return backdrop.isEmpty() ? posterUrl() : backdrop;
}

QStringList SeriesDetailController::metaPills() const
{
    QStringList pills;
    if (auto rating = ratingPill(m_series.rating))
        pills.append(*rating);
    // Rating, release date and genre, in that order; unset values give no pill.
    for (const OptText *value : {&m_series.releaseDate, &m_series.genre})
        if (*value)
            pills.append(clamp(**value, kLineLimit));
    return pills;
}

QString SeriesDetailController::plot() const
{
    return clamp(m_series.plot.value_or(QString()), kPlotLimit);
}

QVariantList SeriesDetailController::seasonsForQml() const
{
    QVariantList seasons;
    // seasons is iterated in ascending key order, so the list is sorted by season number, for
    // example 0, 1, 3.
    for (auto it = m_detail.seasons.cbegin(); it != m_detail.seasons.cend(); ++it)
        seasons.append(it.key());
    return seasons;
}

int SeriesDetailController::selectedSeasonIndex() const
{
    // keys() has the same ascending order as seasonsForQml, so this is the position in that list;
    // a selected number absent from the map gives -1 from indexOf.
    return m_selectedSeason ? int(m_detail.seasons.keys().indexOf(*m_selectedSeason)) : -1;
}

QList<EpisodeItem> SeriesDetailController::selectedEpisodes() const
{
    // value() of a number that has no entry gives an empty list.
    return m_selectedSeason ? m_detail.seasons.value(*m_selectedSeason) : QList<EpisodeItem>();
}

void SeriesDetailController::selectSeason(qint64 season)
{
    // Selecting the same season again skips rebuilding the model and the signal.
    if (m_selectedSeason == season)
        return;
    m_selectedSeason = season;
    fillEpisodes();
    emit selectionChanged();
}

std::optional<PlaybackRequest> SeriesDetailController::episodeRequest(int index) const
{
    // The request carries the whole selected season so the player can step between episodes; an
    // index outside it gives nullopt, e.g. index 5 of a five-episode season.
    PlaybackRequest season;
    season.sourceId = m_series.sourceId;
    season.kind = CatalogKind::series;
    season.title = m_series.name;
    season.seriesId = m_series.seriesId;
    season.episodes = selectedEpisodes();
    if (index < 0 || index >= season.episodes.size())
        return std::nullopt;
    return PlaybackRequest::forEpisode(season, index, posterUrl());
}

void SeriesDetailController::playEpisode(int index)
{
    if (auto request = episodeRequest(index))
        detach(PlaybackLauncher::open(this, std::move(*request), state()));
}

void SeriesDetailController::fillEpisodes()
{
    QList<EpisodeRow> rows;
    const QList<EpisodeItem> episodes = selectedEpisodes();
    rows.reserve(episodes.size());
    for (const EpisodeItem &e : episodes) {
        EpisodeRow row;
        row.episodeNum = e.episodeNum;
        row.title = clamp(e.title, kLineLimit);
        row.duration = clamp(e.duration.value_or(QString()), kLineLimit);
        const QString thumbnail = e.thumbnailUrl.value_or(QString()).trimmed();
        // An empty or blank episode thumbnail falls back to the series poster.
        row.thumbnailUrl = thumbnail.isEmpty() ? posterUrl() : thumbnail;
        // Episode 7 gives "E7".
        row.fallbackTitle = u'E' + QString::number(e.episodeNum);
        rows.append(row);
    }
    // The whole row list is swapped at once, so no row of the previously selected season remains.
    m_episodes.replace(std::move(rows));
}

QCoro::Task<void> SeriesDetailController::load()
{
    QPointer<SeriesDetailController> self(this);
    const std::optional<MediaSource> found = source();
    AppState *appState = state();
    SeriesDetail detail;
    try {
        if (found && found->type == SourceType::xtream) {
            MediaSource account = *found;
            SeriesItem series = m_series;
            detail = co_await XtreamApiService::fetchSeriesDetail(std::move(account), std::move(series));
        } else if (found && appState) {
            const QString sourceId = found->id;
            const QString seriesId = m_series.seriesId;
            QFuture<QMap<qint64, QList<EpisodeItem>>> stored =
                appState->database().getM3uEpisodes(sourceId, seriesId);
            detail.seasons = co_await std::move(stored);
        }
    } catch (...) {
        // Not reported: the page shows that there are no episodes.
        detail = {};
    }
    // If the page was closed during an await, nothing is written to the destroyed controller.
    if (!self)
        co_return;
    m_detail = std::move(detail);
    // The lowest season number is selected. With no seasons the selection is left as it was;
    // selectedEpisodes then finds no list and the rows come out empty.
    if (!m_detail.seasons.isEmpty())
        m_selectedSeason = m_detail.seasons.firstKey();
    fillEpisodes();
    // Emitted here because m_selectedSeason was set directly, not through selectSeason.
    emit selectionChanged();
    // Last, so that noEpisodes, which needs loading to be false, reads the final detail when
    // detailChanged fires.
    finishLoading();
}

} // namespace orvane
