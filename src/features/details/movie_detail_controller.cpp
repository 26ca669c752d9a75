/*
 * Fills the movie page from two things: the row's VodItem and, for Xtream sources, a VodDetail
 * fetched from the panel. Every text the page shows is derived from both and clamped to the base's
 * limits. load() copies the account and the movie into locals and moves them into the fetch, then
 * drops the result if the controller was destroyed during the await. play() builds a
 * PlaybackRequest and hands it, with this controller and the state, to the launcher.
 */
#include "movie_detail_controller.h"

#include "detached_task.h"
#include "playback_launcher.h"
#include "xtream_api_service.h"

namespace orvane {

MovieDetailController::MovieDetailController(QObject *parent) : DetailController(CatalogKind::movie, parent)
{
}

QString MovieDetailController::headerUrl() const
{
    // A backdrop of only whitespace counts as none, so the header falls back to the poster.
    const QString backdrop = m_detail.backdropUrl.value_or(QString()).trimmed();
    return backdrop.isEmpty() ? posterUrl() : backdrop;
}

QStringList MovieDetailController::metaPills() const
{
    QStringList pills;
    // The pills come in this order: rating, release date, duration, genre, then the container
    // extension in upper case ("mkv" gives "MKV"). Unset values give no pill; a stored empty value
    // still gives one.
    if (auto rating = ratingPill(m_movie.rating))
        pills.append(*rating);
    for (const OptText *value : {&m_detail.releaseDate, &m_detail.duration, &m_detail.genre})
        if (*value)
            pills.append(clamp(**value, kLineLimit));
    if (m_movie.containerExtension)
        pills.append(clamp(m_movie.containerExtension->toUpper(), kLineLimit));
    return pills;
}

QString MovieDetailController::plot() const
{
    return clamp(m_detail.plot.value_or(QString()), kPlotLimit);
}

QString MovieDetailController::director() const
{
    return clamp(m_detail.director.value_or(QString()), kCreditLimit);
}

QString MovieDetailController::cast() const
{
    return clamp(m_detail.cast.value_or(QString()), kCreditLimit);
}

PlaybackRequest MovieDetailController::playRequest() const
{
    PlaybackRequest r;
    r.sourceId = m_movie.sourceId;
    r.kind = CatalogKind::movie;
    r.itemId = m_movie.streamId;
    r.title = m_movie.name;
    r.streamUrl = m_movie.streamUrl;
    // While loading, m_detail is still default-constructed, so no genre is read from it.
    r.subtitle = loading() ? QString() : m_detail.genre.value_or(QString());
    r.posterUrl = posterUrl();
    return r;
}

void MovieDetailController::play()
{
    detach(PlaybackLauncher::open(this, playRequest(), state()));
}

QCoro::Task<void> MovieDetailController::load()
{
    QPointer<MovieDetailController> self(this);
    const std::optional<MediaSource> found = source();
    // A missing source or any other source type skips the fetch; finishLoading still runs, so the
    // page leaves its loading state with the row alone.
    if (found && found->type == SourceType::xtream) {
        MediaSource account = *found;
        VodItem movie = m_movie;
        VodDetail detail = co_await XtreamApiService::fetchVodDetail(std::move(account), std::move(movie));
        // The controller may be destroyed during the await; self is then null and nothing of it is
        // touched, not even finishLoading.
        if (!self)
            co_return;
        m_detail = std::move(detail);
    }
    finishLoading();
}

} // namespace orvane
