/*
 * Turns M3U playlist bytes into catalogue records: live channels, movies, series with their
 * episodes, and categories for each kind. LineSplitter cuts the text into lines, and
 * _parseM3uBytes sends each trimmed line to CatalogBuilder. #EXTINF and #EXTGRP lines fill a
 * pending name, group, logo and guide id, and each stream line turns that state into a classified
 * Entry that holds views into the input. flush() then builds the records of the pending entries
 * into a part, and finish() adds the categories as well, so the input bytes must outlive the
 * builder. RecordText packs each record's text fields into one shared QString block.
 */
#include "m3u_parser_service.h"
#include "m3u_text_match.h"

#include <QStringDecoder>

#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane {

namespace {

using namespace m3u;

// With is_transparent and std::equal_to<>, find() accepts a std::string_view, so lookups with the
// reused key buffers build no temporary std::string.
struct TransparentHash
{
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using IndexByKey = std::unordered_map<std::string, int, TransparentHash, std::equal_to<>>;

QString fromUtf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// Lower-case form of a text as UTF-8 into `out`; ASCII fast path, Unicode rules otherwise.
void lowerInto(std::string_view s, std::string &out)
{
    // Every byte is written by the ASCII pass, so the output starts at exactly the input's length.
    out.resize(s.size());
    // Branch-free over the whole text (the compiler vectorises it); non-ASCII input is redone below.
    const auto *__restrict in = reinterpret_cast<const unsigned char *>(s.data());
    auto *__restrict dst = reinterpret_cast<unsigned char *>(out.data());
    unsigned char seen = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = in[i];
        seen |= c;
        // Adds 32 only to 'A' to 'Z', for example 'Q' (0x51) becomes 'q' (0x71); all other bytes
        // are copied unchanged.
        dst[i] = static_cast<unsigned char>(c + ((c >= 'A' && c <= 'Z') ? 32 : 0));
    }
    // seen ORs every byte, so it stays below 0x80 only when the whole text is ASCII. Otherwise the
    // text is lowered again with Qt's Unicode rules, whose UTF-8 length can differ from the input,
    // hence assign rather than the in-place result.
    if (seen < 0x80)
        return;
    const QByteArray lower = fromUtf8(s).toLower().toUtf8();
    out.assign(lower.constData(), std::size_t(lower.size()));
}

bool startsWithHttp(std::string_view s)
{
    return s.starts_with("http://") || s.starts_with("https://");
}

// The match is case-sensitive and limited to these four schemes; any other line without '#' goes
// to onOtherLine and creates no entry.
bool isStreamLine(std::string_view s)
{
    return s.starts_with("http://") || s.starts_with("https://") || s.starts_with("rtmp://") ||
           s.starts_with("rtsp://");
}

// The text fields of one record in one allocation: each QString is a slice of a shared block, so a
// record costs one allocation instead of one per field. Slices are NUL-terminated as QString expects;
// writing to one detaches it (or, once it is the last owner, reuses the block) like any shared QString.
class RecordText
{
  public:
    // m_units reserves one UTF-16 unit per byte plus a terminator. This is an upper bound because
    // decode never writes more units than bytes. Each record builder below adds at most five
    // pieces before build(), within the eight slots.
    void add(std::string_view utf8, QString *target)
    {
        m_pieces[m_count++] = {utf8, target};
        m_units += qsizetype(utf8.size()) + 1;
    }

    // An empty view leaves the optional unset; otherwise the optional is emplaced and its new
    // QString becomes the target.
    void add(std::string_view utf8, OptText *target)
    {
        if (!utf8.empty())
            add(utf8, &target->emplace());
    }

    // prefix + the decimal form of n (n >= 0).
    void addId(std::string_view prefix, qint64 n, QString *target)
    {
        // Digits are written backwards from the end of the buffer, and do/while gives "0" for n =
        // 0; for example "m3u_live_" and 42 become "m3u_live_42". The view points into m_id, which
        // the next addId overwrites, so each record calls this once before build().
        char digits[24];
        char *d = std::end(digits);
        auto v = static_cast<unsigned long long>(n);
        do {
            *--d = char('0' + v % 10);
            v /= 10;
        } while (v);
        const auto count = std::size_t(std::end(digits) - d);
        std::memcpy(m_id, prefix.data(), prefix.size());
        std::memcpy(m_id + prefix.size(), d, count);
        add(std::string_view(m_id, prefix.size() + count), target);
    }

    void build()
    {
        // One allocation for the whole record. Example: pieces "ab" and "c" give m_units 5 and the
        // block "ab\0c\0", with slices of size 2 at offset 0 and size 1 at offset 3. Any units
        // left unused by shorter decodes stay as an unused tail.
        QString block(m_units, Qt::Uninitialized);
        char16_t *out = reinterpret_cast<char16_t *>(block.data());
        for (int i = 0; i < m_count; ++i) {
            char16_t *const start = out;
            out = decode(m_pieces[i].utf8, out);
            *out++ = u'\0';
            // Copying the data pointer shares the block's reference count; moving its begin and
            // setting its size turns it into this field's slice.
            QString::DataPointer slice = block.data_ptr();
            slice.setBegin(start);
            // out - 1 is the terminator just written, so the size excludes it.
            slice.size = out - 1 - start;
            *m_pieces[i].target = QString(std::move(slice));
        }
        // Resets the builder for the next record; pieces from one record never reach the next
        // block.
        m_count = 0;
        m_units = 0;
    }

  private:
    // UTF-8 to UTF-16 with QString::fromUtf8's replacement of malformed input; never more units than bytes.
    char16_t *decode(std::string_view utf8, char16_t *out)
    {
        const auto *s = reinterpret_cast<const unsigned char *>(utf8.data());
        const std::size_t n = utf8.size();
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
            // A nonzero mask means one of the 16 bytes has its high bit set; the scalar loop and
            // the decoder take over from that block.
            if (_mm_movemask_epi8(v))
                break;
            // Unpacking with zero widens each ASCII byte into one UTF-16 unit, eight units per
            // store.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(out + i + 8), _mm_unpackhi_epi8(v, zero));
        }
#endif
        for (; i < n && s[i] < 0x80; ++i)
            out[i] = s[i];
        // Pure ASCII: one unit per byte, so the end is out + n.
        if (i == n)
            return out + n;
        // A non-ASCII byte starts a sequence, so the rest decodes on its own.
        QChar *end = m_decoder.appendToBuffer(reinterpret_cast<QChar *>(out + i),
                                              QByteArrayView(utf8.data() + i, qsizetype(n - i)));
        return reinterpret_cast<char16_t *>(end);
    }

    struct Piece
    {
        std::string_view utf8;
        QString *target = nullptr;
    };
    Piece m_pieces[8];
    int m_count = 0;
    qsizetype m_units = 0;
    char m_id[64] = {};
    // Stateless makes each appendToBuffer call independent, so a truncated sequence at the end of
    // one field is not carried into the next. ConvertInitialBom keeps a leading U+FEFF instead of
    // dropping it.
    QStringDecoder m_decoder{QStringDecoder::Utf8,
                             QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom};
};

class CatalogBuilder
{
  public:
    explicit CatalogBuilder(const QString &sourceId) : m_sourceId(sourceId) {}

    // Clears the attributes first, so a second #EXTINF before any stream line does not inherit the
    // first one's group, logo or guide id.
    void onExtinf(std::string_view line)
    {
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
        // No title: the name becomes "Channel " plus the number the next entry will get. For
        // example, after four entries an untitled #EXTINF names the next stream "Channel 5".
        if (comma == std::string_view::npos || comma + 1 == line.size()) {
            m_name = {};
            m_channelNameNumber = m_entryCount + 1;
        } else {
            m_name = trimmed(line.substr(comma + 1));
            m_channelNameNumber = 0;
        }
    }

    void onGroupLine(std::string_view line)
    {
        // substr(8) skips "#EXTGRP:". An empty value keeps the group-title from #EXTINF. Because
        // onExtinf clears the group, an #EXTGRP placed before its #EXTINF is lost.
        const std::string_view group = trimmed(line.substr(8));
        if (!group.empty())
            m_group = group;
    }

    // Any other text line drops the pending name, but the group, logo and guide id stay for the
    // next stream line.
    void onOtherLine()
    {
        m_name = {};
        m_channelNameNumber = 0;
    }

    // Classifies the entry now; its records are made in finish(), once the list sizes are known.
    void onStreamLine(std::string_view address)
    {
        Entry e;
        e.number = ++m_entryCount;
        e.name = m_name;
        // Given when a title was read, Channel after an untitled #EXTINF, and Stream for a bare
        // address. A bare address that is the third entry becomes "Stream 3".
        e.nameKind = !m_name.empty()       ? NameKind::Given
                     : m_channelNameNumber ? NameKind::Channel
                                           : NameKind::Stream;
        e.nameNumber = m_channelNameNumber ? m_channelNameNumber : e.number;
        e.group = m_group.empty() ? std::string_view("General") : m_group;
        e.logo = startsWithHttp(m_logo) ? m_logo : std::string_view();
        e.guideId = m_guideId;
        e.address = address;

        const std::string_view name = entryName(e);
        // Classification reads the lower-cased address. A match on "/series/", an episode marker
        // in the name, or a video-file address in a group that groupNamesSeries accepts makes a
        // series entry. Otherwise "/movie/", "/vod/", a video file, or a group that
        // groupNamesMovies accepts in an address without "/live/" makes a movie, and everything
        // else is live.
        lowerInto(address, m_lowerAddress);
        const std::string_view l = m_lowerAddress;
        const bool video = isVideoFileAddress(l);
        e.marker = findEpisodeMarker(name);
        const bool series = l.find("/series/") != std::string_view::npos || e.marker.found ||
                            (video && groupNamesSeries(e.group));
        const bool movie =
            !series &&
            (l.find("/movie/") != std::string_view::npos || l.find("/vod/") != std::string_view::npos ||
             video || (l.find("/live/") == std::string_view::npos && groupNamesMovies(e.group)));
        e.kind = series ? CatalogKind::series : movie ? CatalogKind::movie : CatalogKind::live;
        // Per-kind tallies for this part let flush() reserve each list exactly.
        ++m_kindCounts[int(e.kind)];
        m_entries.push_back(e);

        // Clears the pending state so the next stream line starts from nothing.
        m_name = m_group = m_logo = m_guideId = {};
        m_channelNameNumber = 0;
    }

    // Maps a reserved list's whole pages in one call instead of one page fault per page as records are
    // written; only a hint (older kernels refuse it and the pages fault in as usual).
    template <typename T> static void prefault(QList<T> &list)
    {
#if defined(Q_OS_LINUX) && defined(MADV_POPULATE_WRITE)
        const auto begin = reinterpret_cast<quintptr>(list.data());
        const quintptr end = begin + quintptr(list.capacity()) * sizeof(T);
        // Rounds inward to whole 4096-byte pages inside the reserved capacity. For example, begin
        // 0x1010 with 0x3000 bytes gives from 0x2000 and to 0x4000, which is two pages.
        const quintptr page = 4096, from = (begin + page - 1) & ~(page - 1), to = end & ~(page - 1);
        if (to > from)
            madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
#else
        Q_UNUSED(list);
#endif
    }

    qsizetype pending() const
    {
        return qsizetype(m_entries.size());
    }

    // The records of the entries classified since the last call, made in entry order. Categories are kept
    // back for finish(): the write stores them kind by kind, as one list.
    ParsedCatalogBundle flush()
    {
        ParsedCatalogBundle part;
        // m_kindCounts counts only the entries made since the last flush, so each list is
        // allocated once at its final size.
        part.channels.reserve(m_kindCounts[int(CatalogKind::live)]);
        part.movies.reserve(m_kindCounts[int(CatalogKind::movie)]);
        part.episodes.reserve(m_kindCounts[int(CatalogKind::series)]);
        prefault(part.channels);
        prefault(part.movies);
        prefault(part.episodes);
        for (const Entry &e : m_entries) {
            switch (e.kind) {
            case CatalogKind::live:
                addChannel(part, e);
                break;
            case CatalogKind::movie:
                addMovie(part, e);
                break;
            case CatalogKind::series:
                addEpisode(part, e);
                break;
            }
        }
        m_entries.clear();
        // Reset so the next part's reservations cover only its own entries.
        std::fill(std::begin(m_kindCounts), std::end(m_kindCounts), 0);
        part.hasLive = part.hasMovies = part.hasSeries = true;
        return part;
    }

    // The last records and every category.
    ParsedCatalogBundle finish()
    {
        // Assigning {} rather than clearing also releases the vector's capacity once no more
        // entries will come.
        ParsedCatalogBundle part = flush();
        m_entries = {};
        for (auto &kind : m_categories) {
            // Categories go out in table index order; the lookup maps stay behind, so finish() is
            // called once at the end.
            part.categories.append(kind.list);
            kind.list.clear();
        }
        return part;
    }

  private:
    enum class NameKind : quint8 { Given, Channel, Stream };

    // One stream line, classified; views point into the input.
    struct Entry
    {
        // Views into the input text, valid only while that text lives, which means until the flush
        // that builds this entry's records.
        std::string_view name, group, logo, guideId, address;
        qint64 number = 0;
        qint64 nameNumber = 0;
        NameKind nameKind = NameKind::Given;
        CatalogKind kind = CatalogKind::live;
        EpisodeMarker marker;
    };

    // The entry's name as UTF-8; generated names live in a reused buffer.
    std::string_view entryName(const Entry &e)
    {
        // A generated name lives in m_generatedName, so the returned view holds only until the
        // next call; each caller uses it before calling again.
        if (e.nameKind == NameKind::Given)
            return e.name;
        m_generatedName =
            (e.nameKind == NameKind::Channel ? "Channel " : "Stream ") + std::to_string(e.nameNumber);
        return m_generatedName;
    }

    static QString numberedId(const char *prefix, qint64 n)
    {
        char buffer[48];
        // The 48-byte buffer fits the short prefixes used here plus at most 19 digits of a
        // non-negative qint64.
        const int len = std::snprintf(buffer, sizeof buffer, "%s%lld", prefix, static_cast<long long>(n));
        return QString::fromLatin1(buffer, len);
    }

    // byKey maps a lower-cased, trimmed group to its list index. lastGroup and lastIndex cache the
    // most recent raw group view.
    struct KindCategories
    {
        QList<MediaCategory> list;
        IndexByKey byKey;
        std::string_view lastGroup;
        int lastIndex = -1;
    };

    static OptText optional(std::string_view s)
    {
        return s.empty() ? OptText() : OptText(fromUtf8(s));
    }

    // Returns a reference into table.list that later appends can invalidate, so callers copy it at
    // once. Groups that differ only in case share one category, named after the first form seen.
    const QString &categoryFor(CatalogKind kind, std::string_view group)
    {
        KindCategories &table = m_categories[int(kind)];
        // Neighbouring entries mostly share their group: skip the lookup for a repeat.
        if (table.lastIndex >= 0 && group == table.lastGroup)
            return table.list[table.lastIndex].categoryId;
        table.lastGroup = group;
        std::string_view name = trimmed(group);
        if (name.empty())
            name = "General";
        lowerInto(name, m_key);
        if (auto it = table.byKey.find(std::string_view(m_key)); it != table.byKey.end()) {
            table.lastIndex = it->second;
            return table.list[it->second].categoryId;
        }
        table.lastIndex = int(table.list.size());
        MediaCategory category;
        category.sourceId = m_sourceId;
        category.kind = kind;
        // The id is the kind name, '_' and the 1-based position; the third new group of a kind
        // gets the suffix "_3", and sortOrder keeps the order of first appearance.
        category.categoryId = catalogKindName(kind) + u'_' + QString::number(table.list.size() + 1);
        category.name = fromUtf8(name);
        category.sortOrder = table.list.size();
        table.byKey.emplace(m_key, int(table.list.size()));
        table.list.append(std::move(category));
        return table.list.last().categoryId;
    }

    void addChannel(ParsedCatalogBundle &part, const Entry &e)
    {
        ChannelItem &item = part.channels.emplace_back();
        item.sourceId = m_sourceId;
        item.categoryId = categoryFor(CatalogKind::live, e.group);
        m_text.addId("m3u_live_", e.number, &item.streamId);
        m_text.add(entryName(e), &item.name);
        m_text.add(e.address, &item.streamUrl);
        m_text.add(e.logo, &item.logoUrl);
        m_text.add(e.guideId, &item.epgChannelId);
        m_text.build();
        // The channel number is the entry's position in the whole playlist, not within the part.
        item.channelNumber = e.number;
    }

    void addMovie(ParsedCatalogBundle &part, const Entry &e)
    {
        VodItem &item = part.movies.emplace_back();
        item.sourceId = m_sourceId;
        item.categoryId = categoryFor(CatalogKind::movie, e.group);
        m_text.addId("m3u_vod_", e.number, &item.streamId);
        m_text.add(entryName(e), &item.name);
        m_text.add(e.address, &item.streamUrl);
        m_text.add(e.logo, &item.posterUrl);
        m_text.build();
        // The entry number stands in for the added time, so later lines count as newer.
        item.addedAt = e.number;
    }

    void addEpisode(ParsedCatalogBundle &part, const Entry &e)
    {
        const qint64 n = e.number;
        const std::string_view logo = e.logo;
        const EpisodeMarker &marker = e.marker;
        const QString categoryId = categoryFor(CatalogKind::series, e.group);
        const std::string_view name = entryName(e);

        // Cuts the name at the episode marker, then strips trailing '-', '_', ':', '|' and the
        // spaces jsSpaceBefore reports. For example "Show - S01E02", with the marker at "S01E02",
        // becomes "Show". If the name starts with the marker, the whole trimmed name is used.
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
        if (base.empty())
            base = trimmed(name);

        // Key: category id (ASCII) + '_' + the lower-case base name.
        lowerInto(base, m_lowerName);
        // Keying by category as well means the same show in two groups becomes two series.
        m_key.clear();
        for (const QChar c : categoryId)
            m_key.push_back(char(c.unicode()));
        m_key.push_back('_');
        m_key.append(m_lowerName);
        int index;
        if (auto it = m_seriesByKey.find(std::string_view(m_key)); it != m_seriesByKey.end()) {
            index = it->second;
        } else {
            // A new series takes the next index. Its record goes into the current part, with the
            // poster and lastModified taken from this first episode.
            index = int(m_seriesIds.size());
            SeriesItem series;
            series.sourceId = m_sourceId;
            series.seriesId = numberedId("m3u_ser_", index + 1);
            series.categoryId = categoryId;
            series.name = fromUtf8(base);
            series.posterUrl = optional(logo);
            series.lastModified = n;
            m_seriesByKey.emplace(m_key, index);
            m_seriesIds.push_back(series.seriesId);
            part.series.append(std::move(series));
            m_episodeCounts.push_back(0);
        }
        // Counts this series' episodes so far. Two episodes of "News" without markers become
        // season 1, episodes 1 and 2.
        const qint64 count = ++m_episodeCounts[std::size_t(index)];

        M3uEpisodeRecord &episode = part.episodes.emplace_back();
        episode.sourceId = m_sourceId;
        episode.seriesId = m_seriesIds[std::size_t(index)];
        episode.seasonNumber = marker.found && marker.season >= 0 ? marker.season : 1;
        episode.episodeNumber = marker.found && marker.episode > 0 ? marker.episode : count;
        m_text.addId("m3u_ep_", n, &episode.episodeId);
        m_text.add(name, &episode.title);
        m_text.add(e.address, &episode.streamUrl);
        m_text.add(logo, &episode.thumbnailUrl);
        m_text.build();
    }

    const QString m_sourceId;
    // Series records leave with their part, so the ids stay here for the episodes that come later.
    std::vector<QString> m_seriesIds; // by series index; a series record never changes once made
    KindCategories m_categories[3];
    IndexByKey m_seriesByKey;
    std::vector<qint64> m_episodeCounts;
    std::vector<Entry> m_entries;
    qsizetype m_kindCounts[3] = {0, 0, 0};
    qint64 m_entryCount = 0;
    qint64 m_channelNameNumber = 0; // "#EXTINF" without a title: "Channel " and this number
    RecordText m_text;

    // The pending entry: views into the input, empty meaning none.
    std::string_view m_name, m_group, m_logo, m_guideId;
    std::string m_generatedName;
    std::string m_lowerAddress;
    std::string m_key;
    std::string m_lowerName;
};

// Finds line ends at "\n", "\r\n" or "\r" in one forward pass (each search resumes where the last one ended).
class LineSplitter
{
  public:
    explicit LineSplitter(std::string_view text) : m_text(text) {}

    // Caches the next '\n' and '\r' positions and searches again only once the position has passed
    // them, so the text is scanned once overall. For "a\r\nb" the lines are "a" and "b". A
    // trailing line break yields no empty last line, and empty text yields no line at all.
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
        return hit ? std::size_t(static_cast<const char *>(hit) - m_text.data()) : m_text.size();
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_nextLf = 0;
    std::size_t m_nextCr = 0;
    bool m_searched = false;
};

} // namespace

// "#EXTINF:" must match exactly, while "#extgrp:" matches in any ASCII case. Other '#' lines are
// skipped without touching the pending entry. The final part is always handed to the sink, even
// when it is empty.
bool M3uParserService::_parseM3uBytes(const QString &sourceId, QByteArrayView utf8, qsizetype segmentEntries,
                                      const std::function<bool(ParsedCatalogBundle &)> &sink)
{
    CatalogBuilder builder(sourceId);
    LineSplitter lines(std::string_view(utf8.data(), std::size_t(utf8.size())));
    std::string_view raw;
    while (lines.next(&raw)) {
        const std::string_view line = trimmed(raw);
        if (line.empty())
            continue;
        if (line.starts_with("#EXTINF:")) {
            builder.onExtinf(line);
        } else if (startsWithIgnoringAsciiCase(line, "#extgrp:")) {
            builder.onGroupLine(line);
        } else if (line[0] == '#') {
            continue;
        } else if (isStreamLine(line)) {
            builder.onStreamLine(line);
            // A segmentEntries of 1 or less flushes after every entry; a false from the sink ends
            // the parse at once.
            if (builder.pending() >= segmentEntries) {
                ParsedCatalogBundle part = builder.flush();
                if (!sink(part))
                    return false;
            }
        } else {
            builder.onOtherLine();
        }
    }
    ParsedCatalogBundle last = builder.finish();
    return sink(last);
}

ParsedCatalogBundle M3uParserService::_parseM3uBytes(const QString &sourceId, QByteArrayView utf8)
{
    // One part: the records of every entry and the categories.
    ParsedCatalogBundle bundle;
    // With the largest segment size no intermediate flush happens, so the sink runs once, with
    // finish()'s part.
    _parseM3uBytes(sourceId, utf8, std::numeric_limits<qsizetype>::max(), [&](ParsedCatalogBundle &part) {
        bundle = std::move(part);
        return true;
    });
    return bundle;
}

ParsedCatalogBundle M3uParserService::_parseM3uContent(const QString &sourceId, QStringView text)
{
    // Encodes the text to UTF-8 first; the temporary array outlives the parse, and every record
    // holds its own copy of its text.
    return _parseM3uBytes(sourceId, text.toUtf8());
}

} // namespace orvane
