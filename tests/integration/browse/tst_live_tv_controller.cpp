#include "detached_task.h"
#include "live_tv_controller.h"
#include "parental_fixture.h"

#include <QSignalSpy>

using namespace orvane;
using namespace orvane::testing;

namespace {

// An M3U playlist: `groups` maps a group title to its channel count; channels are numbered across groups
// and carry the guide id "g<n>" unless `blankGuideIds` lists n.
QByteArray playlist(const QList<std::pair<QString, int>> &groups, const QList<int> &blankGuideIds = {})
{
    QByteArray body = "#EXTM3U\n";
    int n = 0;
    for (const auto &[group, count] : groups) {
        for (int i = 0; i < count; ++i) {
            ++n;
            const QString id =
                blankGuideIds.contains(n) ? QStringLiteral("  ") : QStringLiteral("g%1").arg(n);
            body += QStringLiteral("#EXTINF:-1 tvg-id=\"%1\" group-title=\"%2\",%2 %3\n"
                                   "http://127.0.0.1:9/live/%3.ts\n")
                        .arg(id, group)
                        .arg(n)
                        .toUtf8();
        }
    }
    return body;
}

} // namespace

class TstLiveTvController : public QObject
{
    Q_OBJECT

    std::unique_ptr<AppStateFixture> fx;
    std::unique_ptr<LiveTvController> live;
    ParentalGate *gate = ParentalGate::instance();

    // Adds (and activates) an M3U source serving `body`, and waits for its sync.
    void addSource(const QString &id, const QByteArray &body)
    {
        MediaSource source = fx->m3uSource(id, 0);
        fx->panel.setBody(u'/' + id + QStringLiteral(".m3u"), body, "audio/x-mpegurl");
        run(fx->state->addSource(source));
        QVERIFY(fx->waitIdle());
    }
    void resync(const QString &id, const QByteArray &body)
    {
        fx->panel.setBody(u'/' + id + QStringLiteral(".m3u"), body, "audio/x-mpegurl");
        run(fx->state->syncActivePlaylist(true));
        QVERIFY(fx->waitIdle());
    }
    // Starts the controller and waits until its first page is stored.
    void start()
    {
        live = std::make_unique<LiveTvController>();
        live->setState(fx->state.get());
        live->setGate(gate);
        live->setClock([this] { return toEpochMs(fx->clock); });
        QSignalSpy stored(live.get(), &CategoryBrowser::pageStored);
        live->start();
        QTRY_VERIFY_WITH_TIMEOUT(!stored.isEmpty(), 5000); // may be stored before returning
        settle();
    }
    // Waits until no load runs and the state's notifications are answered.
    void settle()
    {
        QTest::qWait(50);
        QVERIFY(QTest::qWaitFor([this] { return !live->loading() && !live->loadingMore(); }, 5000));
    }
    QString categoryId(const QString &name) const
    {
        for (const MediaCategory &c : live->categories())
            if (c.name == name)
                return c.categoryId;
        return {};
    }
    QStringList names() const
    {
        QStringList out;
        for (const ChannelItem &c : live->channelModel()->channels())
            out.append(c.name);
        return out;
    }
    void select(const QString &id) { run(live->onCategoryTap(id, false)); }
    // Loads the next page and waits until it is stored.
    void nextPage()
    {
        QSignalSpy stored(live.get(), &CategoryBrowser::pageStored);
        live->loadMore();
        QVERIFY(!stored.isEmpty() || stored.wait(5000));
    }
    EpgProgram programme(const QString &channel, qint64 fromMin, qint64 toMin, const QString &title) const
    {
        const qint64 now = toEpochMs(fx->clock);
        EpgProgram p;
        p.sourceId = QStringLiteral("a");
        p.channelId = EpgProgram::normalizeId(channel);
        p.startMs = now + fromMin * 60000;
        p.stopMs = now + toMin * 60000;
        p.title = title;
        return p;
    }
    QString nowTitle(int row) const
    {
        return live->channelModel()->index(row).data(LiveChannelModel::NowTitleRole).toString();
    }

  private slots:
    void init()
    {
        fx = std::make_unique<AppStateFixture>();
        fx->initialize();
        gate->setState(fx->state.get());
    }
    void cleanup()
    {
        live.reset();
        gate->setState(nullptr);
        fx.reset();
    }

    void exactlyOnePageEndsPagingAfterOneEmptyQuery()
    {
        addSource(QStringLiteral("a"), playlist({{QStringLiteral("News"), 200}}));
        start();
        QCOMPARE(live->itemCount(), 200);
        QVERIFY(live->hasMore());
        QCOMPARE(live->pageQueries(), 1);

        QSignalSpy stored(live.get(), &CategoryBrowser::pageStored);
        live->loadMore();
        live->loadMore(); // guarded while the page is in flight
        QTRY_VERIFY_WITH_TIMEOUT(!stored.isEmpty(), 5000);
        QCOMPARE(stored.takeFirst(), (QVariantList{200, 0}));
        QVERIFY(!live->hasMore());
        QCOMPARE(live->pageQueries(), 2);
        live->loadMore();
        QTest::qWait(50);
        QCOMPARE(live->pageQueries(), 2);
        QCOMPARE(live->itemCount(), 200);
    }

    void catalogueRevisionDuringPagingRestartsFromTheFirstPage()
    {
        addSource(QStringLiteral("a"), playlist({{QStringLiteral("News"), 450}}));
        run(fx->state->setPin(QStringLiteral("1357")));
        fx->state->unlockParentalSession();
        start();
        QCOMPARE(live->itemCount(), 200);

        QSignalSpy stored(live.get(), &CategoryBrowser::pageStored);
        QSignalSpy reset(live->channelModel(), &QAbstractItemModel::modelReset);
        // Work queued ahead on the database thread keeps the page in flight while the revision changes.
        QList<QFuture<QList<ChannelItem>>> ahead;
        for (int i = 0; i < 3; ++i)
            ahead.append(fx->db->getLiveChannels(QStringLiteral("a"), std::nullopt, {}, false, 0));
        live->loadMore();
        QVERIFY(live->loadingMore());
        fx->state->lockParentalSession(); // raises the catalogue revision at once
        settle();
        QVERIFY(QTest::qWaitFor([&] { return !stored.isEmpty(); }, 5000));
        QTest::qWait(50);
        // Only the new first page arrived; the page at 200 of the old list was dropped.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first(), (QVariantList{0, 200}));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(live->itemCount(), 200);
        QVERIFY(live->hasMore());

        // Paging works again on the new list.
        live->loadMore();
        QTRY_COMPARE_WITH_TIMEOUT(stored.size(), 2, 5000);
        QCOMPARE(stored.last(), (QVariantList{200, 200}));
        QCOMPARE(live->itemCount(), 400);
    }

    void sourceSwitchSelectsAllAndAResyncKeepsTheSelection()
    {
        addSource(QStringLiteral("b"), playlist({{QStringLiteral("Sport"), 3}}));
        addSource(QStringLiteral("a"), playlist({{QStringLiteral("News"), 2}, {QStringLiteral("Music"), 3}}));
        start();
        const QString music = categoryId(QStringLiteral("Music"));
        select(music);
        QCOMPARE(live->selectedCategoryId(), music);
        QCOMPARE(live->itemCount(), 3);

        resync(QStringLiteral("a"), playlist({{QStringLiteral("News"), 2}, {QStringLiteral("Music"), 4}}));
        settle();
        QCOMPARE(live->selectedCategoryId(), music);
        QCOMPARE(live->itemCount(), 4);

        run(fx->state->setActivePlaylist(QStringLiteral("b")));
        settle();
        QCOMPARE(live->selectedCategoryId(), kAllCategoriesId);
        QCOMPARE(names(), (QStringList{"Sport 1", "Sport 2", "Sport 3"}));
    }

    void lockedCategoryAsksForThePin()
    {
        addSource(QStringLiteral("a"), playlist({{QStringLiteral("News"), 2}, {QStringLiteral("Adult"), 3}}));
        run(fx->state->setPin(QStringLiteral("1357")));
        start();
        const QString news = categoryId(QStringLiteral("News"));
        const QString adult = categoryId(QStringLiteral("Adult"));
        QCOMPARE(live->lockedIds(), QStringList{adult});
        QCOMPARE(names(), (QStringList{"News 1", "News 2"})); // locked channels stay out of "All"
        select(news);

        ScriptedDialogs dialogs(fx->state.get());
        dialogs.scripts = {QStringLiteral("!"), QStringLiteral("1357")};
        run(live->onCategoryTap(adult, true));
        QCOMPARE(dialogs.opened.size(), 1);
        QCOMPARE(live->selectedCategoryId(), news);

        run(live->onCategoryTap(adult, true));
        settle();
        QVERIFY(fx->state->parentalUnlocked());
        QCOMPARE(live->selectedCategoryId(), adult);
        QCOMPARE(names(), (QStringList{"Adult 3", "Adult 4", "Adult 5"}));

        // Locking the session again drops the selection back to all.
        fx->state->lockParentalSession();
        settle();
        QCOMPARE(live->selectedCategoryId(), kAllCategoriesId);
        QCOMPARE(live->itemCount(), 2);
    }

    void categoryRemovedBySyncFallsBackToAll()
    {
        addSource(QStringLiteral("a"), playlist({{QStringLiteral("News"), 2}, {QStringLiteral("Music"), 3}}));
        start();
        select(categoryId(QStringLiteral("Music")));
        resync(QStringLiteral("a"), playlist({{QStringLiteral("News"), 2}}));
        settle();
        QCOMPARE(live->selectedCategoryId(), kAllCategoriesId);
        QCOMPARE(live->itemCount(), 2);
    }

    void favouritesHideLockedCategoriesWhileLocked()
    {
        addSource(QStringLiteral("a"), playlist({{QStringLiteral("News"), 2}, {QStringLiteral("Adult"), 2}}));
        start();
        select(kFavoritesId);
        QCOMPARE(live->itemCount(), 0);
        QVERIFY(!live->hasMore());

        // Each toggle raises the catalogue revision: the favourites view reloads.
        for (const char *streamName : {"News 2", "Adult 3"}) {
            select(kAllCategoriesId);
            const int row = int(names().indexOf(QLatin1String(streamName)));
            QVERIFY(row >= 0);
            QSignalSpy stored(live.get(), &CategoryBrowser::pageStored);
            live->toggleFavorite(row);
            QTRY_VERIFY_WITH_TIMEOUT(!stored.isEmpty(), 5000);
            settle();
            fx->clock = fx->clock.addSecs(60); // a later favourite is a newer one
        }
        select(kFavoritesId);
        QCOMPARE(names(), (QStringList{"Adult 3", "News 2"})); // newest favourite first
        QVERIFY(live->channelModel()->index(0).data(LiveChannelModel::IsFavoriteRole).toBool());

        run(fx->state->setPin(QStringLiteral("1357")));
        settle();
        QCOMPARE(live->selectedCategoryId(), kFavoritesId);
        QCOMPARE(names(), QStringList{"News 2"});
    }

    void nowNextFromTheStoredGuide()
    {
        addSource(QStringLiteral("a"), playlist({{QStringLiteral("News"), 3}}, {2}));
        start();
        const qint64 now = toEpochMs(fx->clock);
        // Guide data for g1 and for the blank id's neighbours; channel 2 has no guide id.
        done(fx->db->replaceEpg(QStringLiteral("a"), QList<EpgProgram>{programme("g1", -10, 30, "Morning"),
                                                                       programme("g1", 30, 60, "Noon"),
                                                                       programme("g3", -5, 5, "Short")}));
        run(live->loadNowNext());
        LiveChannelModel *model = live->channelModel();
        auto at = [model](int row, LiveChannelModel::Role role) { return model->index(row).data(role); };
        QVERIFY(at(0, LiveChannelModel::HasNowRole).toBool());
        QCOMPARE(at(0, LiveChannelModel::NowTitleRole).toString(), QStringLiteral("Morning"));
        QCOMPARE(at(0, LiveChannelModel::NowProgressRole).toDouble(), 0.25);
        QVERIFY(at(0, LiveChannelModel::HasNextRole).toBool());
        QCOMPARE(at(0, LiveChannelModel::NextTitleRole).toString(), QStringLiteral("Noon"));
        QCOMPARE(at(0, LiveChannelModel::NextStartRole).toString(), formatClock(now + 30 * 60000));
        QVERIFY(!at(1, LiveChannelModel::HasNowRole).toBool());
        QVERIFY(at(2, LiveChannelModel::HasNowRole).toBool());
        QVERIFY(!at(2, LiveChannelModel::HasNextRole).toBool());

        // Two requests in flight: the older answer is dropped, the newer one (after a guide change) stays.
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        const int applied = live->nowNextApplied();
        detach(live->loadNowNext());
        // The database may answer before the request even waits; then it is simply the first of two.
        const int older = live->nowNextApplied() - applied;
        done(
            fx->db->replaceEpg(QStringLiteral("a"), QList<EpgProgram>{programme("g1", -10, 30, "Replaced")}));
        run(live->loadNowNext());
        QTest::qWait(100); // the older answer, whenever it arrives, is dropped
        QCOMPARE(live->nowNextApplied(), applied + older + 1);
        QCOMPARE(changed.size(), older + 1);
        QCOMPARE(at(0, LiveChannelModel::NowTitleRole).toString(), QStringLiteral("Replaced"));
        QVERIFY(!at(2, LiveChannelModel::HasNowRole).toBool());
    }

    // Now/next is asked for the rows of each new page and for rows near the screen, never again for every
    // row loaded: paging asks one page's ids per page, and the minute's refresh asks only near the screen;
    // a row far away is asked again once it comes near the screen.
    void nowNextAsksOnlyNewRowsAndRowsNearTheScreen()
    {
        constexpr int margin = LiveTvController::kNowNextMargin;
        addSource(QStringLiteral("a"), playlist({{QStringLiteral("News"), 1000}}));
        start();
        QCOMPARE(live->nowNextIdsAsked(), margin + 1); // the first page, near its first row
        for (int page = 1; page <= 3; ++page) {
            nextPage();
            QCOMPARE(live->nowNextIdsAsked(), margin + 1 + page * 200);
        }
        QCOMPARE(live->itemCount(), 800);

        LiveChannelModel *model = live->channelModel();
        const int far = 500;
        done(fx->db->replaceEpg(QStringLiteral("a"),
                                QList<EpgProgram>{programme(model->guideIdAt(0), -10, 30, "Top show"),
                                                  programme(model->guideIdAt(far), -10, 30, "Deep show")}));
        const int asked = live->nowNextIdsAsked();
        run(live->loadNowNext()); // what the minute's timer runs, the view at the top
        QCOMPARE(live->nowNextIdsAsked(), asked + margin + 1);
        QCOMPARE(nowTitle(0), QStringLiteral("Top show"));
        QCOMPARE(nowTitle(far), QString()); // not near the screen: not asked again yet

        QSignalSpy answered(live.get(), &LiveTvController::nowNextStored);
        live->setViewport(far - 5, far + 5);
        // The database may answer before the request even waits.
        QVERIFY(!answered.isEmpty() || answered.wait(5000));
        QCOMPARE(nowTitle(far), QStringLiteral("Deep show"));
        QCOMPARE(live->nowNextIdsAsked(), asked + margin + 1 + 2 * margin + 11);
        // Moving within the rows already asked asks nothing more.
        live->setViewport(far - 20, far - 10);
        QCOMPARE(live->nowNextIdsAsked(), asked + margin + 1 + 2 * margin + 11);
    }

    // A favourite deep in the list reloads it with one read through that row, which stays current; while
    // the view is hidden a reload waits, and runs once it is shown.
    void reloadKeepsTheRowInOneReadAndWaitsWhileHidden()
    {
        addSource(QStringLiteral("a"), playlist({{QStringLiteral("News"), 1000}}));
        start();
        nextPage();
        nextPage();
        QCOMPARE(live->itemCount(), 600);
        const QString picked = names().at(450);
        QSignalSpy restored(live.get(), &CategoryBrowser::positionRestored);
        int queries = live->pageQueries();
        live->toggleFavorite(450);
        QVERIFY(!restored.isEmpty() || restored.wait(5000));
        QCOMPARE(restored.takeFirst(), QVariantList{450});
        QCOMPARE(live->pageQueries(), queries + 1);
        QCOMPARE(live->lastQueryLimit(), 600);
        QCOMPARE(live->itemCount(), 600);
        QVERIFY(live->hasMore());
        QCOMPARE(names().at(450), picked);
        QCOMPARE(live->currentRow(), 450);
        QVERIFY(live->channelModel()->index(450).data(LiveChannelModel::IsFavoriteRole).toBool());

        live->setShown(false);
        queries = live->pageQueries();
        QSignalSpy notified(fx->state.get(), &AppState::changed);
        live->toggleFavorite(450);
        QVERIFY(!notified.isEmpty() ||
                notified.wait(5000)); // the state has answered: the hidden list did not reload
        QCOMPARE(live->pageQueries(), queries);
        QVERIFY(!live->loading());
        QVERIFY(restored.isEmpty());

        live->setShown(true);
        QVERIFY(!restored.isEmpty() || restored.wait(5000));
        QCOMPARE(restored.takeFirst(), QVariantList{450});
        QCOMPARE(live->pageQueries(), queries + 1);
        QVERIFY(!live->channelModel()->index(450).data(LiveChannelModel::IsFavoriteRole).toBool());
    }

    // Another playlist starts at All, at its first row, with one page: the list key holds the playlist.
    void anotherPlaylistStartsAtAllAtTheTop()
    {
        addSource(QStringLiteral("b"), playlist({{QStringLiteral("Sport"), 450}}));
        addSource(QStringLiteral("a"), playlist({{QStringLiteral("News"), 450}}));
        start();
        nextPage();
        live->setCurrentRow(300);
        QSignalSpy restored(live.get(), &CategoryBrowser::positionRestored);
        run(fx->state->setActivePlaylist(QStringLiteral("b")));
        QVERIFY(!restored.isEmpty() || restored.wait(5000));
        QCOMPARE(restored.last(), QVariantList{0});
        QCOMPARE(live->selectedCategoryId(), kAllCategoriesId);
        QCOMPARE(live->lastQueryLimit(), 200);
        QCOMPARE(live->itemCount(), 200);
        QVERIFY(names().first().startsWith(QStringLiteral("Sport")));
    }

    void hugeNamesAreClampedForTheView()
    {
        const QString huge = QString(65536, u'W');
        QString pairs = QStringLiteral("a"); // a pair straddles the cut
        for (int i = 0; i < 150; ++i)
            pairs += QStringLiteral("\U0001F600");
        QByteArray body = "#EXTM3U\n";
        for (const QString &name : {huge, pairs, QString()})
            body += ("#EXTINF:-1," + name + "\nhttp://127.0.0.1:9/x.ts\n").toUtf8();
        addSource(QStringLiteral("a"), body);
        start();
        QCOMPARE(live->itemCount(), 3);
        QStringList shown;
        for (int row = 0; row < 3; ++row)
            shown.append(live->channelModel()->index(row).data(LiveChannelModel::NameRole).toString());
        for (const QString &name : shown) {
            QVERIFY(name.size() <= LiveChannelModel::kShownChars + 1);
            QVERIFY(name.isEmpty() || !name.back().isHighSurrogate());
        }
        QVERIFY(shown.contains(QString(LiveChannelModel::kShownChars, u'W') + QChar(0x2026)));
    }
};

QTEST_MAIN(TstLiveTvController)
#include "tst_live_tv_controller.moc"
