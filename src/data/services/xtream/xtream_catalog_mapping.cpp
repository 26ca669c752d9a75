#include "download_budget.h"
#include "json_reader.h"
#include "xtream_api_service.h"
#include "xtream_reading.h"

#include "app_error.h"

#include <QHash>
#include <QStringBuilder>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orvane {

using xtream::cleanRating;
using xtream::cleanStr;
using xtream::cleanUrl;
using xtream::integerOf;
using xtream::textOf;

namespace {

enum Answer { LiveCategories, LiveStreams, VodCategories, VodStreams, SeriesCategories, SeriesList };

// The id and name every catalogue element needs; false when either is missing or empty.
bool readIdAndName(json::Value idValue, json::Value nameValue, QString *id, QString *name)
{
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

// Always engaged: "0" when the member is missing.
xtream::OptText categoryOf(json::Value value)
{
    return textOf(value).value_or(QStringLiteral("0"));
}

// _safeDecodeList: a body that is not one well-formed array reads as an empty list.
QList<MediaCategory> readCategories(const QString &sourceId, CatalogKind kind,
                                    const std::optional<QByteArray> &body)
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

// Batches of about this size are read in parallel; the list itself is allocated once, at its final length.
constexpr std::size_t kBatchBytes = std::size_t(64) << 10;
[[maybe_unused]] constexpr int kPiecesPerTrim = 6;

// Members whose texts repeat across a list; each is read by its own rule, so each has its own cache.
enum class SharedField : char { Category, Extension, Rating, Genre };

// Short texts that repeat across a list (category ids, ratings, extensions) are read once per batch and the
// records share one string for each. The key holds the member as well as the text: the same text reads
// differently per member ("5" is category "5" but rating "5.0").
class SharedTexts
{
  public:
    template <typename Read> xtream::OptText get(SharedField field, json::Value value, Read read)
    {
        if (value.type() != json::Type::String && value.type() != json::Type::Number)
            return read(value);
        m_key.assign({char(field), char(value.type())});
        m_key.append(value.text());
        if (auto it = m_texts.find(m_key); it != m_texts.end())
            return it->second;
        xtream::OptText text = read(value);
        if (m_texts.size() < kMaxShared)
            m_texts.emplace(m_key, text);
        return text;
    }

  private:
    static constexpr std::size_t kMaxShared = 512;
    struct Hash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, xtream::OptText, Hash, std::equal_to<>> m_texts;
    std::string m_key;
};

struct ListContext
{
    QString sourceId;
    QString prefix; // of stream addresses
};

// Maps each element of a list answer into its slot of out (position = 0-based place in the answer); a
// skipped element leaves its slot default, and isSkipped removes those at the end. A list that is not one
// well-formed array gives false and an empty out.
// With a budget: every slot is charged before the list is allocated (a few bytes per element of the answer
// can stand for hundreds in records), the text each batch's records copy as it is mapped, and the answer's
// pieces are given back as they are freed.
template <typename Item, typename MapOne, typename IsSkipped>
bool mapList(json::PiecedBody body, QList<Item> &out, MapOne mapOne, IsSkipped isSkipped,
             DownloadBudget *budget, qint64 bytesPerRecord)
{
    std::vector<json::ArrayBatch> batches;
    if (!json::splitArray(body, kBatchBytes, batches))
        return false;
    const std::size_t total = batches.empty() ? 0 : batches.back().firstIndex + batches.back().count;
    if (budget)
        budget->charge(qint64(total) * bytesPerRecord);
    out.resize(qsizetype(total));
    Item *items = out.data();
    // A piece is freed as soon as every batch that reads from it is done.
    std::vector<std::atomic<int>> readers(body.m_pieces.size());
    for (const json::ArrayBatch &batch : batches) {
        const auto [first, last] = body.piecesOf(batch.begin, batch.end);
        for (std::size_t p = first; p <= last; ++p)
            ++readers[p];
    }
    const auto freePiece = [&body, budget](std::size_t p) {
        if (budget)
            budget->release(body.m_pieces[p].size());
        body.m_pieces[p] = QByteArray();
    };
    for (std::size_t p = 0; p < readers.size(); ++p) {
        if (readers[p] == 0)
            freePiece(p);
    }
    std::atomic<bool> failed{false};
    std::atomic<bool> overBudget{false};
    [[maybe_unused]] std::atomic<int> freedPieces{0};
    QtConcurrent::blockingMap(batches, [&](const json::ArrayBatch &batch) {
        const auto [first, last] = body.piecesOf(batch.begin, batch.end);
        if (!failed && !overBudget) {
            // Copied and freed on this thread, so its memory serves this thread's next records.
            const QByteArray text = json::batchText(body, batch);
            // The records copy at most the batch's text, as UTF-16.
            if (budget && !budget->tryCharge(2 * text.size()))
                overBudget = true;
            SharedTexts shared;
            std::size_t j = 0;
            const bool ok = json::readArray(text, [&](json::Value element) {
                if (j < batch.count)
                    mapOne(element, batch.firstIndex + j, items[batch.firstIndex + j], shared);
                ++j;
            });
            if (!ok || j != batch.count)
                failed = true;
        }
        for (std::size_t p = first; p <= last; ++p) {
            if (--readers[p] == 0) {
                freePiece(p);
#ifdef __GLIBC__
                // The pieces came from the receiving thread's heap, which the workers' records never reuse:
                // hand the freed pages back every few pieces, so the answer and its records are not both
                // resident.
                if (++freedPieces % kPiecesPerTrim == 0)
                    malloc_trim(0);
#endif
            }
        }
    });
    if (overBudget) {
        out.clear();
        throw DownloadBudgetError(budget->limit());
    }
    if (failed) {
        out.clear();
        return false;
    }
    out.removeIf(isSkipped);
    return true;
}

// Fixed cost of one record beyond the answer's text: the record, a few string headers, its stream address.
template <typename Item> qint64 recordBytes(const ListContext &context)
{
    return qint64(sizeof(Item)) + 2 * context.prefix.size() + 8 * 32;
}

bool readChannels(const ListContext &context, json::PiecedBody body, QList<ChannelItem> &out,
                  DownloadBudget *budget)
{
    const auto mapOne = [&](json::Value element, std::size_t position, ChannelItem &channel,
                            SharedTexts &shared) {
        static constexpr std::string_view keys[] = {"stream_id",   "name",           "category_id",
                                                    "stream_icon", "epg_channel_id", "num"};
        json::Value m[std::size(keys)];
        element.members(keys, m);
        if (!readIdAndName(m[0], m[1], &channel.streamId, &channel.name))
            return;
        channel.sourceId = context.sourceId;
        channel.categoryId = *shared.get(SharedField::Category, m[2], categoryOf);
        channel.logoUrl = cleanUrl(m[3]);
        channel.epgChannelId = cleanStr(m[4]);
        channel.channelNumber = integerOf(m[5]).value_or(qint64(position) + 1);
        channel.streamUrl = context.prefix % channel.streamId % u".ts";
    };
    return mapList(
        std::move(body), out, mapOne, [](const ChannelItem &c) { return c.streamId.isEmpty(); }, budget,
        recordBytes<ChannelItem>(context));
}

bool readMovies(const ListContext &context, json::PiecedBody body, QList<VodItem> &out,
                DownloadBudget *budget)
{
    const auto mapOne = [&](json::Value element, std::size_t, VodItem &movie, SharedTexts &shared) {
        static constexpr std::string_view keys[] = {
            "stream_id", "name", "category_id", "container_extension", "stream_icon", "rating", "added"};
        json::Value m[std::size(keys)];
        element.members(keys, m);
        if (!readIdAndName(m[0], m[1], &movie.streamId, &movie.name))
            return;
        movie.sourceId = context.sourceId;
        movie.categoryId = *shared.get(SharedField::Category, m[2], categoryOf);
        movie.containerExtension =
            shared.get(SharedField::Extension, m[3], cleanStr).value_or(QStringLiteral("mp4"));
        movie.posterUrl = cleanUrl(m[4]);
        movie.rating = shared.get(SharedField::Rating, m[5], cleanRating);
        movie.addedAt = integerOf(m[6]).value_or(0);
        movie.streamUrl = context.prefix % movie.streamId % u'.' % *movie.containerExtension;
    };
    return mapList(
        std::move(body), out, mapOne, [](const VodItem &m) { return m.streamId.isEmpty(); }, budget,
        recordBytes<VodItem>(context));
}

bool readSeries(const ListContext &context, json::PiecedBody body, QList<SeriesItem> &out,
                DownloadBudget *budget)
{
    const auto mapOne = [&](json::Value element, std::size_t, SeriesItem &series, SharedTexts &shared) {
        // "releaseDate" is spelt in camel case by the API.
        static constexpr std::string_view keys[] = {"series_id",     "name",   "category_id",   "cover",
                                                    "backdrop_path", "rating", "last_modified", "plot",
                                                    "cast",          "genre",  "releaseDate"};
        json::Value m[std::size(keys)];
        element.members(keys, m);
        if (!readIdAndName(m[0], m[1], &series.seriesId, &series.name))
            return;
        series.sourceId = context.sourceId;
        series.categoryId = *shared.get(SharedField::Category, m[2], categoryOf);
        series.posterUrl = cleanUrl(m[3]);
        series.backdropUrl = xtream::extractBackdrop(m[4]);
        series.rating = shared.get(SharedField::Rating, m[5], cleanRating);
        series.lastModified = integerOf(m[6]).value_or(0);
        series.plot = cleanStr(m[7]);
        series.castInfo = cleanStr(m[8]);
        series.genre = shared.get(SharedField::Genre, m[9], cleanStr);
        series.releaseDate = cleanStr(m[10]);
    };
    return mapList(
        std::move(body), out, mapOne, [](const SeriesItem &s) { return s.seriesId.isEmpty(); }, budget,
        recordBytes<SeriesItem>(context));
}

QByteArray joined(std::optional<json::PiecedBody> body)
{
    if (!body)
        return {};
    QByteArray bytes;
    bytes.reserve(body->size());
    for (const QByteArray &piece : body->m_pieces)
        bytes.append(piece);
    return bytes;
}

QList<EpisodeItem> readSeason(json::Value list, qint64 season, const QString &server)
{
    QList<EpisodeItem> episodes;
    if (!list.isArray())
        return episodes;
    qint64 position = 0;
    for (json::Value element = list.firstChild(); !element.isMissing(); element = element.nextSibling()) {
        ++position;
        if (!element.isObject())
            continue;
        EpisodeItem episode;
        episode.id = textOf(element["id"]).value_or(QString());
        if (episode.id.isEmpty())
            continue;
        episode.season = season;
        episode.episodeNum = xtream::integerOf(element["episode_num"]).value_or(position);
        episode.title =
            cleanStr(element["title"]).value_or(u"Episode " % QString::number(episode.episodeNum));
        const QString extension = cleanStr(element["container_extension"]).value_or(QStringLiteral("mp4"));
        const json::Value info = element["info"]; // members of a non-object read as missing
        episode.thumbnailUrl = cleanUrl(info["movie_image"]);
        episode.duration = cleanStr(info["duration"]);
        episode.streamUrl = server % u"/series/{username}/{password}/" % episode.id % u'.' % extension;
        episodes.append(std::move(episode));
    }
    std::stable_sort(episodes.begin(), episodes.end(),
                     [](const EpisodeItem &a, const EpisodeItem &b) { return a.episodeNum < b.episodeNum; });
    return episodes;
}

} // namespace

ParsedCatalogBundle XtreamApiService::_buildBundle(const QString &sourceId, const QString &server,
                                                   ListAnswers answers)
{
    ListBodies bodies;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        if (answers[i])
            bodies[i] = json::PiecedBody::of(std::move(*answers[i]));
    }
    return _buildBundle(sourceId, server, std::move(bodies));
}

ParsedCatalogBundle XtreamApiService::_buildBundle(const QString &sourceId, const QString &server,
                                                   ListBodies bodies, DownloadBudget *budget)
{
    // Each body is handed on by value and freed batch by batch while its list is mapped.
    const auto take = [&](Answer answer) {
        json::PiecedBody body = std::move(*bodies[answer]);
        bodies[answer].reset();
        return body;
    };
    ParsedCatalogBundle bundle;
    bundle.hasLive = bodies[LiveStreams] && readChannels({sourceId, server % u"/live/{username}/{password}/"},
                                                         take(LiveStreams), bundle.channels, budget);
    bundle.hasMovies = bodies[VodStreams] && readMovies({sourceId, server % u"/movie/{username}/{password}/"},
                                                        take(VodStreams), bundle.movies, budget);
    bundle.hasSeries =
        bodies[SeriesList] && readSeries({sourceId, QString()}, take(SeriesList), bundle.series, budget);

    const auto categories = [&](Answer answer) -> std::optional<QByteArray> {
        if (!bodies[answer])
            return std::nullopt;
        return joined(std::move(bodies[answer]));
    };
    if (bundle.hasLive)
        bundle.categories += readCategories(sourceId, CatalogKind::live, categories(LiveCategories));
    if (bundle.hasMovies)
        bundle.categories += readCategories(sourceId, CatalogKind::movie, categories(VodCategories));
    if (bundle.hasSeries)
        bundle.categories += readCategories(sourceId, CatalogKind::series, categories(SeriesCategories));
    return bundle;
}

VodDetail XtreamApiService::_readVodDetail(const QByteArray &body)
{
    const std::optional<json::Tree> tree = json::parseDocument(body);
    if (!tree)
        return {};
    const json::Value info = tree->root()["info"];
    if (!info.isObject())
        return {};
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
    detail.backdropUrl =
        either(xtream::extractBackdrop(info["backdrop_path"]), cleanUrl(info["movie_image"]));
    return detail;
}

SeriesDetail XtreamApiService::_readSeriesDetail(const QString &server, const QByteArray &body)
{
    QString error;
    const std::optional<json::Tree> tree = json::parseDocument(body, &error);
    if (!tree)
        throw AppError(error);
    SeriesDetail detail;
    const json::Value episodes = tree->root()["episodes"];
    const auto store = [&](qint64 season, json::Value list) {
        QList<EpisodeItem> items = readSeason(list, season, server);
        if (!items.isEmpty())
            detail.seasons.insert(season, std::move(items));
    };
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
        for (const QByteArray &name : std::as_const(order))
            store(xtream::integerText(QString::fromUtf8(name)).value_or(1), lastValue.value(name));
    } else if (episodes.isArray()) {
        qint64 season = 0;
        for (json::Value list = episodes.firstChild(); !list.isMissing(); list = list.nextSibling())
            store(++season, list);
    }
    return detail;
}

} // namespace orvane
