#include "app_state_fixture.h"
#include "epg_guide_controller.h"
#include "wait_for.h"

#include <QSignalSpy>

using namespace orvane;
using namespace orvane::testing;

namespace {

QDateTime at(int hour, int minute, int dayOffset = 0)
{
    return QDateTime(QDate(2026, 3, 10).addDays(dayOffset), QTime(hour, minute));
}
qint64 ms(int hour, int minute, int dayOffset = 0)
{
    return toEpochMs(at(hour, minute, dayOffset));
}

// A source with three live categories: News (channels with guide data), Sports (no guide ids) and Adult
// (with guide data; locked as soon as a PIN exists). Channel 1 carries the programmes the geometry rules
// talk about; every news channel has hourly programmes around the clock.
struct GuideFixture
{
    AppStateFixture f;
    MediaSource source;
    QList<EpgProgram> programs;

    explicit GuideFixture(int newsChannels = 3)
    {
        f.clock = at(14, 47);
        source = f.m3uSource(QStringLiteral("s"), 0);
        ParsedCatalogBundle bundle;
        bundle.hasLive = true;
        const QStringList names{QStringLiteral("News"), QStringLiteral("Sports"), QStringLiteral("Adult")};
        for (int i = 0; i < names.size(); ++i)
            bundle.categories.append({source.id, QString::number(i + 1), CatalogKind::live, names[i], i});
        auto channel = [&](int number, const QString &category, const QString &epgId) {
            ChannelItem c;
            c.sourceId = source.id;
            c.streamId = QString::number(number);
            c.categoryId = category;
            c.name = QStringLiteral("Channel %1").arg(number, 3, 10, QLatin1Char('0'));
            c.streamUrl = QStringLiteral("http://127.0.0.1:9/%1.ts").arg(number);
            if (!epgId.isEmpty())
                c.epgChannelId = epgId;
            c.channelNumber = number;
            bundle.channels.append(c);
        };
        for (int i = 1; i <= newsChannels; ++i)
            channel(i, QStringLiteral("1"), QStringLiteral("CH%1").arg(i));
        channel(9001, QStringLiteral("2"), QString());
        channel(9002, QStringLiteral("2"), QString());
        channel(9003, QStringLiteral("3"), QStringLiteral("adult1"));

        auto program = [&](const QString &id, qint64 s, qint64 e, const QString &title) {
            programs.append({source.id, id, s, e, title, QStringLiteral("About %1").arg(title)});
        };
        // Channel 1: 13:00-14:00 clipped by the window, a 3-minute and a 4-minute programme, one ending
        // before it starts, the one on air, and one past the window's end.
        program(QStringLiteral("ch1"), ms(13, 0), ms(14, 0), QStringLiteral("Clipped"));
        program(QStringLiteral("ch1"), ms(14, 0), ms(14, 3), QStringLiteral("Three"));
        program(QStringLiteral("ch1"), ms(14, 3), ms(14, 7), QStringLiteral("Four"));
        program(QStringLiteral("ch1"), ms(14, 30), ms(14, 20), QStringLiteral("Backwards"));
        program(QStringLiteral("ch1"), ms(14, 7), ms(15, 0), QStringLiteral("On air"));
        program(QStringLiteral("ch1"), ms(15, 0), ms(16, 0), QStringLiteral("Next"));
        program(QStringLiteral("ch1"), ms(14, 0, 1), ms(15, 0, 1), QStringLiteral("Too late"));
        for (int i = 2; i <= newsChannels; ++i) {
            for (int h = 12; h < 12 + 27; ++h)
                program(QStringLiteral("ch%1").arg(i), ms(0, 0) + h * 3600000LL,
                        ms(0, 0) + (h + 1) * 3600000LL, QStringLiteral("Show %1").arg(h));
        }
        program(QStringLiteral("adult1"), ms(14, 0), ms(16, 0), QStringLiteral("Late show"));

        done(f.db->upsertSource(source));
        done(f.db->replaceCatalogForSource(source.id, bundle));
        done(f.db->updateSourceLastSynced(source.id, f.clock));
        done(f.db->replaceEpg(source.id, programs));
        f.initialize();
    }

    std::unique_ptr<EpgGuideController> controller(const QDateTime &now = at(14, 47))
    {
        auto c = std::make_unique<EpgGuideController>();
        c->setState(f.state.get());
        c->setClock([now] { return now; });
        c->setWindowWidth(1280);
        return c;
    }
    static bool started(EpgGuideController &c)
    {
        QSignalSpy loaded(&c, &EpgGuideController::loaded);
        c.start();
        return loaded.count() > 0 || loaded.wait(10000);
    }
};

QStringList titles(const EpgGuideController &c, int row)
{
    QStringList out;
    for (const GuideCell &cell : c.rows().at(row)->cells->cells())
        out.append(cell.program.title);
    return out;
}

} // namespace

class TstEpgGuideController : public QObject
{
    Q_OBJECT

  private slots:
    void windowStartsAtTheHalfHourAnHourBefore_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("start");
        QTest::newRow("14:47") << at(14, 47) << at(13, 30);
        QTest::newRow("09:10") << at(9, 10) << at(8, 0);
        QTest::newRow("00:20, the day before") << at(0, 20) << at(23, 0, -1);
        QTest::newRow("seconds dropped") << at(10, 30).addSecs(59) << at(9, 30);
    }
    void windowStartsAtTheHalfHourAnHourBefore()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, start);
        QCOMPARE(EpgGuideController::windowStartFor(now), toEpochMs(start));
    }

    void cellGeometry_data()
    {
        QTest::addColumn<qint64>("s");
        QTest::addColumn<qint64>("e");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<qreal>("left");
        QTest::addColumn<qreal>("width");
        QTest::newRow("clipped at the window's start") << ms(13, 0) << ms(14, 0) << true << 176.0 << 87.0;
        QTest::newRow("4 minutes") << ms(14, 0) << ms(14, 4) << true << 176.0 + 90 << 9.0;
        QTest::newRow("3 minutes") << ms(14, 0) << ms(14, 3) << false << 0.0 << 0.0;
        QTest::newRow("end before start") << ms(15, 0) << ms(14, 0) << false << 0.0 << 0.0;
        QTest::newRow("empty") << ms(15, 0) << ms(15, 0) << false << 0.0 << 0.0;
        QTest::newRow("ends at the window's start") << ms(12, 0) << ms(13, 30) << false << 0.0 << 0.0;
        QTest::newRow("starts at the window's end") << ms(13, 30, 1) << ms(14, 0, 1) << false << 0.0 << 0.0;
        QTest::newRow("clipped at the window's end")
            << ms(13, 0, 1) << ms(14, 0, 1) << true << 176.0 + 4230 << 87.0;
    }
    void cellGeometry()
    {
        QFETCH(qint64, s);
        QFETCH(qint64, e);
        QFETCH(bool, drawn);
        const auto g = EpgGuideController::cellGeometry(s, e, ms(13, 30), 176);
        QCOMPARE(g.has_value(), drawn);
        if (drawn) {
            QTEST(g->left, "left");
            QTEST(g->width, "width");
        }
    }

    void loadLaysOutTheRowsOfTheWindow()
    {
        GuideFixture g;
        auto c = g.controller();
        QVERIFY(GuideFixture::started(*c));
        QCOMPARE(c->windowStartMs(), ms(13, 30));
        QCOMPARE(c->windowEndMs(), ms(13, 30, 1));
        QCOMPARE(c->headerLabels().size(), 48);
        QCOMPARE(c->headerLabels().first(), QStringLiteral("13:30"));
        QCOMPARE(c->headerLabels().last(), QStringLiteral("13:00"));
        QVERIFY(!c->loading());

        // News channels in number order, then the adult one (no PIN: not locked); Sports has no guide ids.
        QCOMPARE(c->rowCount(), 4);
        QCOMPARE(c->rows().at(0)->channel.streamId, QStringLiteral("1"));
        QCOMPARE(c->rows().at(3)->channel.streamId, QStringLiteral("9003"));
        QCOMPARE(titles(*c, 0), (QStringList{QStringLiteral("Clipped"), QStringLiteral("Four"),
                                             QStringLiteral("On air"), QStringLiteral("Next")}));
        const QList<GuideCell> &cells = c->rows().at(0)->cells->cells();
        QCOMPARE(cells[0].left, 176.0);
        QCOMPARE(cells[0].width, 87.0);
        QCOMPARE(cells[0].timeText, QStringLiteral("13:00 \u2013 14:00"));
        QCOMPARE(cells[1].width, 9.0);
        QCOMPARE((QList<bool>{cells[0].onAir, cells[1].onAir, cells[2].onAir, cells[3].onAir}),
                 (QList<bool>{false, false, true, false}));
        QCOMPARE(c->nowX(), 176.0 + 77 * 3);

        const QVariantMap details = c->programDetails(0, 2);
        QCOMPARE(details.value("onAir").toBool(), true);
        QCOMPARE(details.value("line").toString(), QStringLiteral("14:07 \u2013 15:00  \u00b7  Channel 001"));
        QCOMPARE(details.value("description").toString(), QStringLiteral("About On air"));

        // A narrow window moves every cell with the narrower channel column.
        c->setWindowWidth(600);
        QCOMPARE(c->channelColumnWidth(), 112);
        QCOMPARE(c->rows().at(0)->cells->cells()[0].left, 112.0);

        // Playing a row hands the player the guide's rows in guide order.
        const PlaybackRequest request = c->requestFor(1);
        QCOMPARE(request.itemId, QStringLiteral("2"));
        QCOMPARE(request.epgChannelId, QStringLiteral("CH2"));
        QCOMPARE(request.channels.size(), 4);
        QCOMPARE(request.channels[3].streamId, QStringLiteral("9003"));
    }

    void fiveHundredChannelsShowOneHundredFifty()
    {
        GuideFixture g(500);
        auto c = g.controller();
        QVERIFY(GuideFixture::started(*c));
        QCOMPARE(c->rowCount(), 150);
    }

    void aCategoryWithoutGuideDataIsEmpty()
    {
        GuideFixture g;
        auto c = g.controller();
        QVERIFY(GuideFixture::started(*c));
        waitForTask(c->onCategoryTap(QStringLiteral("2"), false));
        QCOMPARE(c->selectedCategoryId(), QStringLiteral("2"));
        QCOMPARE(c->rowCount(), 0);
        QVERIFY(!c->loading());
    }

    void aLockedCategoryAsksForThePinAndCancelKeepsTheSelection()
    {
        GuideFixture g;
        waitForTask(g.f.state->setPin(QStringLiteral("1357")));
        g.f.state->lockParentalSession();
        // No dialog host: the gate answers every request as cancelled.
        ParentalGate gate(nullptr);
        gate.setState(g.f.state.get());
        auto c = g.controller();
        c->setGate(&gate);
        QVERIFY(GuideFixture::started(*c));
        QCOMPARE(c->rowCount(), 3); // the adult channel is hidden

        const QVariantList chips = c->categoriesForQml();
        QCOMPARE(chips.size(), 4);
        QCOMPARE(chips[0].toMap().value("id").toString(), QStringLiteral("__all__"));
        QCOMPARE(chips[3].toMap().value("locked").toBool(), true);
        QCOMPARE(chips[1].toMap().value("locked").toBool(), false);

        waitForTask(c->onCategoryTap(QStringLiteral("1"), false));
        const int loads = c->loads();
        waitForTask(c->onCategoryTap(QStringLiteral("3"), true));
        QCOMPARE(c->selectedCategoryId(), QStringLiteral("1"));
        QCOMPARE(c->loads(), loads);

        // Unlocked, the category opens.
        g.f.state->unlockParentalSession();
        waitForTask(c->onCategoryTap(QStringLiteral("3"), false));
        QCOMPARE(c->selectedCategoryId(), QStringLiteral("3"));
        QCOMPARE(c->rowCount(), 1);

        // Locked again: the next load falls back to all.
        g.f.state->lockParentalSession();
        waitForTask(c->load());
        QCOMPARE(c->selectedCategoryId(), QStringLiteral("__all__"));
        QCOMPARE(c->rowCount(), 3);
    }

    void revealOffsets()
    {
        GuideFixture g;
        auto c = g.controller();
        QVERIFY(GuideFixture::started(*c));
        // 14:47 in a 13:30 window. The programmes on air started at 14:07 (row 1) and 14:00 (the others):
        // shown from the 14:00 mark, whose label sits whole right of the column.
        QCOMPARE(c->initialRevealX(1000, 700), 90.0);
        QCOMPARE(c->initialRevealX(1000, 64), 90.0); // the first row alone: 14:07, from 14:00
        QCOMPARE(c->initialRevealX(5000, 700), 0.0); // clamped: everything fits
        // Too narrow for 14:00 and the current time together: the current time stays in sight, from the
        // next mark.
        QCOMPARE(c->initialRevealX(300, 700), 180.0);
        QCOMPARE(c->takeInitialReveal(1000, 700), 90.0);
        QCOMPARE(c->takeInitialReveal(1000, 700), -1.0); // once per page

        // A programme starting under the pinned column is shown 8 px right of it; one already right of it
        // keeps the offset.
        QCOMPARE(c->revealProgramX(176 + 100, 300), 92.0);
        QCOMPARE(c->revealProgramX(176 + 3, 300), 0.0);
        QCOMPARE(c->revealProgramX(176 + 300, 300), 300.0);
        QCOMPARE(c->revealProgramX(176 + 400, 300), 300.0);
    }

    void focusWalksLikeARemote()
    {
        GuideFixture g;
        auto c = g.controller();
        QVERIFY(GuideFixture::started(*c));
        const qreal view = 1000;
        qreal x = c->takeInitialReveal(view, 700); // 90: from 14:00
        x = c->enterGrid(x, view);
        // The programme on air in the first row, not the one before it that also shows.
        QCOMPARE(c->focusRow(), 0);
        QCOMPARE(titles(*c, 0)[c->focusCell()], QStringLiteral("On air"));
        QCOMPARE(x, 90.0);

        x = c->moveFocus(EpgGuideController::Right, x, view);
        QCOMPARE(titles(*c, 0)[c->focusCell()], QStringLiteral("Next"));
        QCOMPARE(x, 90.0);
        x = c->moveFocus(EpgGuideController::Left, x, view);
        QCOMPARE(titles(*c, 0)[c->focusCell()], QStringLiteral("On air"));
        x = c->moveFocus(EpgGuideController::Left, x, view);
        QCOMPARE(titles(*c, 0)[c->focusCell()], QStringLiteral("Four"));
        QCOMPARE(x, 90.0);
        // A hole of three minutes (the programme in it is too short to draw) lies before "Four"; Left
        // crosses it and reveals "Clipped", which lay wholly under the column.
        x = c->moveFocus(EpgGuideController::Left, x, view);
        QCOMPARE(titles(*c, 0)[c->focusCell()], QStringLiteral("Clipped"));
        QCOMPARE(x, 0.0);
        // From the first programme to the channel cell, and no further.
        x = c->moveFocus(EpgGuideController::Left, x, view);
        QCOMPARE(c->focusCell(), -1);
        QCOMPARE(c->moveFocus(EpgGuideController::Left, x, view), x);
        QCOMPARE(c->focusCell(), -1);
        x = c->moveFocus(EpgGuideController::Right, x, view);
        QCOMPARE(titles(*c, 0)[c->focusCell()], QStringLiteral("Clipped"));
        x = c->moveFocus(EpgGuideController::Right, x, view);
        x = c->moveFocus(EpgGuideController::Right, x, view);
        QCOMPARE(titles(*c, 0)[c->focusCell()], QStringLiteral("On air"));

        // Down keeps the time: under "On air" lies 14:00-15:00 of the next row.
        x = c->moveFocus(EpgGuideController::Down, x, view);
        QCOMPARE(c->focusRow(), 1);
        QCOMPARE(titles(*c, 1)[c->focusCell()], QStringLiteral("Show 14"));
        QCOMPARE(x, 0.0);

        // Walking right across the day scrolls time and ends at the last programme; Left walks every
        // programme back, each shown right of the column.
        const QList<GuideCell> &cells = c->rows().at(1)->cells->cells();
        const auto shown = [&](qreal at) {
            const GuideCell &cell = cells[c->focusCell()];
            return cell.left >= at + 176 && cell.right() <= at + view;
        };
        qreal last = x;
        for (int i = 0; i < 40; ++i) {
            x = c->moveFocus(EpgGuideController::Right, x, view);
            QVERIFY(x >= last);
            QVERIFY2(shown(x), qPrintable(QString::number(i)));
            last = x;
        }
        QCOMPARE(c->focusCell(), cells.size() - 1);
        for (int i = cells.size() - 1; i > 0; --i) {
            x = c->moveFocus(EpgGuideController::Left, x, view);
            QCOMPARE(c->focusCell(), i - 1);
            QVERIFY2(shown(x), qPrintable(QString::number(i)));
        }

        // Up from the first row leaves the grid.
        c->moveFocus(EpgGuideController::Up, x, view);
        QCOMPARE(c->focusRow(), 0);
        QCOMPARE(c->moveFocus(EpgGuideController::Up, x, view), -1.0);
    }

    // Page keys move by a page of rows and Home/End go to the first and last row, keeping the time (or the
    // channel column); they stop at the ends and never leave the grid.
    void pageAndHomeEndMoveByRows()
    {
        GuideFixture g(40);
        auto c = g.controller();
        QVERIFY(GuideFixture::started(*c));
        QCOMPARE(c->rowCount(), 41);
        const qreal view = 1000;
        qreal x = c->enterGrid(c->takeInitialReveal(view, 700), view);
        x = c->moveFocus(EpgGuideController::Down, x, view);
        QCOMPARE(titles(*c, 1)[c->focusCell()], QStringLiteral("Show 14"));
        struct Step
        {
            int rows;
            int row;
        };
        for (const Step step : {Step{10, 11}, Step{-4, 7}, Step{1000, 40}, Step{10, 40}, Step{-1000, 0},
                                Step{-10, 0}, Step{39, 39}}) {
            x = c->moveRows(step.rows, x, view);
            QCOMPARE(c->focusRow(), step.row);
            QVERIFY(x >= 0);
            if (step.row > 0 && step.row < 40)
                QCOMPARE(titles(*c, step.row)[c->focusCell()], QStringLiteral("Show 14"));
        }
        c->focusAt(39, -1);
        c->moveRows(-1000, x, view);
        QCOMPARE(c->focusRow(), 0);
        QCOMPARE(c->focusCell(), -1);
    }

    // The guide opens on the category Live TV shows; favourites and unknown ones open on all, and
    // another playlist starts at all even where it has a category of the same id.
    void opensOnTheLiveCategoryAndAnotherPlaylistStartsAtAll()
    {
        GuideFixture g;
        const MediaSource other = g.f.m3uSource(QStringLiteral("t"), 0);
        g.f.storeSynced(other, 2, g.f.clock); // its one category is "1" as well
        // The state learns of it as at a start; only a playlist it knows can become the active one.
        g.f.restart();
        g.f.initialize();
        for (const auto &[start, expected] : {std::pair("1", "1"), std::pair("__fav__", "__all__"),
                                              std::pair("gone", "__all__"), std::pair("", "__all__")}) {
            auto c = g.controller();
            QSignalSpy loaded(c.get(), &EpgGuideController::loaded);
            c->start(QString::fromLatin1(start));
            QVERIFY(loaded.count() > 0 || loaded.wait(10000));
            QCOMPARE(c->selectedCategoryId(), QString::fromLatin1(expected));
            QCOMPARE(c->rowCount(), QByteArray(expected) == "1" ? 3 : 4);
        }

        auto c = g.controller();
        QSignalSpy loaded(c.get(), &EpgGuideController::loaded);
        c->start(QStringLiteral("1"));
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        loaded.clear();
        waitForTask(g.f.state->setActivePlaylist(other.id));
        QVERIFY(loaded.count() > 0 || loaded.wait(10000));
        QCOMPARE(c->selectedCategoryId(), QStringLiteral("__all__"));
        QCOMPARE(c->categories().size(), 1);
        QCOMPARE(c->rowCount(), 0); // its channels name no guide ids
    }

    void visibleRangeBoundsTheCells()
    {
        GuideFixture g;
        auto c = g.controller();
        QVERIFY(GuideFixture::started(*c));
        GuideRowCells *row = c->rows().at(1)->cells;
        QCOMPARE(row->cells().size(), 25);
        c->setViewport(0, 1000);
        const int atStart = row->rowCount();
        QVERIFY(atStart < 12);
        c->setViewport(3000, 1000);
        QVERIFY(row->rowCount() < 16);
        // The instantiated cells cover the visible time.
        const GuideCell &first = row->cells()[row->first()];
        const GuideCell &last = row->cells()[row->end() - 1];
        QVERIFY(first.left <= 3000 + 176);
        QVERIFY(last.right() >= 4000);
    }

    // The playlist is deleted while the guide is open: no row and no chip of it stays.
    void deletingThePlaylistEmptiesTheGuide()
    {
        GuideFixture g;
        auto c = g.controller();
        QVERIFY(GuideFixture::started(*c));
        QCOMPARE(c->categories().size(), 3);
        QSignalSpy loaded(c.get(), &EpgGuideController::loaded);
        waitForTask(g.f.state->deleteSource(g.source.id));
        QVERIFY(loaded.count() > 0 || loaded.wait(5000));
        QVERIFY(!g.f.state->activeSourceId());
        QCOMPARE(c->rowCount(), 0);
        QCOMPARE(c->categories().size(), 0);
        QCOMPARE(c->categoriesForQml().size(), 1); // "All" alone
        QVERIFY(!c->loading());
    }

    void reloadsOnRevisionsOnlyAndTheNewestLoadWins()
    {
        GuideFixture g;
        auto c = g.controller();
        QVERIFY(GuideFixture::started(*c));
        QCOMPARE(c->loads(), 1);
        emit g.f.state->changed(); // nothing the guide shows changed
        QCOMPARE(c->loads(), 1);

        QSignalSpy loaded(c.get(), &EpgGuideController::loaded);
        // A write ahead of both loads on the database thread: the older load is still waiting when the
        // newer one starts.
        // (A channel nobody lists fills it with rows so that it lasts.)
        QList<EpgProgram> programs = g.programs;
        for (int i = 0; i < 50000; ++i)
            programs.append({g.source.id, QStringLiteral("zz"), ms(0, 0) + i * 60000LL,
                             ms(0, 1) + i * 60000LL, QStringLiteral("Filler"), std::nullopt});
        QFuture<void> write = g.f.db->replaceEpg(g.source.id, programs);
        QCoro::Task<void> older = c->onCategoryTap(QStringLiteral("3"), false);
        QCoro::Task<void> newer = c->onCategoryTap(QStringLiteral("1"), false);
        QCOMPARE(loaded.count(), 0);
        waitForTask(std::move(older));
        waitForTask(std::move(newer));
        write.waitForFinished();
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(c->selectedCategoryId(), QStringLiteral("1"));
        QCOMPARE(c->rowCount(), 3);
    }
};

QTEST_GUILESS_MAIN(TstEpgGuideController)
#include "tst_epg_guide_controller.moc"
