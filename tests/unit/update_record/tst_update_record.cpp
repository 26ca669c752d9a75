/*
 * Tests how the application reads its remote JSON. The data rows write JSON with q() using single
 * quotes, and Parsed reads it with the application's parser. The results of updateInfoFromJson,
 * remotePlaylistFromJson and parseRemoteDocument are then compared field by field. The file also
 * covers the version comparison and the rules that decide whether an update record may be used.
 */
#include "app_update_info.h"
#include "remote_document.h"
#include "remote_playlist_payload.h"

#include <QTest>

using namespace orvane;

using OptUpdate = std::optional<AppUpdateInfo>;
using OptRecord = std::optional<RemotePlaylistPayload>;
// Registered so that optional results can serve as QTest data columns.
Q_DECLARE_METATYPE(OptUpdate)
Q_DECLARE_METATYPE(OptRecord)

namespace {

// Has exactly 64 hexadecimal digits. The acceptance rows make short, long and upper-case variants
// from it.
const QString kDigest = QStringLiteral("9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08");

// JSON written with single quotes, which none of the texts here contain.
QByteArray q(const char *text)
{
    // Replaces every single quote with a double quote, so the JSON in rows needs no escaping.
    return QByteArray(text).replace('\'', '"');
}

// One JSON value, parsed by the reader the application uses; the value lives as long as this.
struct Parsed
{
    // The brackets let a bare scalar such as 'playlist' form a whole document. value() then takes
    // the first array element.
    explicit Parsed(const QByteArray &text) : tree(json::parseDocument("[" + text + "]")) {}
    // Wrapped so that scalars and null parse too.
    json::Value value() const { return tree ? tree->root().firstChild() : json::Value(); }
    // Empty when the text did not parse. The tests verify it before calling value().
    std::optional<json::Tree> tree;
};

// The digest defaults to a valid one, so rows about the version or address fail only for that
// reason.
AppUpdateInfo update(QString version, QString url, std::optional<QString> sha = kDigest)
{
    AppUpdateInfo info;
    info.latestVersion = std::move(version);
    info.packageUrl = std::move(url);
    info.sha256 = std::move(sha);
    return info;
}

// Only the id is set, so every other field keeps its default. With the default type the record
// counts as Xtream.
RemotePlaylistPayload record(QString id)
{
    RemotePlaylistPayload payload;
    payload.id = std::move(id);
    return payload;
}

} // namespace

class TestUpdateRecord : public QObject
{
    Q_OBJECT

  private slots:
    void isNewerVersion_data()
    {
        QTest::addColumn<QString>("candidate");
        QTest::addColumn<bool>("newer");
        QTest::newRow("patch") << "1.2.2" << true;
        QTest::newRow("two-digit minor") << "1.10" << true;
        QTest::newRow("major only") << "2" << true;
        QTest::newRow("extra position") << "1.2.1.1" << true;
        QTest::newRow("blanks around pieces") << " 1 . 3 " << true;
        QTest::newRow("build suffix on newer") << "1.3+5" << true;
        QTest::newRow("same") << "1.2.1" << false;
        QTest::newRow("same with build") << "1.2.1+7" << false;
        QTest::newRow("shorter") << "1.2" << false;
        QTest::newRow("older with extra position") << "1.2.0.9" << false;
        QTest::newRow("trailing zero") << "1.2.1.0" << false;
        QTest::newRow("prefix v") << "v1.3" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("words") << "latest" << false;
        QTest::newRow("overflowing piece") << "99999999999999999999" << false;
        QTest::newRow("negative") << "-1" << false;
    }

    void isNewerVersion()
    {
        QFETCH(QString, candidate);
        QFETCH(bool, newer);
        QCOMPARE(AppUpdateInfo::_isNewerVersion(candidate), newer);
    }

    void readsUpdateRecord_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<AppUpdateInfo>("expected");

        // Every string is trimmed, and the upper-case digest is kept as given.
        AppUpdateInfo full = update("1.3.0", "https://x.test/a.zip", kDigest.toUpper());
        full.releaseNotes = QStringLiteral("Fixes");
        full.mandatory = true;
        QTest::newRow("all fields trimmed")
            << QByteArray(q("{'latest_version':' 1.3.0 ','apk_url':' https://x.test/a.zip ',"
                            "'release_notes':' Fixes ','mandatory':true,'sha256':' ") +
                          kDigest.toUpper().toLatin1() + q(" '}"))
            << full;
        // A null apk_url falls back to zip_url, and a null sha256 leaves the digest absent.
        QTest::newRow("apk_url null uses zip_url") << q("{'apk_url':null,'zip_url':'https://x.test/z.zip'}")
                                                   << update("", "https://x.test/z.zip", std::nullopt);
        QTest::newRow("apk_url wins over zip_url")
            << q("{'apk_url':'https://x.test/a.zip','zip_url':'https://x.test/z.zip'}")
            << update("", "https://x.test/a.zip", std::nullopt);
        // A number in latest_version is read as its text, "2".
        QTest::newRow("numbers and nulls")
            << q("{'latest_version':2,'release_notes':null,'sha256':null,'zip_url':null}")
            << update("2", "", std::nullopt);

        AppUpdateInfo mandatory = update("", "", std::nullopt);
        mandatory.mandatory = true;
        // mandatory is set only by true, 1 or 1.0. The text 'true' and the number 2 leave it
        // false.
        QTest::newRow("mandatory 1") << q("{'mandatory':1}") << mandatory;
        QTest::newRow("mandatory 1.0") << q("{'mandatory':1.0}") << mandatory;
        QTest::newRow("mandatory text") << q("{'mandatory':'true'}") << update("", "", std::nullopt);
        QTest::newRow("mandatory 2") << q("{'mandatory':2}") << update("", "", std::nullopt);
    }

    void readsUpdateRecord()
    {
        QFETCH(QByteArray, text);
        QFETCH(AppUpdateInfo, expected);
        const Parsed parsed(text);
        QVERIFY(parsed.tree);
        const AppUpdateInfo actual = updateInfoFromJson(parsed.value());
        QCOMPARE(actual.latestVersion, expected.latestVersion);
        QCOMPARE(actual.packageUrl, expected.packageUrl);
        QCOMPARE(actual.releaseNotes, expected.releaseNotes);
        QCOMPARE(actual.mandatory, expected.mandatory);
        QCOMPARE(actual.sha256, expected.sha256);
    }

    // An update is accepted only with a newer version, an https address that has a host and is
    // well formed, and a digest of exactly 64 hexadecimal digits in either case.
    void acceptance_data()
    {
        QTest::addColumn<AppUpdateInfo>("info");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("complete") << update("1.3.0", "https://x.test/a.zip") << true;
        QTest::newRow("upper-case digest")
            << update("1.3.0", "https://x.test/a.zip", kDigest.toUpper()) << true;
        QTest::newRow("not newer") << update("1.2.1", "https://x.test/a.zip") << false;
        QTest::newRow("http address") << update("1.3.0", "http://x.test/a.zip") << false;
        QTest::newRow("no host") << update("1.3.0", "https:///a.zip") << false;
        QTest::newRow("not an address") << update("1.3.0", "https://x .test/a b") << false;
        QTest::newRow("empty address") << update("1.3.0", "") << false;
        QTest::newRow("no digest") << update("1.3.0", "https://x.test/a.zip", std::nullopt) << false;
        QTest::newRow("short digest") << update("1.3.0", "https://x.test/a.zip", kDigest.left(63)) << false;
        QTest::newRow("long digest") << update("1.3.0", "https://x.test/a.zip", kDigest + "0") << false;
        QTest::newRow("non-hex digest")
            << update("1.3.0", "https://x.test/a.zip", QString(64, u'g')) << false;
    }

    void acceptance()
    {
        QFETCH(AppUpdateInfo, info);
        QFETCH(bool, accepted);
        QCOMPARE(info.isAcceptable(), accepted);
    }

    void readsPlaylistRecord_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<OptRecord>("expected");

        // The number 7 becomes the id "7". Name and server address are trimmed, and the absent
        // type keeps its default.
        RemotePlaylistPayload numeric = record("7");
        numeric.name = QStringLiteral("My TV");
        numeric.serverUrl = QStringLiteral("host.test:8080");
        numeric.username = QStringLiteral("u");
        numeric.password = QStringLiteral("p");
        QTest::newRow("numeric id, trimmed fields, default type")
            << QByteArray(q("{'id':7,'name':'  My TV ','server_url':' host.test:8080 "
                            "','username':'u','password':'p'}"))
            << OptRecord(numeric);

        // The id " a " is kept untrimmed while the type is trimmed. An empty epg_url stays ""
        // rather than absent, and a null name is absent.
        RemotePlaylistPayload m3u = record(" a ");
        m3u.type = QStringLiteral("M3U");
        m3u.m3uUrl = QStringLiteral("http://h/p.m3u");
        m3u.epgUrl = QStringLiteral("");
        QTest::newRow("id not trimmed, empty epg kept")
            << QByteArray(
                   q("{'id':' a ','type':' M3U ','m3u_url':'http://h/p.m3u','epg_url':'','name':null}"))
            << OptRecord(m3u);
        // A scalar id keeps its written form: 7.0 stays "7.0", 1e400 becomes "Infinity" and true
        // becomes "true".
        QTest::newRow("fractional id") << q("{'id':7.5}") << OptRecord(record("7.5"));
        QTest::newRow("whole number keeps its written form") << q("{'id':7.0}") << OptRecord(record("7.0"));
        QTest::newRow("id past the double range") << q("{'id':1e400}") << OptRecord(record("Infinity"));
        QTest::newRow("boolean id") << q("{'id':true}") << OptRecord(record("true"));

        RemotePlaylistPayload objectFields = record("9");
        // Objects and lists in string fields are read as absent, but the record is still produced.
        QTest::newRow("non-scalar fields count as absent")
            << q("{'id':'9','name':{},'type':[],'username':null,'server_url':{'a':1}}")
            << OptRecord(objectFields);

        // A record is made only when the id is a non-empty scalar.
        QTest::newRow("missing id") << q("{'name':'x'}") << OptRecord();
        QTest::newRow("null id") << q("{'id':null}") << OptRecord();
        QTest::newRow("empty id") << q("{'id':''}") << OptRecord();
        QTest::newRow("object id") << q("{'id':{'v':1}}") << OptRecord();
        QTest::newRow("list id") << q("{'id':[1]}") << OptRecord();
        QTest::newRow("not an object") << q("'playlist'") << OptRecord();
    }

    void readsPlaylistRecord()
    {
        QFETCH(QByteArray, text);
        QFETCH(OptRecord, expected);
        const Parsed parsed(text);
        QVERIFY(parsed.tree);
        const OptRecord actual = remotePlaylistFromJson(parsed.value());
        QCOMPARE(actual.has_value(), expected.has_value());
        if (expected) {
            QCOMPARE(actual->id, expected->id);
            QCOMPARE(actual->name, expected->name);
            QCOMPARE(actual->type, expected->type);
            QCOMPARE(actual->serverUrl, expected->serverUrl);
            QCOMPARE(actual->username, expected->username);
            QCOMPARE(actual->password, expected->password);
            QCOMPARE(actual->m3uUrl, expected->m3uUrl);
            QCOMPARE(actual->epgUrl, expected->epgUrl);
        }
    }

    // The type is compared without regard to case, and the default type counts as Xtream.
    void xtreamTypeIgnoresCase()
    {
        RemotePlaylistPayload payload = record("1");
        QVERIFY(payload.isXtream());
        payload.type = QStringLiteral("XTREAM");
        QVERIFY(payload.isXtream());
        payload.type = QStringLiteral("m3u");
        QVERIFY(!payload.isXtream());
    }

    void readsRemoteDocument_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("playlistCount"); // -1: no list to reconcile
        QTest::addColumn<bool>("hasUpdate");
        QTest::addColumn<bool>("failed"); // not a JSON object: the fetch counts as failed
        const QByteArray goodUpdate =
            q("'windows_update':{'latest_version':'1.3','zip_url':'https://x.test/a.zip','sha256':'") +
            kDigest.toLatin1() + q("'}");

        // These four rows fail the whole fetch because the body is not a JSON object.
        QTest::newRow("not json") << QByteArray("<html>502</html>") << -1 << false << true;
        QTest::newRow("empty body") << QByteArray() << -1 << false << true;
        QTest::newRow("truncated") << q("{'playlists':[{'id':1}") << -1 << false << true;
        QTest::newRow("top-level list") << q("[{'id':1}]") << -1 << false << true;
        // No playlists key gives -1, which differs from an empty list (0); the update is still
        // read.
        QTest::newRow("playlists missing") << QByteArray("{" + goodUpdate + "}") << -1 << true << false;
        // A null, an object or a text under playlists gives no list, but the fetch does not fail.
        QTest::newRow("playlists null") << q("{'playlists':null}") << -1 << false << false;
        QTest::newRow("playlists object") << q("{'playlists':{'id':1}}") << -1 << false << false;
        QTest::newRow("playlists text") << q("{'playlists':'none'}") << -1 << false << false;
        QTest::newRow("empty list") << q("{'playlists':[]}") << 0 << false << false;
        // Only {'id':7} and {'id':'b'} make records, which gives 2; every other element is
        // dropped.
        QTest::newRow("mixed elements")
            << QByteArray(q("{'playlists':[1,'x',null,[],{'id':7},{'id':null},{},{'id':'b'}],") + goodUpdate +
                          "}")
            << 2 << true << false;
        // An update over http is not acceptable, so the document keeps none.
        QTest::newRow("update over http") << QByteArray(q("{'playlists':[],'windows_update':{'latest_version'"
                                                          ":'9','zip_url':'http://x.test/a.zip','sha256':'") +
                                                        kDigest.toLatin1() + q("'}}"))
                                          << 0 << false << false;
        QTest::newRow("update not an object") << q("{'windows_update':'1.3'}") << -1 << false << false;
        // One number past the double range anywhere fails nothing.
        QTest::newRow("number past the double range")
            << QByteArray(q("{'playlists':[{'id':1,'size':1e400},{'id':2}],'max':-1e400,") + goodUpdate + "}")
            << 2 << true << false;
    }

    void readsRemoteDocument()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, playlistCount);
        QFETCH(bool, hasUpdate);
        QFETCH(bool, failed);
        const std::optional<RemoteDocument> document = parseRemoteDocument(body);
        QCOMPARE(!document.has_value(), failed);
        QCOMPARE(document && document->playlists ? int(document->playlists->size()) : -1, playlistCount);
        QCOMPARE(document && document->update.has_value(), hasUpdate);
    }

    // Records keep the document's order rather than being sorted, and the numeric id 3 becomes
    // "3".
    void keepsRecordOrder()
    {
        const std::optional<RemoteDocument> document =
            parseRemoteDocument(q("{'playlists':[{'id':'z'},{'id':3},{'id':'a'}]}"));
        QVERIFY(document && document->playlists);
        QStringList ids;
        for (const RemotePlaylistPayload &payload : *document->playlists)
            ids.append(payload.id);
        QCOMPARE(ids, (QStringList{"z", "3", "a"}));
    }
};

QTEST_GUILESS_MAIN(TestUpdateRecord)
#include "tst_update_record.moc"
