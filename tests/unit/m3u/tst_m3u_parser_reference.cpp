// The playlist parser against a plain reference parser written from the playlist rules, with regular
// expressions, on generated playlists that reuse the same short texts as names, groups, guide ids and logos.
#include "m3u_parser_service.h"

#include <QRegularExpression>
#include <QTest>

#include <map>
#include <optional>
#include <random>

using namespace orvane;

namespace {

const QString kSource = QStringLiteral("src");
using Opt = std::optional<QString>;

// ---- the reference parser ----

ParsedCatalogBundle referenceParse(const QString &text)
{
    const QRegularExpression attribute(
        QStringLiteral("([A-Za-z0-9_-]+)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s,]+))"));
    const QRegularExpression videoFile(QStringLiteral("\\.(mp4|mkv|avi|mov|wmv|flv|webm)(\\?.*)?$"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression marker(QStringLiteral("(?:^|[\\s\\-_.\\(\\[])(?:S(\\d{1,2})\\s*[\\-_.]?\\s*E("
                                                   "\\d{1,3})|(\\d{1,2})x(\\d{1,3}))(?:$|[\\s\\-_.\\)\\]:])"),
                                    QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression turkish(
        QStringLiteral("(\\d{1,2})\\.?\\s*sezon\\s*(\\d{1,3})\\.?\\s*b[oö]l[uü]m"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression seriesWords(
        QStringLiteral("\\b(dizi|diziler|series|tv\\s*shows?|sezon|season|serial)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpression movieWords(QStringLiteral("\\b(film|filmler|movie|movies|vod|sinema|cinema)\\b"),
                                        QRegularExpression::CaseInsensitiveOption);

    ParsedCatalogBundle bundle;
    std::map<CatalogKind, QList<MediaCategory>> categories;
    std::map<QString, qsizetype> seriesByKey;
    std::map<QString, qint64> episodeCounts;
    const auto categoryFor = [&](CatalogKind kind, QString group) {
        group = group.trimmed();
        if (group.isEmpty())
            group = QStringLiteral("General");
        QList<MediaCategory> &list = categories[kind];
        for (const MediaCategory &c : list) {
            if (c.name.toLower() == group.toLower())
                return c.categoryId;
        }
        list.append({kSource, catalogKindName(kind) + QStringLiteral("_") + QString::number(list.size() + 1),
                     kind, group, list.size()});
        return list.last().categoryId;
    };

    Opt name, group, logo, guideId;
    qint64 count = 0;
    for (const QString &raw : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith(QStringLiteral("#EXTINF:"))) {
            group = logo = guideId = std::nullopt;
            for (auto it = attribute.globalMatch(line); it.hasNext();) {
                const auto m = it.next();
                const QString value = (m.capturedStart(2) >= 0   ? m.captured(2)
                                       : m.capturedStart(3) >= 0 ? m.captured(3)
                                                                 : m.captured(4))
                                          .trimmed();
                if (value.isEmpty())
                    continue;
                const QString key = m.captured(1).toLower();
                if (key == QStringLiteral("group-title") || key == QStringLiteral("tvg-group") ||
                    key == QStringLiteral("group") || key == QStringLiteral("category"))
                    group = value;
                else if (key == QStringLiteral("tvg-logo") || key == QStringLiteral("logo"))
                    logo = value;
                else if (key == QStringLiteral("tvg-id"))
                    guideId = value;
            }
            QChar quote;
            qsizetype comma = -1;
            for (qsizetype i = 8; i < line.size(); ++i) {
                if (!quote.isNull()) {
                    if (line[i] == quote)
                        quote = QChar();
                } else if (line[i] == u'"' || line[i] == u'\'') {
                    quote = line[i];
                } else if (line[i] == u',') {
                    comma = i;
                }
            }
            name = comma < 0 || comma == line.size() - 1
                       ? QStringLiteral("Channel ") + QString::number(count + 1)
                       : line.mid(comma + 1).trimmed();
        } else if (line.toUpper().startsWith(QStringLiteral("#EXTGRP:"))) {
            if (const QString g = line.mid(8).trimmed(); !g.isEmpty())
                group = g;
        } else if (line.startsWith(u'#')) {
            continue;
        } else if (line.startsWith(QStringLiteral("http://")) ||
                   line.startsWith(QStringLiteral("https://")) ||
                   line.startsWith(QStringLiteral("rtmp://")) || line.startsWith(QStringLiteral("rtsp://"))) {
            const qint64 n = ++count;
            const QString entryName =
                name && !name->isEmpty() ? *name : QStringLiteral("Stream ") + QString::number(n);
            const QString entryGroup =
                group && !group->trimmed().isEmpty() ? group->trimmed() : QStringLiteral("General");
            const Opt entryLogo = logo && (logo->startsWith(QStringLiteral("http://")) ||
                                           logo->startsWith(QStringLiteral("https://")))
                                      ? logo
                                      : std::nullopt;
            const QString lower = line.toLower();
            const bool video = videoFile.match(lower).hasMatch();
            QRegularExpressionMatch m = marker.match(entryName);
            bool turkishForm = false;
            if (!m.hasMatch()) {
                m = turkish.match(entryName);
                turkishForm = true;
            }
            const bool series = lower.contains(QStringLiteral("/series/")) || m.hasMatch() ||
                                (video && seriesWords.match(entryGroup).hasMatch());
            const bool movie =
                !series &&
                (lower.contains(QStringLiteral("/movie/")) || lower.contains(QStringLiteral("/vod/")) ||
                 video ||
                 (!lower.contains(QStringLiteral("/live/")) && movieWords.match(entryGroup).hasMatch()));
            if (series) {
                qint64 season = 1, episode = 0;
                if (m.hasMatch()) {
                    const int first = !turkishForm && m.capturedStart(1) < 0 ? 3 : 1;
                    bool ok = false;
                    if (const qint64 s = m.captured(first).toLongLong(&ok); ok)
                        season = s;
                    if (const qint64 e = m.captured(first + 1).toLongLong(&ok); ok)
                        episode = e;
                }
                QString base = entryName.left(m.hasMatch() ? m.capturedStart(0) : entryName.size());
                base.remove(QRegularExpression(QStringLiteral("[\\s\\-_:|]+$")));
                base = base.trimmed();
                if (base.isEmpty())
                    base = entryName.trimmed();
                const QString categoryId = categoryFor(CatalogKind::series, entryGroup);
                const QString key = categoryId + QStringLiteral("_") + base.toLower();
                if (!seriesByKey.count(key)) {
                    SeriesItem s;
                    s.sourceId = kSource;
                    s.seriesId = QStringLiteral("m3u_ser_") + QString::number(bundle.series.size() + 1);
                    s.categoryId = categoryId;
                    s.name = base;
                    s.posterUrl = entryLogo;
                    s.lastModified = n;
                    seriesByKey[key] = bundle.series.size();
                    bundle.series.append(s);
                }
                const SeriesItem &s = bundle.series[seriesByKey[key]];
                const qint64 c = ++episodeCounts[key];
                bundle.episodes.append({kSource, s.seriesId, QStringLiteral("m3u_ep_") + QString::number(n),
                                        season, episode > 0 ? episode : c, entryName, line, entryLogo});
            } else if (movie) {
                VodItem v;
                v.sourceId = kSource;
                v.streamId = QStringLiteral("m3u_vod_") + QString::number(n);
                v.categoryId = categoryFor(CatalogKind::movie, entryGroup);
                v.name = entryName;
                v.streamUrl = line;
                v.posterUrl = entryLogo;
                v.addedAt = n;
                bundle.movies.append(v);
            } else {
                bundle.channels.append({kSource, QStringLiteral("m3u_live_") + QString::number(n),
                                        categoryFor(CatalogKind::live, entryGroup), entryName, line,
                                        entryLogo, guideId, n});
            }
            name = group = logo = guideId = std::nullopt;
        } else {
            name = std::nullopt;
        }
    }
    for (CatalogKind kind : {CatalogKind::live, CatalogKind::movie, CatalogKind::series})
        bundle.categories += categories[kind];
    bundle.hasLive = bundle.hasMovies = bundle.hasSeries = true;
    return bundle;
}

// ---- generated playlists ----

// The same short texts serve as names, groups, guide ids, logos and parts of addresses.
const QStringList kTexts = {QStringLiteral("News"),
                            QStringLiteral("news"),
                            QStringLiteral("NEWS "),
                            QStringLiteral("a"),
                            QStringLiteral("A"),
                            QStringLiteral("1"),
                            QStringLiteral("2"),
                            QStringLiteral("Movies"),
                            QStringLiteral("MOVIES"),
                            QStringLiteral("Series"),
                            QStringLiteral("Live"),
                            QStringLiteral("General"),
                            QStringLiteral("film"),
                            QStringLiteral("TV Shows"),
                            QStringLiteral("x.mp4"),
                            QStringLiteral("S01E02"),
                            QStringLiteral("Harbor"),
                            QStringLiteral("Harbor S01E02"),
                            QStringLiteral("harbor s01e03"),
                            QStringLiteral("Harbor 1x04"),
                            QStringLiteral("1. sezon 5. bölüm"),
                            QStringLiteral("http://l/a.png"),
                            QStringLiteral("/rel.png"),
                            QStringLiteral("Ünïcode"),
                            QStringLiteral(" "),
                            QStringLiteral("")};

QString generatePlaylist(std::uint32_t seed, int entries)
{
    std::mt19937 random(seed);
    const auto pick = [&] { return kTexts[int(random() % kTexts.size())]; };
    const QStringList keys = {QStringLiteral("group-title"), QStringLiteral("tvg-id"),
                              QStringLiteral("tvg-logo"),    QStringLiteral("group"),
                              QStringLiteral("category"),    QStringLiteral("logo"),
                              QStringLiteral("tvg-group"),   QStringLiteral("tvg-name")};
    const QStringList paths = {QStringLiteral("live/"), QStringLiteral("movie/"), QStringLiteral("series/"),
                               QStringLiteral("vod/"),  QStringLiteral(""),       QStringLiteral("x/")};
    const QStringList endings = {QStringLiteral(".ts"), QStringLiteral(".mkv"), QStringLiteral(".mp4?t=1"),
                                 QStringLiteral(""), QStringLiteral(".M3U8")};
    const QStringList schemes = {QStringLiteral("http://"), QStringLiteral("https://"),
                                 QStringLiteral("rtmp://"), QStringLiteral("udp://")};
    QString out = QStringLiteral("#EXTM3U\n");
    for (int e = 0; e < entries; ++e) {
        if (random() % 6) {
            out += QStringLiteral("#EXTINF:-1");
            for (int a = int(random() % 4); a > 0; --a) {
                const QString value = pick();
                switch (random() % 3) {
                case 0:
                    out += QStringLiteral(" ") + keys[int(random() % keys.size())] + QStringLiteral("=\"") +
                           value + u'"';
                    break;
                case 1:
                    out += QStringLiteral(" ") + keys[int(random() % keys.size())] + QStringLiteral("='") +
                           value + u'\'';
                    break;
                default:
                    out += QStringLiteral(" ") + keys[int(random() % keys.size())] + QStringLiteral("=") +
                           QString(value).remove(u' ');
                }
            }
            if (random() % 8)
                out += QStringLiteral(",") + pick() +
                       (random() % 4 ? QString() : QStringLiteral(" group=") + pick().remove(u' '));
            out += u'\n';
        }
        if (random() % 5 == 0)
            out += QStringLiteral("#EXTGRP:") + pick() + u'\n';
        if (random() % 12 == 0)
            out += QStringLiteral("relative/path.ts\n");
        if (random() % 12 == 0)
            out += QStringLiteral("#EXTVLCOPT:x=1\n");
        const QString name = pick().remove(u' ');
        out += schemes[int(random() % schemes.size())] + QStringLiteral("h/") +
               paths[int(random() % paths.size())] + (name.isEmpty() ? QStringLiteral("n") : name) +
               endings[int(random() % endings.size())] +
               (random() % 3 ? QStringLiteral("\n") : QStringLiteral("\r\n"));
    }
    return out;
}

QString show(const QString &s)
{
    return QStringLiteral("\"") + s + u'"';
}
QString show(const Opt &s)
{
    return s ? show(*s) : QStringLiteral("none");
}
QString show(qint64 n)
{
    return QString::number(n);
}

struct Comparison
{
    QStringList mismatches;
    template <typename T>
    void field(const char *list, qsizetype row, const char *name, const T &actual, const T &expected)
    {
        if (!(actual == expected))
            mismatches << QStringLiteral("%1 %2 %3: got %4, want %5")
                              .arg(QLatin1String(list))
                              .arg(row)
                              .arg(QLatin1String(name), show(actual), show(expected));
    }
};

} // namespace

class TestM3uParserReference : public QObject
{
    Q_OBJECT
  private slots:
    void matchesReference_data();
    void matchesReference();
};

void TestM3uParserReference::matchesReference_data()
{
    QTest::addColumn<QString>("playlist");
    QTest::newRow("groups, names and ids alike") << QStringLiteral(
        "#EXTM3U\n"
        "#EXTINF:-1 tvg-id=\"News\" group-title=\"news\" tvg-logo=\"News\",News\nhttp://h/live/1\n"
        "#EXTINF:-1 tvg-id=\"news\" group-title=\"News\",news\nhttp://h/movie/news.mkv\n"
        "#EXTINF:-1 group-title=\"News\",News S01E02\nhttp://h/news\n");
    for (std::uint32_t seed : {1u, 2u, 3u, 4u})
        QTest::addRow("seed %u", seed) << generatePlaylist(seed, 400);
}

void TestM3uParserReference::matchesReference()
{
    QFETCH(QString, playlist);
    const ParsedCatalogBundle want = referenceParse(playlist);
    const ParsedCatalogBundle got = M3uParserService::_parseM3uContent(kSource, playlist);

    QVERIFY(!want.channels.isEmpty() && !want.movies.isEmpty() && !want.episodes.isEmpty());
    QCOMPARE(got.categories.size(), want.categories.size());
    QCOMPARE(got.channels.size(), want.channels.size());
    QCOMPARE(got.movies.size(), want.movies.size());
    QCOMPARE(got.series.size(), want.series.size());
    QCOMPARE(got.episodes.size(), want.episodes.size());
    QVERIFY(got.hasLive && got.hasMovies && got.hasSeries);
    Comparison c;
    for (qsizetype i = 0; i < want.categories.size(); ++i) {
        const MediaCategory &a = got.categories[i], &w = want.categories[i];
        c.field("category", i, "sourceId", a.sourceId, w.sourceId);
        c.field("category", i, "categoryId", a.categoryId, w.categoryId);
        c.field("category", i, "kind", catalogKindName(a.kind), catalogKindName(w.kind));
        c.field("category", i, "name", a.name, w.name);
        c.field("category", i, "sortOrder", a.sortOrder, w.sortOrder);
    }
    for (qsizetype i = 0; i < want.channels.size(); ++i) {
        const ChannelItem &a = got.channels[i], &w = want.channels[i];
        c.field("channel", i, "sourceId", a.sourceId, w.sourceId);
        c.field("channel", i, "streamId", a.streamId, w.streamId);
        c.field("channel", i, "categoryId", a.categoryId, w.categoryId);
        c.field("channel", i, "name", a.name, w.name);
        c.field("channel", i, "streamUrl", a.streamUrl, w.streamUrl);
        c.field("channel", i, "logoUrl", a.logoUrl, w.logoUrl);
        c.field("channel", i, "epgChannelId", a.epgChannelId, w.epgChannelId);
        c.field("channel", i, "channelNumber", a.channelNumber, w.channelNumber);
    }
    for (qsizetype i = 0; i < want.movies.size(); ++i) {
        const VodItem &a = got.movies[i], &w = want.movies[i];
        c.field("movie", i, "sourceId", a.sourceId, w.sourceId);
        c.field("movie", i, "streamId", a.streamId, w.streamId);
        c.field("movie", i, "categoryId", a.categoryId, w.categoryId);
        c.field("movie", i, "name", a.name, w.name);
        c.field("movie", i, "streamUrl", a.streamUrl, w.streamUrl);
        c.field("movie", i, "posterUrl", a.posterUrl, w.posterUrl);
        c.field("movie", i, "rating", a.rating, w.rating);
        c.field("movie", i, "containerExtension", a.containerExtension, w.containerExtension);
        c.field("movie", i, "addedAt", a.addedAt, w.addedAt);
    }
    for (qsizetype i = 0; i < want.series.size(); ++i) {
        const SeriesItem &a = got.series[i], &w = want.series[i];
        c.field("series", i, "sourceId", a.sourceId, w.sourceId);
        c.field("series", i, "seriesId", a.seriesId, w.seriesId);
        c.field("series", i, "categoryId", a.categoryId, w.categoryId);
        c.field("series", i, "name", a.name, w.name);
        c.field("series", i, "posterUrl", a.posterUrl, w.posterUrl);
        c.field("series", i, "lastModified", a.lastModified, w.lastModified);
        QVERIFY(!a.backdropUrl && !a.plot && !a.castInfo && !a.genre && !a.releaseDate && !a.rating);
    }
    for (qsizetype i = 0; i < want.episodes.size(); ++i) {
        const M3uEpisodeRecord &a = got.episodes[i], &w = want.episodes[i];
        c.field("episode", i, "sourceId", a.sourceId, w.sourceId);
        c.field("episode", i, "seriesId", a.seriesId, w.seriesId);
        c.field("episode", i, "episodeId", a.episodeId, w.episodeId);
        c.field("episode", i, "seasonNumber", a.seasonNumber, w.seasonNumber);
        c.field("episode", i, "episodeNumber", a.episodeNumber, w.episodeNumber);
        c.field("episode", i, "title", a.title, w.title);
        c.field("episode", i, "streamUrl", a.streamUrl, w.streamUrl);
        c.field("episode", i, "thumbnailUrl", a.thumbnailUrl, w.thumbnailUrl);
    }
    QVERIFY2(c.mismatches.isEmpty(), qPrintable(QStringLiteral("%1 mismatches, first: %2")
                                                    .arg(c.mismatches.size())
                                                    .arg(c.mismatches.mid(0, 8).join(QStringLiteral("; ")))));
}

QTEST_GUILESS_MAIN(TestM3uParserReference)
#include "tst_m3u_parser_reference.moc"
