/*
 * Builds a reproducible synthetic M3U playlist from a seed. One std::mt19937 drives every choice,
 * so the same entry count and seed always give the same bytes. Each entry draws a kind (live,
 * movie or series), then a group and title from the word tables, then one of four attribute styles
 * and optional #EXTGRP and #EXTVLCOPT lines, and ends with its stream URL. Every third entry ends
 * its lines with CRLF and the others with LF.
 */
#include "m3u_playlist_generator.h"

#include <random>
#include <string>

namespace orvane::bench {

namespace {

// Some group names hold a comma or a pipe, so a parser must honour quoting when the group sits
// inside an attribute value.
const char *const kLiveGroups[] = {"News",        "Sports", "Kids",        "Music, Live",
                                   "Documentary", "Local",  "UK | General"};
const char *const kMovieGroups[] = {"Movies", "Filmler", "VOD Action", "Cinema, Classics", "Movies 4K"};
const char *const kSeriesGroups[] = {"Series", "Diziler", "TV Shows", "Season Pass"};
const char *const kWords[] = {
    "Harbor", "North", "Crown", "Blue",  "River",   "Echo",        "Summit",
    "Atlas",  "Nova",  "Delta", "Orbit", "Prairie", "Caf\xC3\xA9", "K\xC4\xB1y\xC4\xB1"};

// Picks a word by taking rng() modulo the table size. Each call advances the shared generator, so
// the order of calls fixes the output.
std::string word(std::mt19937 &rng)
{
    return kWords[rng() % std::size(kWords)];
}

} // namespace

QByteArray generateM3uPlaylist(int entries, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string out = "\xEF\xBB\xBF#EXTM3U url-tvg=\"http://epg.example/guide.xml\"\n";
    // Reserves about 260 bytes per entry so the appends below rarely need to grow the buffer.
    out.reserve(std::size_t(entries) * 260);
    for (int i = 0; i < entries; ++i) {
        // Entries 0, 3, 6 and so on end with CRLF and the rest with LF, which mixes line ends
        // within one file.
        const std::string eol = (i % 3 == 0) ? "\r\n" : "\n";
        const unsigned kind = rng() % 10; // 5 live, 3 movie, 2 series
        const std::string id = std::to_string(i);
        std::string logo = "http://logos.example/" + id + ".png";
        std::string attrs;
        std::string title;
        std::string url;
        std::string group;
        if (kind < 5) {
            group = kLiveGroups[rng() % std::size(kLiveGroups)];
            // One live title in four ends in " HD, Backup", which puts a comma in the title after
            // the comma that closes the attributes.
            title = word(rng) + " " + word(rng) + (rng() % 4 == 0 ? " HD, Backup" : " TV");
            url = "http://line.example:8080/live/user/pass/" + id + ".ts";
        } else if (kind < 8) {
            group = kMovieGroups[rng() % std::size(kMovieGroups)];
            // rng() % 55 yields 0 to 54, so the years run from 1970 to 2024.
            title = "The " + word(rng) + " " + word(rng) + " (" + std::to_string(1970 + rng() % 55) + ")";
            url = "http://line.example:8080/movie/user/pass/" + id + (rng() % 2 ? ".mkv" : ".mp4");
        } else {
            group = kSeriesGroups[rng() % std::size(kSeriesGroups)];
            const unsigned form = rng() % 3;
            const std::string show = word(rng) + " " + word(rng);
            // Seasons run from 1 to 9 and episodes from 1 to 30.
            const std::string s = std::to_string(1 + rng() % 9), e = std::to_string(1 + rng() % 30);
            // Form 0 pads the episode to two digits, so s=3 and e=7 gives "S03E07". Form 1 gives
            // "3x7", and form 2 puts each number before a word.
            title = form == 0   ? show + " S0" + s + "E" + (e.size() < 2 ? "0" + e : e)
                    : form == 1 ? show + " " + s + "x" + e
                                : show + " " + s + ". Sezon " + e + ". B\xC3\xB6l\xC3\xBCm";
            url = "http://line.example:8080/series/user/pass/" + id + ".mp4";
        }
        // Only style 0 writes tvg-name, and only styles 0 and 1 carry group-title. With styles 2
        // and 3 the group appears only if the #EXTGRP line below is drawn.
        switch (rng() % 4) {
        case 0: // double quotes, comma inside a value
            attrs = "tvg-id=\"ch" + id + ".example\" tvg-name=\"" + title + "\" tvg-logo=\"" + logo +
                    "\" group-title=\"" + group + "\"";
            break;
        case 1: // single quotes
            attrs = "tvg-id='ch" + id + "' tvg-logo='" + logo + "' group-title='" + group + "'";
            break;
        case 2: // unquoted values (no group: #EXTGRP below)
            attrs = "tvg-id=ch" + id + " tvg-logo=" + logo;
            break;
        default: // no attributes but a logo; group by #EXTGRP
            attrs = "tvg-logo=\"" + logo + "\"";
            break;
        }
        out += "#EXTINF:-1 " + attrs + "," + title + eol;
        // Values 2 and 3 out of 0 to 3 add #EXTGRP to half the entries, whatever the attribute
        // style, so some entries state their group twice.
        if (rng() % 4 >= 2)
            out += "#EXTGRP:" + group + eol;
        // One entry in eight gets a VLC option line between #EXTINF and the URL.
        if (rng() % 8 == 0)
            out += "#EXTVLCOPT:http-user-agent=Mozilla/5.0" + eol;
        out += url + eol;
    }
    return QByteArray(out.data(), qsizetype(out.size()));
}

} // namespace orvane::bench
