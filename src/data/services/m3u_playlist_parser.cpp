/*
 * Turns the bytes of an M3U playlist into a ParsedCatalogBundle of channels, movies, series,
 * episodes and categories. LineSplitter yields the lines, _parseM3uBytes trims each one and
 * dispatches it by prefix, and CatalogBuilder keeps one pending entry: onExtinf and onGroupLine
 * fill it, onOtherLine drops its name, and onStreamLine turns it into exactly one item and clears
 * it. The pending fields are string_views into the input bytes, so that buffer must outlive the
 * parse. finish() appends the categories and moves the bundle out.
 */
#include "m3u_parser_service.h"
#include "m3u_text_match.h"

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace orvane {

namespace {

using namespace m3u;

// A transparent hash together with std::equal_to<> lets find() take a string_view directly, so
// lookups with the reused m_key buffer build no temporary std::string.
struct TransparentHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using IndexByKey = std::unordered_map<std::string, int, TransparentHash, std::equal_to<>>;

QString fromUtf8(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Lower-case form of a text as UTF-8 into `out`; ASCII fast path, Unicode rules otherwise.
void lowerInto(std::string_view s, std::string &out)
{
    out.clear();
    // ASCII text is lowered byte by byte; anything else goes through QString's Unicode
    // lower-casing, which may change the byte length.
    if (isAscii(s)) {
        out.resize(s.size());
        for (std::size_t i = 0; i < s.size(); ++i)
            out[i] = asciiLower(s[i]);
        return;
    }
    const QByteArray lower = fromUtf8(s).toLower().toUtf8();
    out.assign(lower.constData(), std::size_t(lower.size()));
}

bool startsWithHttp(std::string_view s) { return s.starts_with("http://") || s.starts_with("https://"); }

// Only these four schemes, matched case-sensitively, make a line a stream entry.
bool isStreamLine(std::string_view s)
{
    return s.starts_with("http://") || s.starts_with("https://") || s.starts_with("rtmp://") ||
           s.starts_with("rtsp://");
}

class CatalogBuilder
{
public:
    explicit CatalogBuilder(const QString &sourceId) : m_sourceId(sourceId) {}

    void onExtinf(std::string_view line)
    {
        // These are reset first so nothing carries over from an earlier EXTINF; after that, the
        // last attribute of each kind on the line wins, because every sink call overwrites the
        // field.
        m_group = {};
        m_logo = {};
        m_guideId = {};
        forEachAttribute(line, [this](AttributeKey key, std::string_view value) {
            switch (key) {
            case AttributeKey::Group:
                m_group = value;
                break;
            case AttributeKey::Logo:
                m_logo = value;
                break;
            case AttributeKey::GuideId:
                m_guideId = value;
                break;
            case AttributeKey::None:
                break;
            }
        });
        const std::size_t comma = titleComma(line);
        // With no title comma, or one that ends the line, the name becomes e.g. "Channel 3" from
        // the entry count plus one, and m_name then views m_generatedName.
        if (comma == std::string_view::npos || comma + 1 == line.size()) {
            m_generatedName = "Channel " + std::to_string(m_entryCount + 1);
            m_name = m_generatedName;
        } else {
            m_name = trimmed(line.substr(comma + 1));
        }
    }

    void onGroupLine(std::string_view line)
    {
        // 8 skips "#EXTGRP:". This group replaces the EXTINF group only when the line comes after
        // the EXTINF, because onExtinf resets m_group.
        const std::string_view group = trimmed(line.substr(8));
        if (!group.empty())
            m_group = group;
    }

    // A non-stream line between EXTINF and the address discards the title, so the entry falls back
    // to a "Stream N" name; group and logo are kept.
    void onOtherLine() { m_name = {}; }

    void onStreamLine(std::string_view address)
    {
        // n is the 1-based entry number and seeds every id built for this entry.
        const qint64 n = ++m_entryCount;
        if (m_name.empty()) {
            m_generatedName = "Stream " + std::to_string(n);
            m_name = m_generatedName;
        }
        const std::string_view group = m_group.empty() ? std::string_view("General") : m_group;
        // A logo is kept only when it is an http or https address.
        const std::string_view logo = startsWithHttp(m_logo) ? m_logo : std::string_view();

        lowerInto(address, m_lowerAddress);
        const std::string_view l = m_lowerAddress;
        const bool video = isVideoFileAddress(l);
        const EpisodeMarker marker = findEpisodeMarker(m_name);
        const bool series = l.find("/series/") != std::string_view::npos || marker.found ||
                            (video && groupNamesSeries(group));
        // Otherwise /movie/, /vod/ or a video extension makes a movie, and a movie-named group
        // does so only when the address has no /live/; everything else is a live channel.
        const bool movie = !series && (l.find("/movie/") != std::string_view::npos ||
                                       l.find("/vod/") != std::string_view::npos || video ||
                                       (l.find("/live/") == std::string_view::npos && groupNamesMovies(group)));

        if (series)
            addEpisode(n, group, address, logo, marker);
        else if (movie)
            addMovie(n, group, address, logo);
        else
            addChannel(n, group, address, logo);

        // Clears the pending entry, so a following address with no EXTINF of its own gets a
        // generated name and the General group.
        m_name = {};
        m_group = {};
        m_logo = {};
        m_guideId = {};
    }

    ParsedCatalogBundle finish()
    {
        // Categories are appended kind by kind in m_categories order, each kind in first-seen
        // order.
        for (auto &kind : m_categories) {
            m_bundle.categories.append(kind.list);
            kind.list.clear();
        }
        // The bundle is moved out, so call this once, after the last line.
        m_bundle.hasLive = m_bundle.hasMovies = m_bundle.hasSeries = true;
        return std::move(m_bundle);
    }

private:
    struct KindCategories
    {
        QList<MediaCategory> list;
        IndexByKey byKey;
    };

    static OptText optional(std::string_view s) { return s.empty() ? OptText() : OptText(fromUtf8(s)); }

    const QString &categoryFor(CatalogKind kind, std::string_view group)
    {
        // Groups are deduplicated by trimmed, lower-cased name, so "Sports" and "SPORTS" share the
        // first-seen spelling; an empty name becomes General.
        std::string_view name = trimmed(group);
        if (name.empty())
            name = "General";
        KindCategories &table = m_categories[int(kind)];
        lowerInto(name, m_key);
        if (auto it = table.byKey.find(std::string_view(m_key)); it != table.byKey.end())
            return table.list[it->second].categoryId;
        MediaCategory category;
        category.sourceId = m_sourceId;
        category.kind = kind;
        // Ids count per kind from 1, e.g. the third new live category gets catalogKindName(live)
        // followed by _3, and sortOrder is its 0-based position.
        category.categoryId = catalogKindName(kind) + u'_' + QString::number(table.list.size() + 1);
        category.name = fromUtf8(name);
        category.sortOrder = table.list.size();
        table.byKey.emplace(m_key, int(table.list.size()));
        table.list.append(std::move(category));
        // The reference is valid only until the next category of that kind is added; callers copy
        // it straight away.
        return table.list.last().categoryId;
    }

    void addChannel(qint64 n, std::string_view group, std::string_view address, std::string_view logo)
    {
        ChannelItem item;
        item.sourceId = m_sourceId;
        item.streamId = QStringLiteral("m3u_live_") + QString::number(n);
        item.categoryId = categoryFor(CatalogKind::live, group);
        item.name = fromUtf8(m_name);
        item.streamUrl = fromUtf8(address);
        item.logoUrl = optional(logo);
        item.epgChannelId = optional(m_guideId);
        item.channelNumber = n;
        m_bundle.channels.append(std::move(item));
    }

    void addMovie(qint64 n, std::string_view group, std::string_view address, std::string_view logo)
    {
        VodItem item;
        item.sourceId = m_sourceId;
        item.streamId = QStringLiteral("m3u_vod_") + QString::number(n);
        item.categoryId = categoryFor(CatalogKind::movie, group);
        item.name = fromUtf8(m_name);
        item.streamUrl = fromUtf8(address);
        item.posterUrl = optional(logo);
        item.addedAt = n;
        m_bundle.movies.append(std::move(item));
    }

    void addEpisode(qint64 n, std::string_view group, std::string_view address, std::string_view logo,
                    const EpisodeMarker &marker)
    {
        const QString categoryId = categoryFor(CatalogKind::series, group);
        const std::string_view name = m_name;

        // The series name is the text before the marker, with trailing -, _, :, | and spaces
        // stripped; e.g. "Show Name - S01E02" has its marker at the space before S, which gives
        // "Show Name".
        std::string_view base = name.substr(0, marker.found ? marker.start : name.size());
        std::size_t end = base.size();
        while (end > 0) {
            const char c = base[end - 1];
            std::size_t len = (c == '-' || c == '_' || c == ':' || c == '|') ? 1 : jsSpaceBefore(base, end);
            if (!len)
                break;
            end -= len;
        }
        base = trimmed(base.substr(0, end));
        // When nothing remains, as for a name that starts with its marker, the whole trimmed name
        // is used.
        if (base.empty())
            base = trimmed(name);

        // The key is the category id, '_' and the lower-cased base, so the same title in two
        // categories forms two series; m_key is reused only after categoryFor has finished with
        // it.
        lowerInto(base, m_key);
        const QByteArray categoryUtf8 = categoryId.toUtf8();
        m_key.insert(0, 1, '_');
        m_key.insert(0, categoryUtf8.constData(), std::size_t(categoryUtf8.size()));
        int index;
        if (auto it = m_seriesByKey.find(std::string_view(m_key)); it != m_seriesByKey.end()) {
            index = it->second;
        } else {
            index = int(m_bundle.series.size());
            SeriesItem series;
            series.sourceId = m_sourceId;
            series.seriesId = QStringLiteral("m3u_ser_") + QString::number(index + 1);
            series.categoryId = categoryId;
            series.name = fromUtf8(base);
            series.posterUrl = optional(logo);
            // The poster and lastModified come from the first episode seen for the series.
            series.lastModified = n;
            m_seriesByKey.emplace(m_key, index);
            m_bundle.series.append(std::move(series));
            m_episodeCounts.push_back(0);
        }
        // m_episodeCounts is index-aligned with m_bundle.series.
        const qint64 count = ++m_episodeCounts[std::size_t(index)];

        M3uEpisodeRecord episode;
        episode.sourceId = m_sourceId;
        episode.seriesId = m_bundle.series[index].seriesId;
        episode.episodeId = QStringLiteral("m3u_ep_") + QString::number(n);
        // Without a marker the season is 1 and the episode number is the running count; an episode
        // of 0, as in S01E00, also falls back to the count.
        episode.seasonNumber = marker.found && marker.season >= 0 ? marker.season : 1;
        episode.episodeNumber = marker.found && marker.episode > 0 ? marker.episode : count;
        episode.title = fromUtf8(name);
        episode.streamUrl = fromUtf8(address);
        episode.thumbnailUrl = optional(logo);
        m_bundle.episodes.append(std::move(episode));
    }

    const QString m_sourceId;
    ParsedCatalogBundle m_bundle;
    // One table per kind, indexed by int(kind).
    KindCategories m_categories[3];
    IndexByKey m_seriesByKey;
    std::vector<qint64> m_episodeCounts;
    qint64 m_entryCount = 0;

    // The pending entry: views into the input (or into m_generatedName), empty meaning none.
    std::string_view m_name, m_group, m_logo, m_guideId;
    // Backing storage for a generated name, overwritten each time a new name is generated.
    std::string m_generatedName;
    std::string m_lowerAddress;
    // Scratch key buffer shared by categoryFor and addEpisode.
    std::string m_key;
};

// Finds line ends at "\n", "\r\n" or "\r" in one forward pass (each search resumes where the last one ended).
class LineSplitter
{
public:
    explicit LineSplitter(std::string_view text) : m_text(text) {}

    // The cached LF and CR positions are searched again only after m_pos has passed them, so each
    // byte is scanned at most once per character and splitting stays linear.
    bool next(std::string_view *line)
    {
        const std::size_t n = m_text.size();
        if (m_pos >= n)
            return false;
        if (!m_searched || m_nextLf < m_pos)
            m_nextLf = find('\n');
        if (!m_searched || m_nextCr < m_pos)
            m_nextCr = find('\r');
        m_searched = true;
        const std::size_t end = std::min(m_nextLf, m_nextCr);
        *line = m_text.substr(m_pos, end - m_pos);
        // CR directly followed by LF ends a single line; e.g. "a\r\nb" yields "a" then "b", and a
        // trailing line break adds no empty final line.
        if (end >= n)
            m_pos = n;
        else if (m_text[end] == '\r' && end + 1 < n && m_text[end + 1] == '\n')
            m_pos = end + 2;
        else
            m_pos = end + 1;
        return true;
    }

private:
    std::size_t find(char c) const
    {
        const void *hit = std::memchr(m_text.data() + m_pos, c, m_text.size() - m_pos);
        // A miss returns the text size, which min() then treats as the end of the line.
        return hit ? std::size_t(static_cast<const char *>(hit) - m_text.data()) : m_text.size();
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_nextLf = 0;
    std::size_t m_nextCr = 0;
    bool m_searched = false;
};

} // namespace

ParsedCatalogBundle M3uParserService::_parseM3uBytes(const QString &sourceId, QByteArrayView utf8)
{
    CatalogBuilder builder(sourceId);
    LineSplitter lines(std::string_view(utf8.data(), std::size_t(utf8.size())));
    std::string_view raw;
    while (lines.next(&raw)) {
        // Trimming comes before dispatch, so leading spaces do not hide a prefix and blank lines
        // are skipped.
        const std::string_view line = trimmed(raw);
        if (line.empty())
            continue;
        // EXTINF must be upper-case, EXTGRP matches in any case, and other '#' lines are ignored
        // without touching the pending entry.
        if (line.starts_with("#EXTINF:"))
            builder.onExtinf(line);
        else if (startsWithIgnoringAsciiCase(line, "#extgrp:"))
            builder.onGroupLine(line);
        else if (line[0] == '#')
            continue;
        else if (isStreamLine(line))
            builder.onStreamLine(line);
        else
            builder.onOtherLine();
    }
    return builder.finish();
}

ParsedCatalogBundle M3uParserService::_parseM3uContent(const QString &sourceId, QStringView text)
{
    return _parseM3uBytes(sourceId, text.toUtf8());
}

} // namespace orvane
