/*
 * Integration tests of AppState's remote playlist document, each running a real state against the
 * loopback panel, which serves the document at /remote.json and answers the Xtream calls of the
 * playlists it lists. They check how listed records become sources and are downloaded once, and
 * that a refresh changing nothing announces only its start and end. Documents without a usable
 * playlist list, or that fail to load, keep what is stored; user deletions stick while document
 * removals do not. The policy on accepted remote addresses and where they come from is also
 * covered.
 */
#include "app_state_fixture.h"
#include "wait_for.h"

#include "detached_task.h"

#include <QSignalSpy>
#include <QTimer>

using namespace orvane;
using namespace orvane::testing;

namespace {

// Update offer added to test documents, so a test can tell a document was read even where its
// playlist list is ignored.
const QByteArray kUpdate = "\"windows_update\": {\"latest_version\": \"9.9.9\", "
                           "\"apk_url\": \"https://example.invalid/u.zip\", \"sha256\": \"" +
                           QByteArray(64, 'a') + "\"}";

// Starts a state whose remote document (served by the panel) lists one Xtream playlist, id 7, on the
// panel itself, and waits until it has been created and downloaded.
void startWithRemotePlaylist(AppStateFixture &f)
{
    // These credentials match the username and password in the document below, so the panel
    // accepts the downloads.
    f.panel.setCredentials(QStringLiteral("u"), QStringLiteral("p"));
    f.panel.generateCatalog(1, 4, 3, 2, 3);
    // The server address is written without a scheme; the first test expects it stored equal to
    // the panel's base URL.
    const QByteArray server = "127.0.0.1:" + QByteArray::number(f.panel.port()) + "/";
    // The name has surrounding spaces and the EPG address is empty, so the first test can check
    // trimming and that an empty address is stored as none.
    f.panel.setBody(QStringLiteral("/remote.json"),
                    R"({"playlists": [{"id": 7, "name": "  Provider TV  ", "server_url": ")" + server +
                        R"(", "username": "u", "password": "p", "epg_url": ""}]})",
                    "application/json");
    f.state->setRemoteUrl(QUrl(f.panel.baseUrl().toString() + QStringLiteral("/remote.json")));
    // The fixture's initialize also waits until the state is idle, so creation and download are
    // finished when this returns.
    f.initialize();
}

void setDocument(AppStateFixture &f, const QByteArray &body)
{
    f.panel.setBody(QStringLiteral("/remote.json"), body, "application/json");
}

// remoteRefreshInFlight at each notification. A refresh announces its start and its end (with whatever
// it changed); one that changes nothing announces nothing else.
struct InFlightLog
{
    // The lambda has no context object and captures this, so the destructor disconnects it before
    // the log is gone while the state lives on.
    explicit InFlightLog(AppState &state)
        : connection(QObject::connect(&state, &AppState::changed,
                                      [this, &state] { flags.append(state.remoteRefreshInFlight()); }))
    {
    }
    ~InFlightLog() { QObject::disconnect(connection); }
    QList<bool> flags;
    QMetaObject::Connection connection;
};

} // namespace

class TestAppStateRemote : public QObject
{
    Q_OBJECT
  private slots:
    void remotePlaylistIsCreatedActivatedAndDownloaded();
    void identicalRefreshChangesNothing();
    void firstStartDownloadsANewPlaylistOnce();
    void documentWithoutPlaylistListKeepsRemotePlaylists_data();
    void documentWithoutPlaylistListKeepsRemotePlaylists();
    void documentThatIsNotJsonChangesNothing();
    void unlistedPlaylistIsDeletedWithoutDismissal();
    void deletedRemotePlaylistNeverComesBack();
    void playlistDeletedWhileARefreshAppliesStaysDeleted();
    void invalidRecordsCreateNothing();
    void remoteAddressPolicy_data();
    void remoteAddressPolicy();
    void remoteAddressFromArguments();
};

void TestAppStateRemote::remotePlaylistIsCreatedActivatedAndDownloaded()
{
    AppStateFixture f;
    startWithRemotePlaylist(f);

    QCOMPARE(f.state->sources().size(), 1);
    const MediaSource source = f.state->sources().first();
    // A listed record becomes a source whose id is remote_ followed by the record's id.
    QCOMPARE(source.id, QStringLiteral("remote_7"));
    QCOMPARE(source.name, QStringLiteral("Provider TV"));
    QCOMPARE(source.type, SourceType::xtream);
    QCOMPARE(source.serverUrl.value_or(QString()), f.panel.baseUrl().toString());
    QCOMPARE(source.password.value_or(QString()), QStringLiteral("p"));
    QVERIFY(!source.epgUrl);
    QCOMPARE(f.state->activeSourceIdText(), source.id);
    QCOMPARE(f.prefs->activeSourceId().value_or(QString()), source.id);
    QCOMPARE(f.state->catalogCounts().total(), 9LL);

    const auto documentRequests = f.panel.requestsTo(QStringLiteral("/remote.json"));
    // The start fetched the document exactly once, sending the player's own user agent.
    QCOMPARE(documentRequests.size(), 1);
    QCOMPARE(documentRequests.first().header(QStringLiteral("user-agent")),
             QStringLiteral("OrvanePlayer/1.0"));
}

void TestAppStateRemote::identicalRefreshChangesNothing()
{
    AppStateFixture f;
    startWithRemotePlaylist(f);
    const auto before = f.state->sources();
    const int revision = f.state->catalogRevision();
    f.panel.clearRequests();
    InFlightLog log(*f.state);

    waitForTask(f.state->refreshRemotePlaylists());
    QVERIFY(f.waitIdle());
    // Start (in flight) and end (not in flight), with no change notification between, since
    // nothing differed.
    QCOMPARE(log.flags, (QList<bool>{true, false}));
    QCOMPARE(f.state->sources(), before);
    QCOMPARE(f.state->catalogRevision(), revision);
    QCOMPARE(f.panel.requests().size(), 1); // the document only, no download
}

// The remote refresh downloads the new playlist; the post-launch request made meanwhile is answered by
// that download instead of starting a second one.
void TestAppStateRemote::firstStartDownloadsANewPlaylistOnce()
{
    AppStateFixture f;
    startWithRemotePlaylist(f);
    QCOMPARE(f.state->catalogCounts().total(), 9LL);
    QMap<QString, int> perAction;
    // Counts Xtream API calls per action over the whole start, initial download and post-launch
    // request together.
    for (const TestPanel::Request &request : f.panel.requests()) {
        if (request.path.endsWith(QStringLiteral("player_api.php")))
            ++perAction[request.queryValue(QStringLiteral("action"))];
    }
    QVERIFY(perAction.contains(QStringLiteral("get_live_streams")));
    // Any action asked twice means a second download ran for the new playlist.
    for (auto it = perAction.cbegin(); it != perAction.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key() + QStringLiteral(" asked %1 times").arg(it.value())));
}

void TestAppStateRemote::documentWithoutPlaylistListKeepsRemotePlaylists_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("missing") << "{" + kUpdate + "}";
    QTest::newRow("null") << R"({"playlists": null, )" + kUpdate + "}";
    QTest::newRow("object") << R"({"playlists": {"id": 8}, )" + kUpdate + "}";
    QTest::newRow("text") << R"({"playlists": "none", )" + kUpdate + "}";
}

void TestAppStateRemote::documentWithoutPlaylistListKeepsRemotePlaylists()
{
    QFETCH(QByteArray, document);
    AppStateFixture f;
    startWithRemotePlaylist(f);
    const auto before = f.state->sources();
    InFlightLog log(*f.state);

    setDocument(f, document);
    waitForTask(f.state->refreshRemotePlaylists());
    QCOMPARE(f.state->sources(), before);
    QCOMPARE(done(f.db->getAllSources()), before);
    // The rest of the same document is still used: its update offer is taken.
    QVERIFY(f.state->availableUpdate());
    QCOMPARE(f.state->availableUpdate()->latestVersion, QStringLiteral("9.9.9"));
    QCOMPARE(log.flags, (QList<bool>{true, false})); // the new offer comes with the end
}

void TestAppStateRemote::documentThatIsNotJsonChangesNothing()
{
    AppStateFixture f;
    startWithRemotePlaylist(f);
    // An empty list first removes the remote playlist and sets the offer, giving a known starting
    // point before the log is attached.
    setDocument(f, R"({"playlists": [], )" + kUpdate + "}");
    waitForTask(f.state->refreshRemotePlaylists());
    QVERIFY(f.state->availableUpdate());
    QVERIFY(f.state->sources().isEmpty());
    InFlightLog log(*f.state);

    // An HTML page and a cut-off JSON array: neither can be read as a document.
    for (const QByteArray &body :
         {QByteArray("<html>maintenance</html>"), QByteArray(R"({"playlists": [)")}) {
        setDocument(f, body);
        waitForTask(f.state->refreshRemotePlaylists());
    }
    TestPanel::Knobs down;
    down.status = 503;
    f.panel.setKnobs(QStringLiteral("/remote.json"), down);
    waitForTask(f.state->refreshRemotePlaylists());

    // Three refreshes, each announcing only its start and end: neither failure kind drops the
    // offer or touches the sources.
    QCOMPARE(log.flags, (QList<bool>{true, false, true, false, true, false}));
    QVERIFY(f.state->availableUpdate());
    QVERIFY(!f.state->remoteRefreshInFlight());
}

void TestAppStateRemote::unlistedPlaylistIsDeletedWithoutDismissal()
{
    AppStateFixture f;
    // A manual playlist created 30 days before the clock, stored with two channels already
    // synchronised.
    const MediaSource manual = f.m3uSource(QStringLiteral("manual"), 2, 30);
    f.storeSynced(manual, 2, f.clock);
    startWithRemotePlaylist(f);
    QCOMPARE(f.state->sources().size(), 2);
    // The remote playlist is made active, so its removal has to move the active choice.
    waitForTask(f.state->setActivePlaylist(QStringLiteral("remote_7")));
    QVERIFY(f.waitIdle());
    QCOMPARE(f.state->catalogCounts().total(), 9LL);

    // An empty list means 7 is no longer listed, so the refresh deletes it.
    setDocument(f, R"({"playlists": []})");
    waitForTask(f.state->refreshRemotePlaylists());
    QVERIFY(f.waitIdle());
    QCOMPARE(f.state->sources().size(), 1);
    // The active choice falls back to the remaining manual playlist, in the state and in
    // preferences, and the catalogue shows its two channels.
    QCOMPARE(f.state->activeSourceIdText(), manual.id);
    QCOMPARE(f.prefs->activeSourceId().value_or(QString()), manual.id);
    QCOMPARE(f.state->catalogCounts().total(), 2LL);
    // A removal by the document is not recorded as a dismissal, which is what lets the playlist
    // return below.
    QVERIFY(f.prefs->dismissedRemotePlaylistIds().isEmpty());

    // Listed again later, it comes back.
    const QByteArray server = "127.0.0.1:" + QByteArray::number(f.panel.port());
    // The id as the string "7" maps to the same remote_7; an id, a server and a username are
    // enough to create it.
    setDocument(f, R"({"playlists": [{"id": "7", "server_url": ")" + server + R"(", "username": "u"}]})");
    waitForTask(f.state->refreshRemotePlaylists());
    QVERIFY(f.waitIdle());
    QCOMPARE(f.state->sources().size(), 2);
}

void TestAppStateRemote::deletedRemotePlaylistNeverComesBack()
{
    AppStateFixture f;
    startWithRemotePlaylist(f);
    // A user deletion, which unlike a removal by the document is recorded as a dismissal.
    waitForTask(f.state->deleteSource(QStringLiteral("remote_7")));
    QVERIFY(f.state->sources().isEmpty());

    InFlightLog log(*f.state);
    // The document still lists 7, yet the refresh recreates nothing and announces only its start
    // and end.
    waitForTask(f.state->refreshRemotePlaylists());
    QVERIFY(f.waitIdle());
    QVERIFY(f.state->sources().isEmpty());
    QCOMPARE(log.flags, (QList<bool>{true, false}));
}

// The user deletes a remote playlist while a refresh is storing the document's changes, one playlist after
// the other: the refresh must not store it again.
void TestAppStateRemote::playlistDeletedWhileARefreshAppliesStaysDeleted()
{
    AppStateFixture f;
    startWithRemotePlaylist(f);
    // Many new playlists ahead of a changed 7: the refresh stores them one by one before it reaches 7.
    const QByteArray server = "127.0.0.1:" + QByteArray::number(f.panel.port());
    QByteArray records;
    for (int i = 100; i < 140; ++i)
        records +=
            R"({"id": ")" + QByteArray::number(i) + R"(", "type": "M3U", "m3u_url": "http://h/a.m3u"}, )";
    setDocument(f, R"({"playlists": [)" + records + R"({"id": 7, "name": "Renamed", "server_url": ")" +
                       server + R"(", "username": "u", "password": "p"}]})");

    bool deleted = false;
    // A zero-interval timer checks the database on every event loop turn; once remote_100 is
    // stored the refresh is part way through applying, and the deletion of 7 starts then.
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (deleted)
            return;
        const QList<MediaSource> stored = done(f.db->getAllSources());
        if (std::none_of(stored.cbegin(), stored.cend(),
                         [](const MediaSource &s) { return s.id == u"remote_100"; }))
            return;
        deleted = true;
        detach(f.state->deleteSource(QStringLiteral("remote_7")));
    });
    poll.start();
    // Detached so the event loop, and with it the poll, keeps turning while the refresh runs.
    detach(f.state->refreshRemotePlaylists());
    QVERIFY(QTest::qWaitFor([&] { return deleted; }, 10000));
    poll.stop();
    QVERIFY(f.waitIdle());

    // The user deletion is remembered as a dismissal even though the refresh was applying at the
    // time.
    QVERIFY(f.prefs->dismissedRemotePlaylistIds().contains(QStringLiteral("remote_7")));
    const auto isSeven = [](const MediaSource &s) { return s.id == u"remote_7"; };
    const QList<MediaSource> stored = done(f.db->getAllSources());
    QVERIFY(std::none_of(stored.cbegin(), stored.cend(), isSeven));
    const QList<MediaSource> shown = f.state->sources();
    QVERIFY(std::none_of(shown.cbegin(), shown.cend(), isSeven));
    QCOMPARE(stored.size(), 40);
}

void TestAppStateRemote::invalidRecordsCreateNothing()
{
    AppStateFixture f;
    // Every record lacks something: an M3U address missing or empty, a blank server, no username,
    // no id, and one entry that is a number, not an object.
    setDocument(f, R"({"playlists": [
        {"id": "m", "type": "M3U"},
        {"id": "m2", "type": "m3u", "m3u_url": ""},
        {"id": "x", "server_url": "  ", "username": "u"},
        {"id": "x2", "server_url": "http://h"},
        {"name": "no id", "type": "M3U", "m3u_url": "http://h/a.m3u"},
        42
    ]})");
    f.state->setRemoteUrl(QUrl(f.panel.baseUrl().toString() + QStringLiteral("/remote.json")));
    f.initialize();
    QVERIFY(f.state->sources().isEmpty());
    QVERIFY(!f.state->activePlaylist());
    QCOMPARE(f.state->catalogRevision(), 0);
}

void TestAppStateRemote::remoteAddressPolicy_data()
{
    // Plain HTTP is allowed only for loopback hosts (any 127 address, localhost in any letter
    // case, ::1); HTTPS is allowed, other schemes and an empty address are not.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://provider.example/doc.json" << true;
    QTest::newRow("http remote") << "http://provider.example/doc.json" << false;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:8080/doc.json" << true;
    QTest::newRow("http 127.1.2.3") << "http://127.1.2.3/doc.json" << true;
    QTest::newRow("http localhost") << "http://LocalHost:9/doc.json" << true;
    QTest::newRow("http ::1") << "http://[::1]:9/doc.json" << true;
    QTest::newRow("http 128.0.0.1") << "http://128.0.0.1/doc.json" << false;
    QTest::newRow("localhost lookalike") << "http://localhost.evil.example/doc.json" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("empty") << "" << false;
}

void TestAppStateRemote::remoteAddressPolicy()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    QCOMPARE(AppState::isAllowedRemoteUrl(QUrl(address)), allowed);
}

void TestAppStateRemote::remoteAddressFromArguments()
{
    // The --remote-url= argument wins over the ORVANE_REMOTE_URL variable; without the argument
    // the variable is used, and without either the address is empty.
    qputenv("ORVANE_REMOTE_URL", "https://env.example/doc.json");
    QCOMPARE(AppState::remoteUrlFromArguments(
                 {QStringLiteral("app"), QStringLiteral("--remote-url=https://arg.example/d")}),
             QUrl(QStringLiteral("https://arg.example/d")));
    QCOMPARE(AppState::remoteUrlFromArguments({QStringLiteral("app")}),
             QUrl(QStringLiteral("https://env.example/doc.json")));
    // Unset so the variable does not reach later tests in the same process.
    qunsetenv("ORVANE_REMOTE_URL");
    QVERIFY(AppState::remoteUrlFromArguments({QStringLiteral("app")}).isEmpty());
}

QTEST_MAIN(TestAppStateRemote)
#include "tst_app_state_remote.moc"
