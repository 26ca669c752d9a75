/*
 * Maps the panel's list answers and detail answers into catalogue items. _buildBundle reads the
 * channel, movie and series lists in turn and frees each answer once it is read. It reads a kind's
 * category list only when that kind's stream list read as one array. Each list reader walks its
 * array through json::readArray, looks up a fixed set of member names per element and drops
 * elements without an id and a name. It also clears its output when the array as a whole fails.
 * The detail readers parse one document and take fields from its info or episodes member, using
 * the shared xtream reading rules.
 */
#include "xtream_api_service.h"
#include "xtream_json.h"
#include "xtream_reading.h"

#include "core/platform/app_error.h"

#include <QHash>
#include <QStringBuilder>

#include <algorithm>
#include <iterator>
#include <string_view>

namespace orvane {

using xtream::cleanRating;
using xtream::cleanStr;
using xtream::cleanUrl;
using xtream::integerOf;
using xtream::textOf;

namespace {

// Indexes the answers passed to _buildBundle.
enum Answer { LiveCategories, LiveStreams, VodCategories, VodStreams, SeriesCategories, SeriesList };

// The id and name every catalogue element needs; false when either is missing or empty.
bool readIdAndName(json::Value idValue, json::Value nameValue, QString *id, QString *name)
{
    // Both texts are trimmed, so an id of only spaces counts as empty; the outputs are written
    // only when both checks pass.
    xtream::OptText idText = textOf(idValue);
    if (!idText || idText->isEmpty())
        return false;
    xtream::OptText nameText = textOf(nameValue);
    if (!nameText || nameText->isEmpty())
        return false;
    *id = std::move(*idText);
    *name = std::move(*nameText);
    return true;
}

QString categoryOf(json::Value value)
{
    // An element without a category id, or with a null one, falls into category "0", while an
    // empty string stays empty.
    return textOf(value).value_or(QStringLiteral("0"));
}

// _safeDecodeList: a body that is not one well-formed array reads as an empty list.
QList<MediaCategory> readCategories(const QString &sourceId, CatalogKind kind, const std::optional<QByteArray> &body)
{
    QList<MediaCategory> categories;
    if (!body)
        return categories;
    // position counts every element, skipped ones included, so sortOrder keeps the element's place
    // in the array: a valid category that follows one non-object gets 1.
    qint64 position = 0;
    const bool ok = json::readArray(*body, [&](json::Value element) {
        const qint64 sortOrder = position++;
        if (!element.isObject())
            return;
        const QString id = textOf(element["category_id"]).value_or(QString());
        const QString name = textOf(element["category_name"]).value_or(QString());
        if (id.isEmpty() || name.isEmpty())
            return;
        categories.append(MediaCategory{sourceId, id, kind, name, sortOrder});
    });
    // A failed read also drops the categories gathered before the failure.
    if (!ok)
        categories.clear();
    return categories;
}

bool readChannels(const QString &sourceId, const QString &server, const QByteArray &body, QList<ChannelItem> &out)
{
    // The braces stay as literal text in the URL built here.
    const QString prefix = server % u"/live/{username}/{password}/";
    qint64 position = 0;
    const bool ok = json::readArray(body, [&](json::Value element) {
        // Incremented before any check, so a channel without a num member takes its 1-based place
        // in the array: the third element becomes channel 3.
        ++position;
        // m[i] is read as the member named keys[i], so this list and the indexes used below must
        // stay in step.
        static constexpr std::string_view keys[] = {"stream_id", "name", "category_id", "stream_icon",
                                                    "epg_channel_id", "num"};
        json::Value m[std::size(keys)];
        element.members(keys, m);
        ChannelItem channel;
        if (!readIdAndName(m[0], m[1], &channel.streamId, &channel.name))
            return;
        channel.sourceId = sourceId;
        channel.categoryId = categoryOf(m[2]);
        channel.logoUrl = cleanUrl(m[3]);
        channel.epgChannelId = cleanStr(m[4]);
        channel.channelNumber = integerOf(m[5]).value_or(position);
        channel.streamUrl = prefix % channel.streamId % u".ts";
        out.append(std::move(channel));
    }, nullptr, [&](std::size_t count) { out.reserve(qsizetype(count)); });
    // On failure the output is emptied and false is returned, which _buildBundle treats as having
    // no live section.
    if (!ok)
        out.clear();
    return ok;
}

bool readMovies(const QString &sourceId, const QString &server, const QByteArray &body, QList<VodItem> &out)
{
    const QString prefix = server % u"/movie/{username}/{password}/";
    const bool ok = json::readArray(body, [&](json::Value element) {
        static constexpr std::string_view keys[] = {"stream_id",   "name",   "category_id", "container_extension",
                                                    "stream_icon", "rating", "added"};
        json::Value m[std::size(keys)];
        element.members(keys, m);
        VodItem movie;
        if (!readIdAndName(m[0], m[1], &movie.streamId, &movie.name))
            return;
        movie.sourceId = sourceId;
        movie.categoryId = categoryOf(m[2]);
        // A missing or empty extension falls back to mp4, so the dereference when the URL is built
        // always has a value.
        movie.containerExtension = cleanStr(m[3]).value_or(QStringLiteral("mp4"));
        movie.posterUrl = cleanUrl(m[4]);
        movie.rating = cleanRating(m[5]);
        // An absent or non-integer added time reads as 0.
        movie.addedAt = integerOf(m[6]).value_or(0);
        movie.streamUrl = prefix % movie.streamId % u'.' % *movie.containerExtension;
        out.append(std::move(movie));
    }, nullptr, [&](std::size_t count) { out.reserve(qsizetype(count)); });
    if (!ok)
        out.clear();
    return ok;
}

bool readSeries(const QString &sourceId, const QByteArray &body, QList<SeriesItem> &out)
{
    const bool ok = json::readArray(body, [&](json::Value element) {
        // "releaseDate" is spelt in camel case by the API.
        static constexpr std::string_view keys[] = {"series_id", "name",  "category_id", "cover",
                                                    "backdrop_path", "rating", "last_modified", "plot",
                                                    "cast",      "genre", "releaseDate"};
        json::Value m[std::size(keys)];
        element.members(keys, m);
        SeriesItem series;
        if (!readIdAndName(m[0], m[1], &series.seriesId, &series.name))
            return;
        series.sourceId = sourceId;
        series.categoryId = categoryOf(m[2]);
        series.posterUrl = cleanUrl(m[3]);
        // backdrop_path may be an array, whose first URL is used, or a single string.
        series.backdropUrl = xtream::extractBackdrop(m[4]);
        series.rating = cleanRating(m[5]);
        series.lastModified = integerOf(m[6]).value_or(0);
        series.plot = cleanStr(m[7]);
        series.castInfo = cleanStr(m[8]);
        series.genre = cleanStr(m[9]);
        series.releaseDate = cleanStr(m[10]);
        out.append(std::move(series));
    }, nullptr, [&](std::size_t count) { out.reserve(qsizetype(count)); });
    if (!ok)
        out.clear();
    return ok;
}

QList<EpisodeItem> readSeason(json::Value list, qint64 season, const QString &server)
{
    QList<EpisodeItem> episodes;
    // A season value that is not an array yields no episodes, and store then leaves that season
    // out.
    if (!list.isArray())
        return episodes;
    qint64 position = 0;
    for (json::Value element = list.firstChild(); !element.isMissing(); element = element.nextSibling()) {
        // Counts every element, so an episode without episode_num takes its 1-based place in the
        // list.
        ++position;
        if (!element.isObject())
            continue;
        EpisodeItem episode;
        episode.id = textOf(element["id"]).value_or(QString());
        if (episode.id.isEmpty())
            continue;
        episode.season = season;
        episode.episodeNum = xtream::integerOf(element["episode_num"]).value_or(position);
        // A missing title becomes "Episode N" with the number worked out above, for example
        // "Episode 4".
        episode.title = cleanStr(element["title"]).value_or(u"Episode " % QString::number(episode.episodeNum));
        const QString extension = cleanStr(element["container_extension"]).value_or(QStringLiteral("mp4"));
        const json::Value info = element["info"]; // members of a non-object read as missing
        episode.thumbnailUrl = cleanUrl(info["movie_image"]);
        episode.duration = cleanStr(info["duration"]);
        episode.streamUrl = server % u"/series/{username}/{password}/" % episode.id % u'.' % extension;
        episodes.append(std::move(episode));
    }
    // The sort is stable, so episodes that share a number keep their order from the answer.
    std::stable_sort(episodes.begin(), episodes.end(),
                     [](const EpisodeItem &a, const EpisodeItem &b) { return a.episodeNum < b.episodeNum; });
    return episodes;
}

} // namespace

ParsedCatalogBundle XtreamApiService::_buildBundle(const QString &sourceId, const QString &server,
                                                   ListAnswers answers)
{
    ParsedCatalogBundle bundle;
    // Each stream answer is reset right after its read, so its bytes are released before the next
    // list is read. The && keeps a missing answer from being dereferenced and leaves its has flag
    // false.
    bundle.hasLive = answers[LiveStreams] && readChannels(sourceId, server, *answers[LiveStreams], bundle.channels);
    answers[LiveStreams].reset();
    bundle.hasMovies = answers[VodStreams] && readMovies(sourceId, server, *answers[VodStreams], bundle.movies);
    answers[VodStreams].reset();
    bundle.hasSeries = answers[SeriesList] && readSeries(sourceId, *answers[SeriesList], bundle.series);
    answers[SeriesList].reset();

    // Categories are read only for kinds whose stream list read, in live, movie, series order; a
    // missing or failed category list adds none.
    if (bundle.hasLive)
        bundle.categories += readCategories(sourceId, CatalogKind::live, answers[LiveCategories]);
    if (bundle.hasMovies)
        bundle.categories += readCategories(sourceId, CatalogKind::movie, answers[VodCategories]);
    if (bundle.hasSeries)
        bundle.categories += readCategories(sourceId, CatalogKind::series, answers[SeriesCategories]);
    return bundle;
}

VodDetail XtreamApiService::_readVodDetail(const QByteArray &body)
{
    const std::optional<json::Tree> tree = json::parseDocument(body);
    // A body that does not parse, or that lacks an info object, yields an empty detail rather than
    // an error.
    if (!tree)
        return {};
    const json::Value info = tree->root()["info"];
    if (!info.isObject())
        return {};
    // Takes the first reading when it has a value and otherwise the second: plot falls back to
    // description, and cast falls back to actors.
    const auto either = [](const xtream::OptText &first, const xtream::OptText &second) {
        return first ? first : second;
    };
    VodDetail detail;
    detail.plot = either(cleanStr(info["plot"]), cleanStr(info["description"]));
    detail.genre = cleanStr(info["genre"]);
    detail.director = cleanStr(info["director"]);
    detail.cast = either(cleanStr(info["cast"]), cleanStr(info["actors"]));
    detail.releaseDate = either(cleanStr(info["releasedate"]), cleanStr(info["release_date"]));
    detail.duration = cleanStr(info["duration"]);
    // backdrop_path is used when it gives a URL; movie_image is used otherwise.
    detail.backdropUrl = either(xtream::extractBackdrop(info["backdrop_path"]), cleanUrl(info["movie_image"]));
    return detail;
}

SeriesDetail XtreamApiService::_readSeriesDetail(const QString &server, const QByteArray &body)
{
    QString error;
    const std::optional<json::Tree> tree = json::parseDocument(body, &error);
    // Unlike the VOD reader, this reader raises a parse failure as an AppError that carries the
    // parser's message.
    if (!tree)
        throw AppError(error);
    SeriesDetail detail;
    const json::Value episodes = tree->root()["episodes"];
    // Seasons with no usable episodes are left out of the map.
    const auto store = [&](qint64 season, json::Value list) {
        QList<EpisodeItem> items = readSeason(list, season, server);
        if (!items.isEmpty())
            detail.seasons.insert(season, std::move(items));
    };
    // With an object, each member name is a season number: "2" and " 2 " both read as 2, and a
    // name that is not an integer counts as season 1.
    if (episodes.isObject()) {
        // A repeated member name counts once, at its first place, with its last value.
        QHash<QByteArray, json::Value> lastValue;
        QList<QByteArray> order;
        for (json::Value member = episodes.firstChild(); !member.isMissing(); member = member.nextSibling()) {
            const QByteArray name(member.key().data(), qsizetype(member.key().size()));
            auto it = lastValue.find(name);
            if (it == lastValue.end()) {
                lastValue.insert(name, member);
                order.append(name);
            } else {
                *it = member;
            }
        }
        // Seasons are stored in the order in which their names first appeared.
        for (const QByteArray &name : std::as_const(order))
            store(xtream::integerText(QString::fromUtf8(name)).value_or(1), lastValue.value(name));
    } else if (episodes.isArray()) {
        // With an array, seasons are numbered from 1 by position, and empty ones still take up a
        // number.
        qint64 season = 0;
        for (json::Value list = episodes.firstChild(); !list.isMissing(); list = list.nextSibling())
            store(++season, list);
    }
    return detail;
}

} // namespace orvane
