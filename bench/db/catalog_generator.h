/*
 * Builds a whole synthetic catalogue and guide in memory from one seeded 64-bit Mersenne Twister,
 * so the same source id and seed always give the same bundle, guide and clock. Every random draw
 * goes through `pick`, which takes the generator's next value modulo n, so adding, removing or
 * reordering a draw changes every value after it. Categories are filled first because channels,
 * movies and series draw their category ids from those ranges. The guide is written last, for the
 * guide ids the channels were given.
 */
#pragma once

#include "catalog_models.h"

#include <random>

namespace orvane::bench {

// A seeded catalogue shaped like a large real source: 2,000 categories, 200,000 channels, 150,000 movies,
// 20,000 series with 50,000 M3U episodes, and a guide of 2 to 7 days for each of 8,000 guide channels
// (about 860,000 programmes) that nine channels in ten name: big lists carry the same station many times.
struct GeneratedCatalog
{
    ParsedCatalogBundle bundle;
    QList<EpgProgram> guide;
    // Set to one minute past the sixth hour of the guide, a time every guide channel covers
    // because the shortest guide runs two days.
    qint64 nowMs = 0;
};

inline GeneratedCatalog generateCatalog(const QString &src, unsigned seed = 20240611)
{
    constexpr int kLiveCategories = 900, kMovieCategories = 800, kSeriesCategories = 300;
    constexpr int kChannels = 200'000, kMovies = 150'000, kSeries = 20'000, kEpisodes = 50'000;
    constexpr int kGuideChannels = 8'000;
    constexpr qint64 kHalfHour = 1'800'000, kDay = 86'400'000;
    std::mt19937_64 rng(seed);
    auto pick = [&](int n) { return int(rng() % quint64(n)); };
    const char *words[] = {"news", "sport",  "movie",  "kids",   "music",  "drama", "world",
                           "live", "prime",  "gold",   "star",   "one",    "max",   "plus",
                           "hd",   "cinema", "action", "family", "nature", "docs"};
    auto title = [&](int n) {
        QString t;
        for (int i = 0; i < n; ++i)
            t += (i ? QStringLiteral(" ") : QString()) + QString::fromLatin1(words[pick(20)]);
        return t;
    };

    GeneratedCatalog out;
    ParsedCatalogBundle &b = out.bundle;
    b.hasLive = b.hasMovies = b.hasSeries = true;
    // Each kind has its own category id range: live 0 to 899, movies 10,000 to 10,799 and series
    // 20,000 to 20,299. Each item below draws its category from its own kind's range.
    for (int i = 0; i < kLiveCategories; ++i)
        b.categories.append({src, QString::number(i), CatalogKind::live, "Live " + title(2), i});
    for (int i = 0; i < kMovieCategories; ++i)
        b.categories.append({src, QString::number(10'000 + i), CatalogKind::movie, "Movies " + title(2), i});
    for (int i = 0; i < kSeriesCategories; ++i)
        b.categories.append({src, QString::number(20'000 + i), CatalogKind::series, "Series " + title(2), i});

    b.channels.reserve(kChannels);
    for (int i = 0; i < kChannels; ++i) {
        // Ids start at 100,000 for channels, 500,000 for movies, 900,000 for series and 2,000,000
        // for episodes, so at these counts no two kinds share an id. Every name ends in its id, so
        // names are distinct too.
        const QString id = QString::number(100'000 + i);
        OptText epg;
        // Nine channels in ten name a guide id, spread over the list; a few are written loosely (case,
        // blanks), and one in ten of them has no guide.
        if (i % 10 != 9) {
            // 7919 shares no factor with 8,888 (80,000 / 9 in integer division), so neighbouring
            // channels land on scattered ids and every value recurs once per 8,888 channels. The
            // 888 values from 8,000 up get an id outside the guide. Channel 2 gives 15,838 mod
            // 8,888 = 6,950, hence "ch6950.example"; channel 0, a multiple of 7, gives "
            // Ch0.Example ".
            const int g = int((quint64(i) * 7919) % (kGuideChannels * 10 / 9));
            epg = g >= kGuideChannels ? QStringLiteral("other%1.example").arg(g)
                  : i % 7 == 0        ? QStringLiteral(" Ch%1.Example ").arg(g)
                                      : QStringLiteral("ch%1.example").arg(g);
        }
        // The channel number comes from pick(5000), so numbers repeat across the 200,000 channels.
        b.channels.append({src, id, QString::number(pick(kLiveCategories)), title(3) + " " + id,
                           "http://panel.example:8080/live/{username}/{password}/" + id + ".ts",
                           QStringLiteral("http://img.example/logo/%1.png").arg(i), epg, pick(5000)});
    }
    b.movies.reserve(kMovies);
    for (int i = 0; i < kMovies; ++i) {
        const QString id = QString::number(500'000 + i);
        OptText rating;
        // pick(10) > 1 holds for eight values in ten, so about 80% of movies get a rating from 0.0
        // to 9.9 in steps of 0.1; the rest stay empty.
        if (pick(10) > 1)
            rating = QString::number(pick(100) / 10.0, 'f', 1);
        b.movies.append({src, id, QString::number(10'000 + pick(kMovieCategories)), title(3) + " " + id,
                         "http://panel.example:8080/movie/{username}/{password}/" + id + ".mkv",
                         QStringLiteral("http://img.example/poster/%1.jpg").arg(i), rating,
                         QStringLiteral("mkv"), 1'600'000'000 + pick(100'000'000)});
    }
    b.series.reserve(kSeries);
    for (int i = 0; i < kSeries; ++i) {
        SeriesItem s;
        s.sourceId = src;
        s.seriesId = QString::number(900'000 + i);
        s.categoryId = QString::number(20'000 + pick(kSeriesCategories));
        s.name = title(2) + " " + s.seriesId;
        s.posterUrl = QStringLiteral("http://img.example/series/%1.jpg").arg(i);
        s.plot = title(12);
        s.genre = QString::fromLatin1(words[pick(20)]);
        // Three series in four get a rating, when pick(4) is non-zero.
        if (pick(4))
            s.rating = QString::number(pick(100) / 10.0, 'f', 1);
        s.lastModified = 1'600'000'000 + pick(100'000'000);
        b.series.append(std::move(s));
    }
    b.episodes.reserve(kEpisodes);
    for (int i = 0; i < kEpisodes; ++i) {
        // Episodes go round the series. Series s gets episodes i = s and s + 20,000, and also s +
        // 40,000 when s < 10,000, so it has two or three. The season is 1 plus (i / 20,000) mod 3
        // and the episode number 1 plus i / 60,000: i = 45,000 gives series 5,000, season 3,
        // episode 1.
        const int series = i % kSeries;
        b.episodes.append({src, QString::number(900'000 + series), QString::number(2'000'000 + i),
                           1 + i / kSeries % 3, 1 + i / (kSeries * 3), "Episode " + title(2),
                           QStringLiteral("http://panel.example/series/%1.mp4").arg(i), std::nullopt});
    }

    const qint64 start = 1'750'000'000'000;
    out.nowMs = start + 12 * kHalfHour + 60'000; // six hours into the guide
    // Guides last 2 to 7 days, 4.5 on average, and programmes average two half-hours. That is
    // about 108 programmes per channel and 864,000 in all.
    out.guide.reserve(kGuideChannels * 108);
    for (int c = 0; c < kGuideChannels; ++c) {
        // Guide rows carry the id passed through EpgProgram::normalizeId for each index below
        // 8,000, the range the channels' "ch" ids point into; the "other" ids never get
        // programmes.
        const QString channelId = EpgProgram::normalizeId(QStringLiteral("ch%1.example").arg(c));
        const qint64 end = start + (2 + c % 6) * kDay;
        // Programmes of half an hour to an hour and a half.
        for (qint64 at = start; at < end;) {
            // Each programme starts where the last stopped, so a channel's guide has no gaps or
            // overlaps. The last one may run past end by less than an hour and a half.
            const qint64 stop = at + (1 + pick(3)) * kHalfHour;
            out.guide.append(
                {src, channelId, at, stop, title(3), pick(3) ? std::nullopt : OptText(title(12))});
            at = stop;
        }
    }
    return out;
}

} // namespace orvane::bench
