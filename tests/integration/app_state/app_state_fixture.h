#pragma once

#include "app_database.h"
#include "app_state.h"
#include "preferences_service.h"
#include "secret_sealer.h"
#include "test_panel.h"
#include "wait_for.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <type_traits>

namespace orvane::testing {

// Blocks until a database job has run (it runs on the database's own thread) and returns its result.
template <typename T> T done(QFuture<T> future)
{
    future.waitForFinished();
    if constexpr (!std::is_void_v<T>)
        return future.result();
}

// A real database and preferences store in a temporary folder, a real AppState with a settable clock,
// and the loopback panel for every download.
struct AppStateFixture
{
    QTemporaryDir dir;
    TestPanel panel;
    std::unique_ptr<AppDatabase> db;
    std::unique_ptr<PreferencesService> prefs;
    std::unique_ptr<AppState> state;
    QDateTime clock = QDateTime::currentDateTime();
    QLocale systemLocale{QStringLiteral("en")};

    AppStateFixture()
    {
        panel.start();
        db = std::make_unique<AppDatabase>(
            dir.filePath(QStringLiteral("orvane_player.db")),
            std::make_shared<SecretSealer>(dir.filePath(QStringLiteral("key"))));
        restart();
    }

    ~AppStateFixture() { waitIdle(); }

    // The catalogue file at another path, before the state is initialised.
    void moveDatabase(const QString &path)
    {
        state.reset();
        db = std::make_unique<AppDatabase>(
            path, std::make_shared<SecretSealer>(dir.filePath(QStringLiteral("key"))));
        restart();
    }

    // A new process on the same files: fresh preferences object and state, not yet initialised.
    void restart()
    {
        if (state)
            waitIdle();
        state.reset();
        prefs = std::make_unique<PreferencesService>(dir.filePath(QStringLiteral("prefs.ini")));
        state = std::make_unique<AppState>(*db, *prefs);
        state->setClock([this] { return clock; });
        state->setSystemLocale(systemLocale);
    }

    void initialize()
    {
        waitForTask(state->initialize());
        waitIdle();
    }

    bool busy() const
    {
        return state->isSyncing() || state->isSyncingEpg() || state->remoteRefreshInFlight();
    }
    bool waitIdle(int timeoutMs = 20000)
    {
        return QTest::qWaitFor([this] { return !busy(); }, timeoutMs);
    }

    // Writes to the store before the state reads it.
    PreferencesService &preparedPrefs()
    {
        if (!prefs->isLoaded())
            waitForTask(prefs->init());
        return *prefs;
    }

    static QByteArray m3u(int channels, const QString &tag)
    {
        QByteArray body = "#EXTM3U\n";
        for (int i = 1; i <= channels; ++i) {
            body += QStringLiteral("#EXTINF:-1 tvg-id=\"%1.%2\" group-title=\"News\",%1 Channel %2\n"
                                   "http://127.0.0.1:9/live/%1/%2.ts\n")
                        .arg(tag)
                        .arg(i)
                        .toUtf8();
        }
        return body;
    }

    // An M3U source served by the panel at /<id>.m3u, created `ageDays` days before the clock.
    MediaSource m3uSource(const QString &id, int channels, int ageDays = 1)
    {
        const QString path = u'/' + id + QStringLiteral(".m3u");
        panel.setBody(path, m3u(channels, id), "audio/x-mpegurl");
        MediaSource source;
        source.id = id;
        source.name = id;
        source.type = SourceType::m3uUrl;
        source.createdAt = clock.addDays(-ageDays);
        source.m3uUrl = panel.baseUrl().toString() + path;
        return source;
    }

    // Stores a source with a catalogue of `channels` live channels, synchronised at `syncedAt`.
    void storeSynced(const MediaSource &source, int channels, const QDateTime &syncedAt)
    {
        ParsedCatalogBundle bundle;
        bundle.hasLive = true;
        bundle.categories.append(
            {source.id, QStringLiteral("1"), CatalogKind::live, QStringLiteral("News"), 0});
        for (int i = 1; i <= channels; ++i) {
            ChannelItem channel;
            channel.sourceId = source.id;
            channel.streamId = QString::number(i);
            channel.categoryId = QStringLiteral("1");
            channel.name = QStringLiteral("Stored %1").arg(i);
            channel.streamUrl = QStringLiteral("http://127.0.0.1:9/%1.ts").arg(i);
            bundle.channels.append(channel);
        }
        done(db->upsertSource(source));
        done(db->replaceCatalogForSource(source.id, bundle));
        done(db->updateSourceLastSynced(source.id, syncedAt));
    }

    int requestCount(const QString &path) const { return int(panel.requestsTo(path).size()); }
};

} // namespace orvane::testing
