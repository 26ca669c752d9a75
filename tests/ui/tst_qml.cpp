#include "app_database.h"
#include "app_state.h"
#include "app_state_qml.h"
#include "detached_task.h"
#include "feature_plugins.h"
#include "playback_launcher.h"
#include "playback_request.h"
#include "player_tuning.h"
#include "poster_network.h"
#include "preferences_service.h"
#include "secret_sealer.h"
#include "test_media.h"
#include "test_panel.h"
#include "wait_for.h"
#include "windows_updater_service.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtQuickTest>

#include <memory>
#include <optional>
#include <utility>

using orvane::testing::TestPanel;

// What a QML test reaches as `Harness`: a fresh profile per test file (real database, preferences and
// AppState in a temporary folder, language English) and the loopback panel for every download.
class Harness : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString panelUrl READ panelUrl CONSTANT)
    Q_PROPERTY(QString profileDir READ profileDir CONSTANT)

  public:
    Harness()
    {
        m_panel.start();
        m_db = std::make_unique<orvane::AppDatabase>(
            m_dir.filePath(QStringLiteral("orvane_player.db")),
            std::make_shared<orvane::SecretSealer>(m_dir.filePath(QStringLiteral("key"))));
        m_prefs = std::make_unique<orvane::PreferencesService>(m_dir.filePath(QStringLiteral("prefs.ini")));
        m_state = std::make_unique<orvane::AppState>(*m_db, *m_prefs);
        m_state->setSystemLocale(QLocale(QStringLiteral("en")));
        orvane::exposeToQml(m_state.get());
        // The updater never ends the test process: it counts.
        orvane::WindowsUpdaterService::environment().exitProcess = [this] { ++m_exitRequests; };
    }
    ~Harness() override
    {
        waitIdle();
        orvane::WindowsUpdaterService::environment() = {};
    }

    QString panelUrl() const { return m_panel.baseUrl().toString(); }
    QString profileDir() const { return m_dir.path(); }
    orvane::AppState &state() { return *m_state; }

    // Loads the stored state as start-up does; returns when the state is ready.
    Q_INVOKABLE void initialize()
    {
        orvane::waitForTask(m_state->initialize());
        waitIdle();
    }
    // Waits until no sync, guide sync or remote refresh runs.
    Q_INVOKABLE bool waitIdle(int timeoutMs = 20000)
    {
        return QTest::qWaitFor(
            [this] {
                return !m_state->isSyncing() && !m_state->isSyncingEpg() && !m_state->remoteRefreshInFlight();
            },
            timeoutMs);
    }
    // An M3U playlist of `channels` channels at `path` on the panel; answers its address.
    Q_INVOKABLE QString serveM3u(const QString &path, int channels)
    {
        QByteArray body = "#EXTM3U\n";
        for (int i = 1; i <= channels; ++i)
            body += QStringLiteral("#EXTINF:-1 tvg-id=\"c%1\" group-title=\"Group %2\",Channel %1\n"
                                   "http://127.0.0.1:9/live/%1.ts\n")
                        .arg(i)
                        .arg(i % 3)
                        .toUtf8();
        m_panel.setBody(path, body, "audio/x-mpegurl");
        return panelUrl() + path;
    }
    // An Xtream account on the panel with a generated catalogue.
    Q_INVOKABLE void serveXtream(const QString &username, const QString &password, int live = 30,
                                 int movies = 30, int series = 10)
    {
        m_panel.setCredentials(username, password);
        m_panel.generateCatalog(7, live, movies, series, 5);
    }
    // The exact answer of an Xtream action on the panel ("get_series_info" answers any id).
    Q_INVOKABLE void setXtreamAnswer(const QString &action, const QString &body)
    {
        m_panel.setXtreamAnswer(action, body.toUtf8());
    }
    // Adds the panel's Xtream account (serveXtream first) as the active playlist and waits for its sync.
    Q_INVOKABLE void addXtreamAccount(const QString &username, const QString &password)
    {
        orvane::MediaSource source;
        source.id = QStringLiteral("xtream-test");
        source.name = QStringLiteral("Panel");
        source.type = orvane::SourceType::xtream;
        source.createdAt = QDateTime::currentDateTime();
        source.serverUrl = panelUrl();
        source.username = username;
        source.password = password;
        orvane::waitForTask(m_state->addSource(source));
        waitIdle();
    }
    // The first stored row of the active playlist of `kind` ("movie" or "series"), in its map form.
    Q_INVOKABLE QVariantMap firstStoredItem(const QString &kind)
    {
        const QString sourceId = m_state->activeSourceId().value_or(QString());
        if (kind == QLatin1String("movie")) {
            auto rows = m_db->getVodItems(sourceId, std::nullopt, {}, false, 0);
            rows.waitForFinished();
            return rows.result().isEmpty() ? QVariantMap() : rows.result().first().toMap();
        }
        auto rows = m_db->getSeriesItems(sourceId, std::nullopt, {}, false, 0);
        rows.waitForFinished();
        return rows.result().isEmpty() ? QVariantMap() : rows.result().first().toMap();
    }
    // Serves `body` at `path` on the panel, answered after `delayMs`; answers its address.
    Q_INVOKABLE QString serveText(const QString &path, const QString &body, const QString &contentType,
                                  int delayMs = 0)
    {
        m_panel.setBody(path, body.toUtf8(), contentType.toUtf8());
        TestPanel::Knobs knobs;
        knobs.delayMs = delayMs;
        m_panel.setKnobs(path, knobs);
        return panelUrl() + path;
    }
    // Writes a file into the profile folder; answers its path.
    Q_INVOKABLE QString writeFile(const QString &name, const QString &content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content.toUtf8());
        return path;
    }
    // Serves `document` as the remote document and runs a remote refresh, as the running player does.
    Q_INVOKABLE void offerUpdate(const QString &document)
    {
        m_panel.setBody(QStringLiteral("/remote.json"), document.toUtf8(), "application/json");
        m_state->setRemoteUrl(QUrl(panelUrl() + QStringLiteral("/remote.json")));
        orvane::waitForTask(m_state->refreshRemotePlaylists());
    }
    // A package of `bytes` random bytes on the panel's https listener (a certificate made now, trusted only
    // by the updater), with its length announced or sent chunked without one. The updater works in the
    // profile and never ends the process. Answers the package address, empty when no certificate could be
    // made.
    Q_INVOKABLE QString servePackage(int bytes, bool announced)
    {
        if (!m_tlsStarted) {
            const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
            const QString key = m_dir.filePath(QStringLiteral("key.pem"));
            QProcess openssl;
            openssl.start(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                           key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("1"),
                           QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                           QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
            if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0 || !m_panel.startTls(cert, key))
                return {};
            QDir(m_dir.path()).mkpath(QStringLiteral("install"));
            QDir(m_dir.path()).mkpath(QStringLiteral("updates"));
            QFile executable(m_dir.filePath(QStringLiteral("install/orvane_player")));
            if (!executable.open(QIODevice::WriteOnly))
                return {};
            orvane::UpdaterEnvironment &env = orvane::WindowsUpdaterService::environment();
            env.executablePath = executable.fileName();
            env.tempFolder = m_dir.filePath(QStringLiteral("updates"));
            env.extraCaCertificates = QSslCertificate::fromPath(cert);
            m_tlsStarted = true;
        }
        QByteArray body(bytes, Qt::Uninitialized);
        for (char &c : body)
            c = char(QRandomGenerator::global()->generate());
        const QString path = QStringLiteral("/package-%1.zip").arg(++m_packages);
        m_panel.setBody(path, body, "application/zip");
        TestPanel::Knobs knobs;
        // A paced body goes out chunked, without a length.
        knobs.chunkDelayMs = announced ? 0 : 2;
        knobs.chunkSize = 16 * 1024;
        m_panel.setKnobs(path, knobs);
        return m_panel.tlsBaseUrl().toString() + path;
    }
    // How often the updater asked to end the application.
    Q_INVOKABLE int exitRequests() const { return m_exitRequests; }
    // Runs the updater against an installation the system's package manager marked as its own (true), or
    // against the one it used before (false).
    Q_INVOKABLE void setManagedInstallation(bool managed)
    {
        orvane::UpdaterEnvironment &env = orvane::WindowsUpdaterService::environment();
        if (!managed) {
            if (m_ownExecutable)
                env.executablePath = *std::exchange(m_ownExecutable, std::nullopt);
            return;
        }
        if (!m_ownExecutable)
            m_ownExecutable = env.executablePath;
        QDir(m_dir.path()).mkpath(QStringLiteral("managed"));
        QFile marker(m_dir.filePath(QStringLiteral("managed/")) +
                     QLatin1String(orvane::WindowsUpdaterService::kPackageManagedMarker));
        if (marker.open(QIODevice::WriteOnly))
            env.executablePath = m_dir.filePath(QStringLiteral("managed/orvane_player"));
    }
    Q_INVOKABLE int requestCount(const QString &pathOrAction) const
    {
        return int(m_panel.requestsTo(pathOrAction).size());
    }
    // A playlist of `channels` live channels stored as just synchronised (nothing is downloaded at
    // start-up), each with half-hour programmes from two hours before now to a day after; call before
    // initialize(). Channel 2 has a half-hour hole after every third programme, and the programmes of
    // channel 3 have descriptions longer than the details sheet shows. The channels play the panel's test
    // stream.
    Q_INVOKABLE void storeGuideSource(int channels)
    {
        const orvane::testing::TestMedia &media = orvane::testing::testMedia();
        if (media.error.isEmpty())
            m_panel.setBody(QStringLiteral("/media/test.ts"), media.ts, "video/mp2t");
        const QDateTime now = QDateTime::currentDateTime();
        orvane::MediaSource source;
        source.id = QStringLiteral("guide");
        source.name = QStringLiteral("Guide");
        source.type = orvane::SourceType::m3uUrl;
        source.createdAt = now;
        source.m3uUrl = panelUrl() + QStringLiteral("/guide.m3u");
        orvane::ParsedCatalogBundle bundle;
        bundle.hasLive = true;
        bundle.categories.append(
            {source.id, QStringLiteral("1"), orvane::CatalogKind::live, QStringLiteral("News"), 0});
        QList<orvane::EpgProgram> programs;
        const qint64 halfHour = 30 * 60 * 1000;
        const qint64 first = orvane::toEpochMs(now) / halfHour * halfHour - 4 * halfHour;
        for (int i = 1; i <= channels; ++i) {
            orvane::ChannelItem channel;
            channel.sourceId = source.id;
            channel.streamId = QString::number(i);
            channel.categoryId = QStringLiteral("1");
            channel.name = QStringLiteral("Channel %1").arg(i);
            channel.streamUrl = panelUrl() + QStringLiteral("/media/test.ts");
            channel.epgChannelId = QStringLiteral("g%1").arg(i);
            channel.channelNumber = i;
            bundle.channels.append(channel);
            for (int k = 0; k < 56; ++k) {
                if (i == 2 && k % 4 == 3)
                    continue;
                const QString about = QStringLiteral("About programme %1").arg(k);
                programs.append({source.id, QStringLiteral("g%1").arg(i), first + k * halfHour,
                                 first + (k + 1) * halfHour, QStringLiteral("Programme %1.%2").arg(i).arg(k),
                                 i == 3 ? QStringList(40, about).join(u'\n') : about});
            }
        }
        m_db->upsertSource(source).waitForFinished();
        m_db->replaceCatalogForSource(source.id, bundle).waitForFinished();
        m_db->updateSourceLastSynced(source.id, now).waitForFinished();
        m_db->replaceEpg(source.id, programs).waitForFinished();
    }
    // Presses and releases `key` in the window of `item`, for keys QtTest cannot name (media, channel keys).
    Q_INVOKABLE void sendKey(QQuickItem *item, int key)
    {
        if (!item || !item->window())
            return;
        QTest::sendKeyEvent(QTest::Press, item->window(), Qt::Key(key), QString(), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, item->window(), Qt::Key(key), QString(), Qt::NoModifier);
    }
    // Holds `key` down in the window of `item`: a press, `repeats` auto-repeated presses, then the release.
    Q_INVOKABLE void holdKey(QQuickItem *item, int key, int repeats, const QString &text = QString())
    {
        if (!item || !item->window())
            return;
        QTest::sendKeyEvent(QTest::Press, item->window(), Qt::Key(key), text, Qt::NoModifier);
        for (int i = 0; i < repeats; ++i) {
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, text, true);
            QCoreApplication::sendEvent(item->window(), &repeat);
        }
        QTest::sendKeyEvent(QTest::Release, item->window(), Qt::Key(key), text, Qt::NoModifier);
    }
    // Opens the player page through the launcher on media served by the panel. `kind`: "live" (the
    // test stream as channels "Channel 1".."Channel n", starting on channel `startIndex`, or on one that
    // is not in the list when it is -1), "movie", "tracks" (a movie with two audio tracks and a subtitle)
    // or "broken" (a movie whose address answers 404). Answers an error text, empty on success.
    Q_INVOKABLE QString servePlayback(const QString &kind, int channelCount = 0, int startIndex = 0)
    {
        const orvane::testing::TestMedia &media = orvane::testing::testMedia();
        if (!media.error.isEmpty())
            return media.error;
        m_panel.setBody(QStringLiteral("/media/test.ts"), media.ts, "video/mp2t");
        m_panel.setBody(QStringLiteral("/media/tracks.mkv"), media.tracksMkv, "video/x-matroska");
        orvane::PlaybackRequest request;
        request.sourceId = QStringLiteral("test");
        if (kind == QLatin1String("live")) {
            QList<orvane::ChannelItem> channels;
            for (int i = 1; i <= channelCount; ++i) {
                orvane::ChannelItem channel;
                channel.sourceId = request.sourceId;
                channel.streamId = QString::number(i);
                channel.name = QStringLiteral("Channel %1").arg(i);
                channel.streamUrl = panelUrl() + QStringLiteral("/media/test.ts");
                channels.append(channel);
            }
            orvane::ChannelItem start = channels.value(std::max(0, startIndex));
            if (startIndex < 0) {
                start.streamId = QStringLiteral("elsewhere");
                start.name = QStringLiteral("Elsewhere");
            }
            request = orvane::PlaybackRequest::forChannel(start, channels);
        } else {
            request.kind = orvane::CatalogKind::movie;
            request.itemId = QStringLiteral("m1");
            request.title = QStringLiteral("Test Movie");
            request.streamUrl =
                panelUrl() + (kind == QLatin1String("tracks")   ? QStringLiteral("/media/tracks.mkv")
                              : kind == QLatin1String("broken") ? QStringLiteral("/media/gone.ts")
                                                                : QStringLiteral("/media/test.ts"));
        }
        orvane::detach(orvane::PlaybackLauncher::open(this, request, m_state.get()));
        return {};
    }

    // Whether the "broken" movie's address answers (404 otherwise).
    Q_INVOKABLE void repairBrokenPlayback(bool repaired)
    {
        const QString path = QStringLiteral("/media/gone.ts");
        m_panel.setBody(path, orvane::testing::testMedia().ts, "video/mp2t");
        TestPanel::Knobs knobs;
        if (!repaired)
            knobs.status = 404;
        m_panel.setKnobs(path, knobs);
    }

  private:
    QTemporaryDir m_dir;
    TestPanel m_panel;
    std::unique_ptr<orvane::AppDatabase> m_db;
    std::unique_ptr<orvane::PreferencesService> m_prefs;
    std::unique_ptr<orvane::AppState> m_state;
    bool m_tlsStarted = false;
    int m_packages = 0;
    int m_exitRequests = 0;
    std::optional<QString> m_ownExecutable;
};

class Setup : public QObject
{
    Q_OBJECT
  public slots:
    // Called once per test file: each file starts on a fresh profile.
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        // Static QML modules live under qrc:/qt/qml, which Qt 6.4 does not search by default.
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        // The player runs the real libmpv without picture or sound; the short test stream loops.
        orvane::PlayerTuning &tuning = orvane::PlayerTuning::current();
        tuning.engineOptions = {{QStringLiteral("vo"), QStringLiteral("null")},
                                {QStringLiteral("ao"), QStringLiteral("null")},
                                {QStringLiteral("loop-file"), QStringLiteral("inf")}};
        tuning.configOverrides = {{QStringLiteral("hwdec"), QStringLiteral("no")}};
        // The previous file's harness goes first: it resets the updater's process-wide environment.
        m_harness.reset();
        m_harness = std::make_unique<Harness>();
        orvane::installPosterNetwork(engine, {m_harness->profileDir() + QStringLiteral("/posters")});
        engine->rootContext()->setContextProperty(QStringLiteral("Harness"), m_harness.get());
    }
    void cleanupTestCase() { m_harness.reset(); }

  private:
    std::unique_ptr<Harness> m_harness;
};

QUICK_TEST_MAIN_WITH_SETUP(orvane_qml, Setup)
#include "tst_qml.moc"
