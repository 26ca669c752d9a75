/*
 * Implements the byte-level matchers declared in the header, each reproducing one regular
 * expression of the playlist rules with a hand-written forward scan over UTF-8 bytes. The
 * white-space helpers multiByteSpaceAt, spaceBefore and skipJsSpaces sit underneath the higher
 * matchers: the attribute scan, the title-comma search, the video-address test, the episode-marker
 * search and the group-word tests. Every function works from byte offsets into the caller's
 * string_view and returns lengths, offsets or views into that same text. matchAttributeAt shares a
 * two-slot quote-miss cache with its caller, so an unclosed quote is searched for only once per
 * line.
 */
#include "m3u_text_match.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvane::m3u {

namespace {

constexpr auto npos = std::string_view::npos;

// Reads a byte as unsigned so that comparisons against lead bytes such as 0xC2 work where char is
// signed; i must be below s.size().
inline unsigned char at(std::string_view s, std::size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

// The first '"', '\'' or ',' at or after i, or n.
std::size_t findQuoteOrComma(const char *s, std::size_t i, std::size_t n)
{
#if defined(__SSE2__)
    // Each 16-byte block is compared against all three characters at once, and the OR of the three
    // equality results has 0xFF in every lane that matched.
    const __m128i dq = _mm_set1_epi8('"'), sq = _mm_set1_epi8('\''), cm = _mm_set1_epi8(',');
    for (; i + 16 <= n; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, dq), _mm_cmpeq_epi8(v, sq)), _mm_cmpeq_epi8(v, cm));
        // movemask packs one bit per lane, with bit 0 for the lowest address, so the count of
        // trailing zeros is the offset of the first hit; e.g. mask 0b1000 means a hit at i + 3.
        if (const int mask = _mm_movemask_epi8(hit))
            return i + std::size_t(__builtin_ctz(unsigned(mask)));
    }
#endif
    // Handles the tail shorter than 16 bytes, or the whole range when SSE2 is unavailable; returns
    // n when nothing is found.
    for (; i < n; ++i) {
        if (s[i] == '"' || s[i] == '\'' || s[i] == ',')
            return i;
    }
    return n;
}

} // namespace

// Multi-byte white space shared by both sets: U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000, U+FEFF.
std::size_t multiByteSpaceAt(std::string_view s, std::size_t pos, bool withNextLine)
{
    // Precondition: pos < s.size(), since the lead byte is read unchecked; left counts the bytes
    // available for the sequence.
    const std::size_t left = s.size() - pos;
    const unsigned char b0 = at(s, pos);
    // C2 A0 is U+00A0 and C2 85 is U+0085, the latter counted only for the trim set; a C2 lead
    // with no second byte falls through to the length check and yields 0.
    if (b0 == 0xC2 && left >= 2) {
        const unsigned char b1 = at(s, pos + 1);
        return (b1 == 0xA0 || (withNextLine && b1 == 0x85)) ? 2 : 0;
    }
    if (left < 3)
        return 0;
    const unsigned char b1 = at(s, pos + 1), b2 = at(s, pos + 2);
    switch (b0) {
    case 0xE1:
        return (b1 == 0x9A && b2 == 0x80) ? 3 : 0;
    // E2 80 80..8A covers U+2000..U+200A, E2 80 A8/A9/AF are U+2028, U+2029 and U+202F, and E2 81
    // 9F is U+205F.
    case 0xE2:
        if (b1 == 0x80)
            return ((b2 >= 0x80 && b2 <= 0x8A) || b2 == 0xA8 || b2 == 0xA9 || b2 == 0xAF) ? 3 : 0;
        return (b1 == 0x81 && b2 == 0x9F) ? 3 : 0;
    case 0xE3:
        return (b1 == 0x80 && b2 == 0x80) ? 3 : 0;
    // EF BB BF is U+FEFF, the byte order mark.
    case 0xEF:
        return (b1 == 0xBB && b2 == 0xBF) ? 3 : 0;
    default:
        return 0;
    }
}

namespace {

// Length of the white-space character ending exactly at end, found by testing the last byte as
// ASCII, then a 2-byte sequence at end-2, then a 3-byte one at end-3.
std::size_t spaceBefore(std::string_view s, std::size_t end, bool withNextLine)
{
    if (end == 0)
        return 0;
    const unsigned char c = at(s, end - 1);
    if (c < 0x80)
        return isAsciiSpace(c) ? 1 : 0;
    // Lead bytes are never continuation bytes, so a complete sequence ending here is decoded as such.
    if (end >= 2 && multiByteSpaceAt(s, end - 2, withNextLine) == 2)
        return 2;
    // E.g. for "a" followed by U+3000 (bytes 61 E3 80 80) with end 4, the last byte is a
    // continuation byte, the 2-byte test at 2 fails, and the 3-byte test at 1 returns 3.
    if (end >= 3 && multiByteSpaceAt(s, end - 3, withNextLine) == 3)
        return 3;
    return 0;
}

// jsSpaceAt returns 0 at the end of s, which stops the loop there.
std::size_t skipJsSpaces(std::string_view s, std::size_t pos)
{
    while (std::size_t len = jsSpaceAt(s, pos))
        pos += len;
    return pos;
}

// Returns 0 when pos is at the end or on a non-digit.
std::size_t digitRun(std::string_view s, std::size_t pos)
{
    std::size_t end = pos;
    while (end < s.size() && isAsciiDigit(s[end]))
        ++end;
    return end - pos;
}

// The digits have already been checked by digitRun, and callers pass at most 3 of them, so values
// stay below 1000; e.g. "07" gives 7.
long long digitsValue(std::string_view s, std::size_t pos, std::size_t len)
{
    long long v = 0;
    for (std::size_t i = 0; i < len; ++i)
        v = v * 10 + (s[pos + i] - '0');
    return v;
}

// A position past the end simply fails, so matchers may probe beyond the string without checking
// first.
inline bool isChar(std::string_view s, std::size_t pos, char c)
{
    return pos < s.size() && s[pos] == c;
}
inline bool isCharCi(std::string_view s, std::size_t pos, char lower)
{
    return pos < s.size() && asciiLower(s[pos]) == lower;
}

// [\s\-_.\(\[] : bytes of the separator before a marker.
std::size_t markerLeadAt(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return 0;
    const char c = s[pos];
    if (c == '-' || c == '_' || c == '.' || c == '(' || c == '[')
        return 1;
    // Returns the lead's byte length (1 for punctuation, up to 3 for a multi-byte space) so the
    // caller knows where the body begins.
    return jsSpaceAt(s, pos);
}

// (?:$|[\s\-_.\)\]:]) : only tested, never consumed.
bool markerEndsAt(std::string_view s, std::size_t pos)
{
    // End of string counts as a valid end, matching the $ alternative.
    if (pos >= s.size())
        return true;
    const char c = s[pos];
    return c == '-' || c == '_' || c == '.' || c == ')' || c == ']' || c == ':' || jsSpaceAt(s, pos) > 0;
}

// S(\d{1,2})\s*[\-_.]?\s*E(\d{1,3}) | (\d{1,2})x(\d{1,3}), then the end test. A digit run longer than
// its bound can never match: the next character would be a digit where none of the followers is allowed.
bool markerBodyAt(std::string_view s, std::size_t q, EpisodeMarker *out)
{
    // E.g. "s01 - e12": k = 2, the space, dash and space are skipped so r lands on 'e', m = 2, and
    // the end of string passes the end test, giving season 1, episode 12.
    if (isCharCi(s, q, 's')) {
        const std::size_t k = digitRun(s, q + 1);
        if (k < 1 || k > 2)
            return false;
        std::size_t r = skipJsSpaces(s, q + 1 + k);
        if (isChar(s, r, '-') || isChar(s, r, '_') || isChar(s, r, '.'))
            ++r;
        r = skipJsSpaces(s, r);
        if (!isCharCi(s, r, 'e'))
            return false;
        const std::size_t m = digitRun(s, r + 1);
        if (m < 1 || m > 3 || !markerEndsAt(s, r + 1 + m))
            return false;
        // season and episode are written only on success, so out is left untouched when the body
        // fails.
        out->season = digitsValue(s, q + 1, k);
        out->episode = digitsValue(s, r + 1, m);
        return true;
    }
    // NxM form, e.g. "2x05": k = 1, the x sits at q + 1, m = 2, giving season 2 and episode 5; a
    // leading 's' never reaches here.
    const std::size_t k = digitRun(s, q);
    if (k < 1 || k > 2 || !isCharCi(s, q + k, 'x'))
        return false;
    const std::size_t m = digitRun(s, q + k + 1);
    if (m < 1 || m > 3 || !markerEndsAt(s, q + k + 1 + m))
        return false;
    out->season = digitsValue(s, q, k);
    out->episode = digitsValue(s, q + k + 1, m);
    return true;
}

// lowerWord must already be lower-case, and pos must not exceed s.size() or the length subtraction
// would wrap.
bool matchWordCi(std::string_view s, std::size_t pos, std::string_view lowerWord)
{
    if (s.size() - pos < lowerWord.size())
        return false;
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        if (asciiLower(s[pos + i]) != lowerWord[i])
            return false;
    }
    return true;
}

// [oö] / [uü] under case-insensitive matching: the ASCII letter in either case or the umlaut in either case.
std::size_t umlautVowelAt(std::string_view s, std::size_t pos, char ascii, unsigned char lowerSecond,
                          unsigned char upperSecond)
{
    if (isCharCi(s, pos, ascii))
        return 1;
    // 0xC3 followed by lowerSecond or upperSecond is the two-byte UTF-8 form of the umlaut, e.g.
    // C3 B6 for ö and C3 96 for Ö.
    if (pos + 1 < s.size() && at(s, pos) == 0xC3 &&
        (at(s, pos + 1) == lowerSecond || at(s, pos + 1) == upperSecond))
        return 2;
    return 0;
}

// (\d{1,2})\.?\s*sezon\s*(\d{1,3})\.?\s*b[oö]l[uü]m
bool turkishMarkerAt(std::string_view s, std::size_t p, EpisodeMarker *out)
{
    // E.g. "1. sezon 5. bölüm": k = 1, the dot and space are skipped, "sezon" matches, episodeAt
    // points at 5, and ö and ü each take two bytes, so r advances by 1 + len past them; no
    // boundary test applies on either side.
    const std::size_t k = digitRun(s, p);
    if (k < 1 || k > 2)
        return false;
    std::size_t r = p + k;
    if (isChar(s, r, '.'))
        ++r;
    r = skipJsSpaces(s, r);
    if (!matchWordCi(s, r, "sezon"))
        return false;
    r = skipJsSpaces(s, r + 5);
    const std::size_t m = digitRun(s, r);
    if (m < 1 || m > 3)
        return false;
    // Kept because r moves on past the digits and the optional dot.
    const std::size_t episodeAt = r;
    r += m;
    if (isChar(s, r, '.'))
        ++r;
    r = skipJsSpaces(s, r);
    if (!isCharCi(s, r, 'b'))
        return false;
    std::size_t len = umlautVowelAt(s, r + 1, 'o', 0xB6, 0x96);
    if (!len)
        return false;
    r += 1 + len;
    if (!isCharCi(s, r, 'l'))
        return false;
    len = umlautVowelAt(s, r + 1, 'u', 0xBC, 0x9C);
    if (!len || !isCharCi(s, r + 1 + len, 'm'))
        return false;
    out->season = digitsValue(s, p, k);
    out->episode = digitsValue(s, episodeAt, m);
    return true;
}

inline bool wordEndsAt(std::string_view s, std::size_t pos)
{
    return pos >= s.size() || !isAsciiWord(s[pos]);
}

template <std::size_t N>
bool groupHasWord(std::string_view g, const std::string_view (&words)[N], bool withTvShows)
{
    // A word may start only where \b allows: at a word character not preceded by one. Every word
    // is tried at each start, so "diziler" still matches even though "dizi" fails its end test
    // there.
    for (std::size_t p = 0; p < g.size(); ++p) {
        if (!isAsciiWord(g[p]) || (p > 0 && isAsciiWord(g[p - 1])))
            continue;
        for (std::string_view w : words) {
            if (matchWordCi(g, p, w) && wordEndsAt(g, p + w.size()))
                return true;
        }
        // Any ECMAScript spaces may separate "tv" and "show", followed either by "s" and a
        // boundary or directly by a boundary; "tvshow", "TV Shows" and "tv  show" all match.
        if (withTvShows && matchWordCi(g, p, "tv")) {
            const std::size_t r = skipJsSpaces(g, p + 2);
            if (matchWordCi(g, r, "show")) {
                const std::size_t e = r + 4;
                if ((isCharCi(g, e, 's') && wordEndsAt(g, e + 1)) || wordEndsAt(g, e))
                    return true;
            }
        }
    }
    return false;
}

} // namespace

std::size_t trimSpaceBefore(std::string_view s, std::size_t end)
{
    return spaceBefore(s, end, true);
}
std::size_t jsSpaceBefore(std::string_view s, std::size_t end)
{
    return spaceBefore(s, end, false);
}

std::string_view trimmedSlow(std::string_view s)
{
    // Leading white space is skipped forward; trailing white space is then removed from the back
    // one character at a time.
    std::size_t b = 0, e = s.size();
    while (std::size_t len = trimSpaceAt(s, b))
        b += len;
    while (e > b) {
        const std::size_t len = trimSpaceBefore(s, e);
        // Stops at a non-space character or when removing it would cross b; for text made only of
        // white space, b reaches the end first and the result is empty.
        if (!len || e - len < b)
            break;
        e -= len;
    }
    return s.substr(b, e - b);
}

bool startsWithIgnoringAsciiCase(std::string_view s, std::string_view lowerPrefix)
{
    return s.size() >= lowerPrefix.size() && matchWordCi(s, 0, lowerPrefix);
}

bool isAscii(std::string_view s)
{
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

bool matchAttributeAt(std::string_view line, std::size_t keyStart, std::size_t keyEnd,
                      std::size_t *quoteMissFrom, AttributeMatch *out)
{
    // Takes the key run [keyStart, keyEnd), accepts optional spaces, '=', optional spaces and then
    // a quoted or unquoted value, and reports in out->end where the caller should resume scanning.
    std::size_t q = skipJsSpaces(line, keyEnd);
    if (!isChar(line, q, '='))
        return false;
    q = skipJsSpaces(line, q + 1);
    if (q >= line.size())
        return false;
    const char c = line[q];
    if (c == '"' || c == '\'') {
        // Slot 0 caches double quotes and slot 1 single quotes; missFrom is a position after which
        // no quote of that kind exists.
        std::size_t &missFrom = quoteMissFrom[c == '"' ? 0 : 1];
        // A start before the recorded miss still has a partner (at the latest the quote at
        // missFrom itself); a start at or after it cannot have one, so memchr is skipped.
        if (missFrom == npos || q < missFrom) {
            const void *close = std::memchr(line.data() + q + 1, c, line.size() - q - 1);
            if (close) {
                const std::size_t closeAt = static_cast<const char *>(close) - line.data();
                out->key = line.substr(keyStart, keyEnd - keyStart);
                out->value = line.substr(q + 1, closeAt - q - 1);
                // Resuming after the closing quote keeps commas and key-like text inside the value
                // from being read as attributes.
                out->end = closeAt + 1;
                return true;
            }
            // No closing quote follows q, so none follows any later position either; the value
            // falls through to the unquoted reading.
            missFrom = q;
        }
    }
    // An unquoted run (an unclosed quote is read as part of it).
    if (c == ',' || jsSpaceAt(line, q))
        return false;
    std::size_t r = q;
    // E.g. in tvg-id=abc,Name the value is abc and end is the comma.
    while (r < line.size() && line[r] != ',' && !jsSpaceAt(line, r))
        ++r;
    out->key = line.substr(keyStart, keyEnd - keyStart);
    out->value = line.substr(q, r - q);
    out->end = r;
    return true;
}

AttributeKey classifyAttributeKey(std::string_view key)
{
    // 11 is the length of the longest accepted key, "group-title", which also keeps the lower-case
    // copy inside the 12-byte buffer.
    if (key.size() > 11)
        return AttributeKey::None;
    char lower[12];
    for (std::size_t i = 0; i < key.size(); ++i)
        lower[i] = asciiLower(key[i]);
    const std::string_view k(lower, key.size());
    // Several spellings map to one kind; the lower-cased copy makes the comparison ASCII
    // case-insensitive.
    if (k == "group-title" || k == "tvg-group" || k == "group" || k == "category")
        return AttributeKey::Group;
    if (k == "tvg-logo" || k == "logo")
        return AttributeKey::Logo;
    if (k == "tvg-id")
        return AttributeKey::GuideId;
    return AttributeKey::None;
}

std::size_t titleComma(std::string_view line)
{
    std::size_t comma = npos;
    const std::size_t n = line.size();
    // Scanning begins after the 8 bytes of "#EXTINF:"; a shorter line yields npos.
    std::size_t i = 8;
    while (i < n) {
        i = findQuoteOrComma(line.data(), i, n);
        if (i >= n)
            break;
        const char c = line[i];
        if (c == ',') {
            // Each comma outside quotes replaces the previous one, so the last one wins; e.g. in
            // #EXTINF:-1 tvg-name="A, B",Title the quoted comma is jumped over and the comma
            // before Title is returned.
            comma = i++;
            continue;
        }
        // Inside quotes nothing counts until the same quote closes them (an unclosed one runs to the end).
        const void *close = std::memchr(line.data() + i + 1, c, n - i - 1);
        if (!close)
            break;
        i = std::size_t(static_cast<const char *>(close) - line.data()) + 1;
    }
    return comma;
}

bool isVideoFileAddress(std::string_view l)
{
    static constexpr std::string_view kExtensions[] = {"mp4", "mkv", "avi", "mov", "wmv", "flv", "webm"};
    // "." does not match line terminators: a query holding U+2028 / U+2029 cannot reach the end.
    std::size_t lastTerminatorEnd = 0;
    // lastTerminatorEnd is the byte after the last such sequence, or 0 when there is none, which
    // lets every '?' pass.
    for (std::size_t i = l.find('\xE2'); i != npos && i + 2 < l.size(); i = l.find('\xE2', i + 1)) {
        if (at(l, i + 1) == 0x80 && (at(l, i + 2) == 0xA8 || at(l, i + 2) == 0xA9))
            lastTerminatorEnd = i + 3;
    }
    for (std::size_t i = l.find('.'); i != npos; i = l.find('.', i + 1)) {
        // Fewer than four bytes from the dot cannot hold the dot and a three-letter extension, and
        // later dots leave even fewer, so the search ends.
        if (l.size() - i < 4)
            break;
        const char first = l[i + 1];
        // Quick filter on the first letters of the seven extensions: m, a, w and f.
        if (first != 'm' && first != 'a' && first != 'w' && first != 'f')
            continue;
        for (std::string_view ext : kExtensions) {
            if (l.compare(i + 1, ext.size(), ext) != 0)
                continue;
            const std::size_t after = i + 1 + ext.size();
            // E.g. "a.mp4?x=1" matches, while "a.mp4.part" does not, because the '.' after mp4 is
            // neither the end nor '?'.
            if (after == l.size() || (l[after] == '?' && after >= lastTerminatorEnd))
                return true;
        }
    }
    return false;
}

EpisodeMarker findEpisodeMarker(std::string_view name)
{
    // Both marker forms begin with "s" or a digit.
    const auto canStartBody = [name](std::size_t q) {
        return q < name.size() && (asciiLower(name[q]) == 's' || isAsciiDigit(name[q]));
    };
    EpisodeMarker m;
    for (std::size_t p = 0; p < name.size(); ++p) {
        // Only at offset 0 may the body start with no lead in front of it.
        if (p == 0 && canStartBody(0) && markerBodyAt(name, 0, &m)) {
            m.found = true;
            m.start = 0;
            return m;
        }
        // An ASCII lead is one byte long, so the body would start at the next byte.
        if (static_cast<unsigned char>(name[p]) < 0x80 && !canStartBody(p + 1))
            continue;
        // A non-ASCII byte is always tried, because a multi-byte space lead ends further on. start
        // is p, so the match includes its lead: in "Show - S01E02" the marker starts at the space
        // before S.
        if (const std::size_t lead = markerLeadAt(name, p);
            lead && canStartBody(p + lead) && markerBodyAt(name, p + lead, &m)) {
            m.found = true;
            m.start = p;
            return m;
        }
    }
    // The Turkish form is tried only when no S/x marker exists anywhere in the name, at each digit
    // from the left.
    for (std::size_t p = 0; p < name.size(); ++p) {
        if (isAsciiDigit(name[p]) && turkishMarkerAt(name, p, &m)) {
            m.found = true;
            m.start = p;
            return m;
        }
    }
    // found is false and season and episode keep -1.
    return {};
}

bool groupNamesSeries(std::string_view group)
{
    static constexpr std::string_view kWords[] = {"dizi", "diziler", "series", "sezon", "season", "serial"};
    return groupHasWord(group, kWords, true);
}

bool groupNamesMovies(std::string_view group)
{
    static constexpr std::string_view kWords[] = {"film", "filmler", "movie", "movies",
                                                  "vod",  "sinema",  "cinema"};
    return groupHasWord(group, kWords, false);
}

} // namespace orvane::m3u
