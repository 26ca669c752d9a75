#include "xtream_api_service.h"
#include "xtream_json.h"
#include "xtream_reading.h"

#include <QStringBuilder>

namespace orvane {

using xtream::cleanRating;
using xtream::cleanStr;
using xtream::cleanUrl;
using xtream::integerOf;
using xtream::textOf;

namespace {

enum Answer { LiveCategories, LiveStreams, VodCategories, VodStreams, SeriesCategories, SeriesList };

// The id and name every catalogue element needs; nothing when either is missing or empty.
bool readIdAndName(json::Value element, const char *idKey, QString *id, QString *name)
{
    if (!element.isObject())
        return false;
    xtream::OptText idText = textOf(element[idKey]);
    if (!idText || idText->isEmpty())
        return false;
    xtream::OptText nameText = textOf(element["name"]);
    if (!nameText || nameText->isEmpty())
        return false;
    *id = std::move(*idText);
    *name = std::move(*nameText);
    return true;
}

QString categoryOf(json::Value element)
{
    return textOf(element["category_id"]).value_or(QStringLiteral("0"));
}

// _safeDecodeList: a body that is not one well-formed array reads as an empty list.
QList<MediaCategory> readCategories(const QString &sourceId, CatalogKind kind, const std::optional<QByteArray> &body)
{
    QList<MediaCategory> categories;
    if (!body)
        return categories;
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
    if (!ok)
        categories.clear();
    return categories;
}

bool readChannels(const QString &sourceId, const QString &server, const QByteArray &body, QList<ChannelItem> &out)
{
    const QString prefix = server % u"/live/{username}/{password}/";
    qint64 position = 0;
    const bool ok = json::readArray(body, [&](json::Value element) {
        ++position;
        ChannelItem channel;
        if (!readIdAndName(element, "stream_id", &channel.streamId, &channel.name))
            return;
        channel.sourceId = sourceId;
        channel.categoryId = categoryOf(element);
        channel.logoUrl = cleanUrl(element["stream_icon"]);
        channel.epgChannelId = cleanStr(element["epg_channel_id"]);
        channel.channelNumber = integerOf(element["num"]).value_or(position);
        channel.streamUrl = prefix % channel.streamId % u".ts";
        out.append(std::move(channel));
    });
    if (!ok)
        out.clear();
    return ok;
}

bool readMovies(const QString &sourceId, const QString &server, const QByteArray &body, QList<VodItem> &out)
{
    const QString prefix = server % u"/movie/{username}/{password}/";
    const bool ok = json::readArray(body, [&](json::Value element) {
        VodItem movie;
        if (!readIdAndName(element, "stream_id", &movie.streamId, &movie.name))
            return;
        movie.sourceId = sourceId;
        movie.categoryId = categoryOf(element);
        movie.containerExtension = cleanStr(element["container_extension"]).value_or(QStringLiteral("mp4"));
        movie.posterUrl = cleanUrl(element["stream_icon"]);
        movie.rating = cleanRating(element["rating"]);
        movie.addedAt = integerOf(element["added"]).value_or(0);
        movie.streamUrl = prefix % movie.streamId % u'.' % *movie.containerExtension;
        out.append(std::move(movie));
    });
    if (!ok)
        out.clear();
    return ok;
}

bool readSeries(const QString &sourceId, const QByteArray &body, QList<SeriesItem> &out)
{
    const bool ok = json::readArray(body, [&](json::Value element) {
        SeriesItem series;
        if (!readIdAndName(element, "series_id", &series.seriesId, &series.name))
            return;
        series.sourceId = sourceId;
        series.categoryId = categoryOf(element);
        series.posterUrl = cleanUrl(element["cover"]);
        series.backdropUrl = xtream::extractBackdrop(element["backdrop_path"]);
        series.rating = cleanRating(element["rating"]);
        series.lastModified = integerOf(element["last_modified"]).value_or(0);
        series.plot = cleanStr(element["plot"]);
        series.castInfo = cleanStr(element["cast"]);
        series.genre = cleanStr(element["genre"]);
        series.releaseDate = cleanStr(element["releaseDate"]); // camel case in the API
        out.append(std::move(series));
    });
    if (!ok)
        out.clear();
    return ok;
}

} // namespace

ParsedCatalogBundle XtreamApiService::_buildBundle(const QString &sourceId, const QString &server,
                                                   ListAnswers answers)
{
    ParsedCatalogBundle bundle;
    bundle.hasLive = answers[LiveStreams] && readChannels(sourceId, server, *answers[LiveStreams], bundle.channels);
    answers[LiveStreams].reset();
    bundle.hasMovies = answers[VodStreams] && readMovies(sourceId, server, *answers[VodStreams], bundle.movies);
    answers[VodStreams].reset();
    bundle.hasSeries = answers[SeriesList] && readSeries(sourceId, *answers[SeriesList], bundle.series);
    answers[SeriesList].reset();

    if (bundle.hasLive)
        bundle.categories += readCategories(sourceId, CatalogKind::live, answers[LiveCategories]);
    if (bundle.hasMovies)
        bundle.categories += readCategories(sourceId, CatalogKind::movie, answers[VodCategories]);
    if (bundle.hasSeries)
        bundle.categories += readCategories(sourceId, CatalogKind::series, answers[SeriesCategories]);
    return bundle;
}

} // namespace orvane
