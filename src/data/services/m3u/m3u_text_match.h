#pragma once

#include <cstddef>
#include <string_view>

// Exact, linear-time matchers for the M3U parser, working on UTF-8 bytes. They reproduce the playlist
// rules' regular expressions with ECMAScript meaning: ASCII \d, \w, \b; \s is ECMAScript's Unicode set;
// case-insensitive matching folds ASCII letters only (plus ö/Ö and ü/Ü where a pattern names them).
namespace orvane::m3u {

inline bool isAsciiSpace(unsigned char c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}
// The byte length of a multi-byte white-space character at pos (U+0085 only when withNextLine), or 0.
std::size_t multiByteSpaceAt(std::string_view s, std::size_t pos, bool withNextLine);

// Bytes of the white-space character starting at / ending before a position (0 when there is none).
// "trim" is Unicode White_Space plus U+FEFF; "js" is ECMAScript's \s (no U+0085).
inline std::size_t trimSpaceAt(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return 0;
    const auto c = static_cast<unsigned char>(s[pos]);
    return c < 0x80 ? std::size_t(isAsciiSpace(c)) : multiByteSpaceAt(s, pos, true);
}
inline std::size_t jsSpaceAt(std::string_view s, std::size_t pos)
{
    if (pos >= s.size())
        return 0;
    const auto c = static_cast<unsigned char>(s[pos]);
    return c < 0x80 ? std::size_t(isAsciiSpace(c)) : multiByteSpaceAt(s, pos, false);
}
std::size_t trimSpaceBefore(std::string_view s, std::size_t end);
std::size_t jsSpaceBefore(std::string_view s, std::size_t end);

std::string_view trimmedSlow(std::string_view s);
inline std::string_view trimmed(std::string_view s)
{
    // White space is either one ASCII byte or ends in a byte >= 0x80: ASCII non-space ends need no trim.
    if (s.empty())
        return s;
    const auto first = static_cast<unsigned char>(s.front()), last = static_cast<unsigned char>(s.back());
    if (first < 0x80 && !isAsciiSpace(first) && last < 0x80 && !isAsciiSpace(last))
        return s;
    return trimmedSlow(s);
}

constexpr bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}
constexpr bool isAsciiWord(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit(c) || c == '_';
}
inline char asciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c;
}
bool startsWithIgnoringAsciiCase(std::string_view s, std::string_view lowerPrefix);
bool isAscii(std::string_view s);

enum class AttributeKey { None, Group, Logo, GuideId };

// Every key=value attribute of a line, left to right, without overlap; values trimmed, empty ones skipped.
template <typename Sink> void forEachAttribute(std::string_view line, Sink &&sink);
// The index of the last comma outside quotes after "#EXTINF:", or npos.
std::size_t titleComma(std::string_view line);

// \.(mp4|mkv|avi|mov|wmv|flv|webm)(\?.*)?$ on a lower-cased address.
bool isVideoFileAddress(std::string_view lowerAddress);

struct EpisodeMarker
{
    bool found = false;
    std::size_t start = 0; // byte offset of the match in the name
    long long season = -1; // -1: not given
    long long episode = -1;
};
// The season/episode marker forms (S01E02, 1x05, ...), then the Turkish "1. sezon 5. bölüm" form.
EpisodeMarker findEpisodeMarker(std::string_view name);

// \b(dizi|diziler|series|tv\s*shows?|sezon|season|serial)\b and
// \b(film|filmler|movie|movies|vod|sinema|cinema)\b.
bool groupNamesSeries(std::string_view group);
bool groupNamesMovies(std::string_view group);

// Implementation of the attribute scan (header-only so the sink inlines).
struct AttributeMatch
{
    std::string_view key;
    std::string_view value;
    std::size_t end = 0;
};
bool matchAttributeAt(std::string_view line, std::size_t keyStart, std::size_t keyEnd,
                      std::size_t *quoteMissFrom, AttributeMatch *out);
AttributeKey classifyAttributeKey(std::string_view key);

// [\w-] by table: the attribute scan tests every byte of a line.
struct AttributeKeyChars
{
    bool table[256] = {};
    constexpr AttributeKeyChars()
    {
        for (int c = 0; c < 256; ++c)
            table[c] = isAsciiWord(char(c)) || c == '-';
    }
};
inline constexpr AttributeKeyChars kAttributeKeyChars;
inline bool isAttributeKeyChar(char c)
{
    return kAttributeKeyChars.table[static_cast<unsigned char>(c)];
}

template <typename Sink> void forEachAttribute(std::string_view line, Sink &&sink)
{
    // Positions from which a double / single quote has no closing partner: a failed search is never repeated.
    std::size_t quoteMissFrom[2] = {std::string_view::npos, std::string_view::npos};
    std::size_t pos = 0;
    const std::size_t n = line.size();
    while (pos < n) {
        if (!isAttributeKeyChar(line[pos])) {
            ++pos;
            continue;
        }
        std::size_t keyEnd = pos;
        while (keyEnd < n && isAttributeKeyChar(line[keyEnd]))
            ++keyEnd;
        // "=" must follow the key, perhaps after white space (which starts with a space or a byte >= 0x80).
        const auto next = keyEnd < n ? static_cast<unsigned char>(line[keyEnd]) : 0;
        if (next != '=' && (next == 0 || (next < 0x80 && !isAsciiSpace(next)))) {
            pos = keyEnd;
            continue;
        }
        AttributeMatch m;
        // A match can only start at a key run's first character: later starts share the same run end.
        if (!matchAttributeAt(line, pos, keyEnd, quoteMissFrom, &m)) {
            pos = keyEnd;
            continue;
        }
        pos = m.end;
        const std::string_view value = trimmed(m.value);
        if (value.empty())
            continue;
        const AttributeKey kind = classifyAttributeKey(m.key);
        if (kind != AttributeKey::None)
            sink(kind, value);
    }
}

} // namespace orvane::m3u
