/*
 * Exercises the movie and series detail controllers against a database seeded with two playlists
 * and a loopback panel that answers get_vod_info and get_series_info with scripted bodies. Each
 * case builds a fresh Detail, so the database, active playlist and panel request log start the
 * same every time. Controllers are created through open, with no wait, or loaded, which waits for
 * loading to end. The cases then check what was fetched, the pills, the header picture, the
 * episode rows and the PlaybackRequest built. Playback and favourite cases watch Navigator pushes
 * and the stored favourites.
 */
#include "app_state_fixture.h"
#include "movie_detail_controller.h"
#include "navigator.h"
#include "playback_launcher.h"
#include "playback_request.h"
#include "series_detail_controller.h"
#include "wait_for.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace orvane;
using namespace orvane::testing;
using namespace Qt::StringLiterals;

namespace {

// A state with two stored playlists: an M3U one ("pl", with stored series episodes) and an Xtream account
// ("xt") on the loopback panel; the Xtream one is active, so favourites are stored for it.
struct Detail
{
    // Owns the database, panel and app state; controllers receive its state through setState.
    AppStateFixture f;

    Detail()
    {
        MediaSource pl;
        pl.id = u"pl"_s;
        pl.name = u"Playlist"_s;
        pl.type = SourceType::m3uUrl;
        pl.createdAt = f.clock.addDays(-1);
        pl.m3uUrl = f.panel.baseUrl().toString() + u"/pl.m3u"_s;
        ParsedCatalogBundle bundle;
        bundle.hasSeries = true;
        SeriesItem show;
        show.sourceId = pl.id;
        show.seriesId = u"show"_s;
        show.name = u"Show"_s;
        bundle.series.append(show);
        // Seasons 3 and 2 stored out of order; no season 1.
        for (const auto &[season, episode] : {std::pair{3, 1}, std::pair{2, 2}, std::pair{2, 1}}) {
            M3uEpisodeRecord e;
            e.sourceId = pl.id;
            e.seriesId = show.seriesId;
            e.episodeId = u"s%1e%2"_s.arg(season).arg(episode);
            e.seasonNumber = season;
            e.episodeNumber = episode;
            e.title = u"Stored %1x%2"_s.arg(season).arg(episode);
            // Stream URLs point at a loopback port; the cases only read these stored rows and
            // never play them.
            e.streamUrl = u"http://127.0.0.1:9/%1.mkv"_s.arg(e.episodeId);
            bundle.episodes.append(e);
        }
        done(f.db->upsertSource(pl));
        // Stores the show and its three episodes as the catalogue of pl, then marks it synced at
        // the fixture clock.
        done(f.db->replaceCatalogForSource(pl.id, bundle));
        done(f.db->updateSourceLastSynced(pl.id, f.clock));

        MediaSource xt;
        xt.id = u"xt"_s;
        xt.name = u"Account"_s;
        xt.type = SourceType::xtream;
        xt.createdAt = f.clock.addDays(-1);
        xt.serverUrl = f.panel.baseUrl().toString();
        xt.username = u"u"_s;
        xt.password = u"p"_s;
        done(f.db->upsertSource(xt));
        // The Xtream account gets an empty catalogue: its movie and series rows come from the test
        // items, and their details from the panel answers.
        done(f.db->replaceCatalogForSource(xt.id, ParsedCatalogBundle{}));
        done(f.db->updateSourceLastSynced(xt.id, f.clock));
        f.initialize();
        // Makes xt active; waitIdle lets the follow-up work finish, and clearRequests drops that
        // startup traffic so each case counts only the requests its controllers make.
        waitForTask(f.state->setActivePlaylist(xt.id));
        f.waitIdle();
        f.panel.clearRequests();
    }

    // Wires a controller in the order state, item, start and returns it at once, still loading
    // when it has to fetch; the caller owns it, and destroying it closes the page.
    template <typename C> std::unique_ptr<C> open(const QVariantMap &item)
    {
        auto controller = std::make_unique<C>();
        controller->setState(f.state.get());
        controller->setItem(item);
        controller->start();
        return controller;
    }
    template <typename C> std::unique_ptr<C> loaded(const QVariantMap &item)
    {
        auto controller = open<C>(item);
        // On a 10 s timeout it only warns and returns the controller anyway, so the case's own
        // checks report the failure.
        if (!QTest::qWaitFor([&] { return !controller->loading(); }, 10000))
            qWarning("detail still loading");
        return controller;
    }
};

// A movie row with stream id 42 whose stream URL keeps its {username}/{password} placeholders;
// rating and container stay unset unless given, which decides the star and extension pills.
VodItem movie(const QString &sourceId, OptText rating = std::nullopt, OptText container = std::nullopt)
{
    VodItem m;
    m.sourceId = sourceId;
    m.streamId = u"42"_s;
    m.name = u"The Movie"_s;
    m.streamUrl = u"http://127.0.0.1:9/movie/{username}/{password}/42.mp4"_s;
    m.posterUrl = u"http://img/poster.jpg"_s;
    m.rating = std::move(rating);
    m.containerExtension = std::move(container);
    return m;
}

// The Xtream series 77 on xt; pass std::nullopt for a series with no poster.
SeriesItem xtreamSeries(OptText poster = u"http://img/series.jpg"_s)
{
    SeriesItem s;
    s.sourceId = u"xt"_s;
    s.seriesId = u"77"_s;
    s.name = u"Long Show"_s;
    s.posterUrl = std::move(poster);
    return s;
}

// get_series_info with seasons of episodes: {season: [[num, title, thumbnail], ...]}.
QByteArray seriesAnswer(const QList<std::pair<int, QList<std::tuple<int, QString, QString>>>> &seasons)
{
    QStringList members;
    for (const auto &[season, episodes] : seasons) {
        // Each episode id is the season followed by the episode number: season 1, episode 7 gives
        // "17", season 2, episode 3 gives "23". Titles and thumbnails are pasted into the JSON
        // unescaped, so they must not contain quotes.
        QStringList rows;
        for (const auto &[num, title, thumbnail] : episodes)
            rows.append(uR"({"id":"%1%2","episode_num":%2,"title":"%3","container_extension":"mkv",)"
                        uR"("info":{"movie_image":"%4","duration":"00:42:00"}})"_s.arg(season)
                            .arg(num)
                            .arg(title, thumbnail));
        members.append(u"\"%1\":[%2]"_s.arg(season).arg(rows.join(u',')));
    }
    // Seasons become object members in the order given, so an answer can list season 12 before
    // season 1.
    return (u"{\"info\":{},\"episodes\":{"_s + members.join(u',') + u"}}"_s).toUtf8();
}

} // namespace

class TstDetailControllers : public QObject
{
    Q_OBJECT

  private slots:
    void m3uMovieFetchesNothing()
    {
        Detail d;
        auto c = d.loaded<MovieDetailController>(movie(u"pl"_s, std::nullopt, u"mkv"_s).toMap());
        // An M3U playlist has no panel to ask, so no get_vod_info request is made and the text
        // fields stay empty.
        QCOMPARE(d.f.requestCount(u"get_vod_info"_s), 0);
        QCOMPARE(c->plot(), QString());
        QCOMPARE(c->director(), QString());
        QCOMPARE(c->cast(), QString());
        // With no fetched backdrop, the header falls back to the row's poster.
        QCOMPARE(c->headerUrl(), u"http://img/poster.jpg"_s);
        // The only pill is the container extension, upper-cased from "mkv".
        QCOMPARE(c->metaPills(), QStringList{u"MKV"_s});
        // A row whose playlist is gone acts the same: nothing fetched.
        auto orphan = d.loaded<MovieDetailController>(movie(u"gone"_s).toMap());
        QCOMPARE(d.f.requestCount(u"get_vod_info"_s), 0);
        // With no container set, no pill is produced at all.
        QVERIFY(orphan->metaPills().isEmpty());
    }

    void xtreamMovie_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QVariant>("rating"); // null: none stored
        QTest::addColumn<QStringList>("pills");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("subtitle");
        const QByteArray full = R"({"info":{"plot":"A plot.","genre":"Drama","director":"D. Rector",)"
                                R"("cast":"A, B","releasedate":"2020-01-02","duration":"01:40:00",)"
                                R"("backdrop_path":["http://img/backdrop.jpg"]}})";
        // Pills come in the order rating, release date, duration, genre, container; the header
        // takes the first backdrop_path entry, and the play subtitle is the genre.
        QTest::newRow("full detail, rating")
            << full << QVariant(u"7.5"_s)
            << QStringList{u"★ 7.5"_s, u"2020-01-02"_s, u"01:40:00"_s, u"Drama"_s, u"MP4"_s}
            << u"http://img/backdrop.jpg"_s << u"Drama"_s;
        // An empty stored rating still yields a bare star pill, and without a backdrop the header
        // is the poster.
        QTest::newRow("no backdrop, empty rating")
            << QByteArray(R"({"info":{"plot":"P"}})") << QVariant(QString()) << QStringList{u"★ "_s, u"MP4"_s}
            << u"http://img/poster.jpg"_s << QString();
        // A body that is not JSON leaves only the container pill and no subtitle.
        QTest::newRow("not JSON, no rating") << QByteArray("<html>") << QVariant() << QStringList{u"MP4"_s}
                                             << u"http://img/poster.jpg"_s << QString();
    }
    void xtreamMovie()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QVariant, rating);
        QFETCH(QStringList, pills);
        QFETCH(QString, header);
        QFETCH(QString, subtitle);
        Detail d;
        d.f.panel.setXtreamAnswer(u"get_vod_info"_s, answer);
        // An invalid QVariant means no stored rating; any string, even an empty one, is stored as
        // the rating.
        const OptText stored = rating.isValid() ? OptText(rating.toString()) : std::nullopt;
        auto c = d.open<MovieDetailController>(movie(u"xt"_s, stored, u"mp4"_s).toMap());
        // Play while loading goes without a subtitle.
        QVERIFY(c->loading());
        QCOMPARE(c->playRequest().subtitle, QString());
        QVERIFY(QTest::qWaitFor([&] { return !c->loading(); }, 10000));
        QCOMPARE(d.f.requestCount(u"get_vod_info"_s), 1);
        // The request asks for the row's stream id.
        QCOMPARE(d.f.panel.requestsTo(u"get_vod_info"_s).first().queryValue(u"vod_id"_s), u"42"_s);
        QCOMPARE(c->metaPills(), pills);
        QCOMPARE(c->headerUrl(), header);
        const PlaybackRequest r = c->playRequest();
        QCOMPARE(r.subtitle, subtitle);
        QCOMPARE(r.kind, CatalogKind::movie);
        QCOMPARE(r.itemId, u"42"_s);
        // The stream URL in the request still holds the placeholders.
        QCOMPARE(r.streamUrl, movie(u"xt"_s).streamUrl);
        QCOMPARE(r.posterUrl, u"http://img/poster.jpg"_s);
        // A movie request carries no episode list, no channel list and no episode index.
        QVERIFY(r.episodes.isEmpty() && r.channels.isEmpty() && !r.episodeIndex);
    }

    void hostileTextIsClamped()
    {
        Detail d;
        VodItem m = movie(u"pl"_s);
        m.name = QString(64 * 1024, u'\u202E');                    // right-to-left overrides
        m.name[DetailController::kTitleLimit - 1] = QChar(0xD83D); // a pair cut at the limit
        auto c = d.loaded<MovieDetailController>(m.toMap());
        // The title must fit the limit, end with the ellipsis U+2026, and not leave a lone high
        // surrogate just before it.
        QVERIFY(c->title().size() <= DetailController::kTitleLimit);
        QVERIFY(!c->title().at(c->title().size() - 2).isHighSurrogate());
        QVERIFY(c->title().endsWith(QChar(0x2026)));
    }

    void leavingBeforeTheDetailArrives()
    {
        Detail d;
        d.f.panel.setXtreamAnswer(u"get_vod_info"_s, R"({"info":{"plot":"late"}})");
        d.f.panel.setXtreamAnswer(u"get_series_info"_s, seriesAnswer({{1, {{1, u"E"_s, QString()}}}}));
        TestPanel::Knobs slow;
        // Each answer is held back 400 ms, long enough to destroy two controllers while their
        // requests are still open.
        slow.delayMs = 400;
        d.f.panel.setKnobs(u"get_vod_info"_s, slow);
        d.f.panel.setKnobs(u"get_series_info"_s, slow);
        auto gone = d.open<MovieDetailController>(movie(u"xt"_s).toMap());
        auto goneSeries = d.open<SeriesDetailController>(xtreamSeries().toMap());
        auto stays = d.open<MovieDetailController>(movie(u"xt"_s).toMap());
        // Both movie requests must reach the panel before the pages go, so their answers are still
        // on the way when the controllers are destroyed.
        QVERIFY(QTest::qWaitFor([&] { return d.f.requestCount(u"get_vod_info"_s) == 2; }, 5000));
        gone.reset();
        goneSeries.reset();
        // The answers still arrive and are dropped for the closed pages.
        QVERIFY(QTest::qWaitFor([&] { return !stays->loading(); }, 5000));
        QCOMPARE(stays->plot(), u"late"_s);
        // Gives the late answers for the destroyed controllers time to be delivered while the test
        // is still running.
        QTest::qWait(200);
    }

    void m3uSeriesReadsStoredEpisodes()
    {
        Detail d;
        SeriesItem show;
        show.sourceId = u"pl"_s;
        show.seriesId = u"show"_s;
        show.name = u"Show"_s;
        // An empty stored rating still gives a bare star pill.
        show.rating = u""_s;
        show.releaseDate = u"2019"_s;
        auto c = d.loaded<SeriesDetailController>(show.toMap());
        QCOMPARE(d.f.requestCount(u"get_series_info"_s), 0);
        // Seasons are listed in ascending order, although season 3 was stored first.
        QCOMPARE(c->seasonsForQml(), (QVariantList{2, 3}));
        QCOMPARE(c->selectedSeason(), 2); // the first one, though it is not season 1
        QCOMPARE(c->episodeRows().size(), 2);
        // Season 2 rows are ordered by episode number, so 2x1 comes first although 2x2 was stored
        // before it.
        QCOMPARE(c->episodeRows().at(0).title, u"Stored 2x1"_s);
        QCOMPARE(c->metaPills(), (QStringList{u"★ "_s, u"2019"_s}));
        QVERIFY(!c->noEpisodes());

        QSignalSpy reset(c->episodes(), &QAbstractItemModel::modelReset);
        c->selectSeason(3);
        QCOMPARE(c->selectedSeason(), 3);
        // In the list {2, 3}, season 3 sits at index 1.
        QCOMPARE(c->selectedSeasonIndex(), 1);
        QCOMPARE(c->episodeRows().size(), 1);
        // Switching the season resets the episode model exactly once.
        QCOMPARE(reset.size(), 1);
        QCOMPARE(d.f.requestCount(u"get_series_info"_s), 0);
    }

    void xtreamSeriesWithoutEpisodes_data()
    {
        QTest::addColumn<QByteArray>("answer");
        // Three shapes of an empty answer: no seasons, seasons with no episodes, and a body that
        // is not JSON.
        QTest::newRow("no episodes") << QByteArray(R"({"info":{},"episodes":{}})");
        QTest::newRow("empty seasons") << QByteArray(R"({"episodes":{"1":[],"2":[]}})");
        QTest::newRow("not JSON") << QByteArray("<html>");
    }
    void xtreamSeriesWithoutEpisodes()
    {
        QFETCH(QByteArray, answer);
        Detail d;
        d.f.panel.setXtreamAnswer(u"get_series_info"_s, answer);
        auto c = d.loaded<SeriesDetailController>(xtreamSeries().toMap());
        QCOMPARE(d.f.requestCount(u"get_series_info"_s), 1);
        QVERIFY(c->noEpisodes());
        QVERIFY(c->seasonsForQml().isEmpty());
        // -1 marks that no season is selected.
        QCOMPARE(c->selectedSeason(), -1);
        QCOMPARE(c->episodes()->rowCount(), 0);
        // With no episodes, even index 0 yields no request.
        QVERIFY(!c->episodeRequest(0));
    }

    void episodeRequests()
    {
        Detail d;
        QList<std::tuple<int, QString, QString>> first;
        // Season 1 has seven episodes; only the seventh is titled "Title", and only the first has
        // its own thumbnail.
        for (int n = 1; n <= 7; ++n)
            first.append(
                {n, n == 7 ? u"Title"_s : u"Part %1"_s.arg(n), n == 1 ? u"http://img/e1.jpg"_s : QString()});
        d.f.panel.setXtreamAnswer(u"get_series_info"_s,
                                  seriesAnswer({{12, {{105, u"Late"_s, QString()}}}, {1, first}}));
        auto c = d.loaded<SeriesDetailController>(xtreamSeries().toMap());
        QCOMPARE(c->seasonsForQml(), (QVariantList{1, 12}));
        // The lower season is selected first.
        QCOMPARE(c->selectedSeason(), 1);

        const auto seventh = c->episodeRequest(6);
        QVERIFY(seventh);
        // Season and episode numbers are padded to two digits and followed by the title.
        QCOMPARE(seventh->subtitle, u"S01E07 · Title"_s);
        // The item id joins the series id and the episode id with '_': 77 and 17 (season 1,
        // episode 7) give 77_17.
        QCOMPARE(seventh->itemId, u"77_17"_s);
        QCOMPARE(seventh->title, u"Long Show"_s);
        QCOMPARE(seventh->seriesId, u"77"_s);
        QCOMPARE(seventh->kind, CatalogKind::series);
        QCOMPARE(seventh->sourceId, u"xt"_s);
        // The stream URL is built from the episode id and its container extension, keeping the
        // credential placeholders.
        QVERIFY(seventh->streamUrl.endsWith(u"/series/{username}/{password}/17.mkv"_s));
        // Without a thumbnail the series poster stands in, in the request and in the row.
        QCOMPARE(seventh->posterUrl, u"http://img/series.jpg"_s);
        QCOMPARE(c->episodeRows().at(6).thumbnailUrl, u"http://img/series.jpg"_s);
        QCOMPARE(c->episodeRows().at(0).thumbnailUrl, u"http://img/e1.jpg"_s);
        QCOMPARE(c->episodeRequest(0)->posterUrl, u"http://img/e1.jpg"_s);
        // The fallback title is "E" followed by the episode number.
        QCOMPARE(c->episodeRows().at(6).fallbackTitle, u"E7"_s);
        QCOMPARE(c->episodeRows().at(6).duration, u"00:42:00"_s);
        // Index 7 is one past the seven episodes, so no request is made.
        QVERIFY(!c->episodeRequest(7));

        c->selectSeason(12);
        // Numbers wider than two digits are kept whole: episode 105 gives E105.
        QVERIFY(c->episodeRequest(0)->subtitle.startsWith(u"S12E105 · "_s));

        // No poster at all: the row has no picture, only the initials.
        auto bare = d.loaded<SeriesDetailController>(xtreamSeries(std::nullopt).toMap());
        QCOMPARE(bare->episodeRows().at(6).thumbnailUrl, QString());
        QCOMPARE(bare->episodeRows().at(6).fallbackTitle, u"E7"_s);
        QCOMPARE(bare->headerUrl(), QString());
    }

    void playingTheThirdEpisodePassesTheSeason()
    {
        Detail d;
        QList<std::tuple<int, QString, QString>> episodes;
        for (int n = 1; n <= 5; ++n)
            episodes.append({n, u"Ep %1"_s.arg(n), QString()});
        d.f.panel.setXtreamAnswer(u"get_series_info"_s, seriesAnswer({{2, episodes}}));
        auto c = d.loaded<SeriesDetailController>(xtreamSeries().toMap());
        // No window takes the page here, so the launcher frees the session at once: read it on the spot.
        std::optional<PlaybackRequest> pushed;
        QString page;
        // The push carries the session in its properties; the lambda copies the request while the
        // session still exists.
        const auto connection = connect(Navigator::instance(), &Navigator::pushRequested, this,
                                        [&](const QString &url, const QVariantMap &properties, int) {
                                            page = url;
                                            auto *session = qobject_cast<PlaybackSession *>(
                                                properties.value(u"session"_s).value<QObject *>());
                                            if (session)
                                                pushed = session->request;
                                        });
        // Index 2 is the third episode of season 2.
        c->playEpisode(2);
        QVERIFY(QTest::qWaitFor([&] { return pushed.has_value(); }, 5000));
        disconnect(connection);
        QCOMPARE(page, Navigator::pageUrl(QString::fromLatin1(PlaybackLauncher::kPage)));
        // The request carries the whole selected season and the index within it.
        QCOMPARE(pushed->episodes, c->selectedEpisodes());
        QCOMPARE(pushed->episodes.size(), 5);
        QCOMPARE(pushed->episodeIndex, 2);
        QCOMPARE(pushed->subtitle, u"S02E03 · Ep 3"_s);
    }

    // Enter pressed twice on Play while the resume position is read: one player, not two stacked.
    void doubleEnterOnPlayOpensOnePlayer()
    {
        Detail d;
        auto c = d.loaded<MovieDetailController>(movie(u"xt"_s).toMap());
        int pushes = 0;
        QObject counting; // disconnects on every way out
        connect(Navigator::instance(), &Navigator::pushRequested, &counting,
                [&](const QString &, const QVariantMap &, int) { ++pushes; });
        // The second press must come while the first one reads the history, which a busy machine may
        // answer before the first press returns: try again then.
        bool staged = false;
        // staged is true only when the first play() returned without pushing, so the history read
        // was still pending when the second play() came.
        for (int attempt = 0; attempt < 10 && !staged; ++attempt) {
            const int before = pushes;
            c->play();
            staged = pushes == before;
            c->play();
            // Waits for the push, then 100 ms more, so any push from the second press would also
            // be counted.
            QVERIFY(QTest::qWaitFor([&] { return pushes > before; }, 5000));
            QTest::qWait(100);
            if (staged)
                QCOMPARE(pushes, before + 1);
        }
        // Fails if none of the ten attempts caught the first press still pending.
        QVERIFY(staged);
        // Once that player is gone, Play opens the next one.
        const int before = pushes;
        c->play();
        QVERIFY(QTest::qWaitFor([&] { return pushes == before + 1; }, 5000));
    }

    void favouriteToggleFlips()
    {
        Detail d;
        auto m = d.loaded<MovieDetailController>(movie(u"xt"_s).toMap());
        auto s = d.loaded<SeriesDetailController>(xtreamSeries().toMap());
        QVERIFY(!m->isFavorite());
        QCOMPARE(m->favoriteLabelKey(), u"add_to_favorites"_s);
        // Both toggles finish asynchronously; the wait below polls until each controller reports
        // its new state.
        m->toggleFavorite();
        s->toggleFavorite();
        QVERIFY(QTest::qWaitFor([&] { return m->isFavorite() && s->isFavorite(); }, 5000));
        QCOMPARE(m->favoriteLabelKey(), u"remove_from_favorites"_s);
        // Favourites are stored under the active playlist xt.
        const auto stored = done(d.f.db->getFavorites(u"xt"_s));
        QCOMPARE(stored.size(), 2);
        for (const FavoriteItem &f : stored) {
            // The movie favourite keeps its stream URL template; the series favourite stores none.
            QCOMPARE(f.streamUrl, f.kind == CatalogKind::movie ? movie(u"xt"_s).streamUrl : QString());
            QCOMPARE(f.title, f.kind == CatalogKind::movie ? u"The Movie"_s : u"Long Show"_s);
        }
        m->toggleFavorite();
        QVERIFY(QTest::qWaitFor([&] { return !m->isFavorite(); }, 5000));
        // Removing the movie leaves the series favourite in place.
        QVERIFY(s->isFavorite());
    }
};

QTEST_GUILESS_MAIN(TstDetailControllers)
#include "tst_detail_controllers.moc"
