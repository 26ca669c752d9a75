/*
 * Integration tests that drive the source screens' controllers against an AppStateFixture, which
 * provides the database, the AppState and a local test panel that serves playlists and Xtream
 * answers. A typical test builds a fixture and usually initializes it. It binds a controller to
 * the fixture's state with controllerFor, fills the form's fields and calls one verb: saveUrl,
 * saveFile, saveOffline, verifyAndSave, remove or activate. It then waits on a signal spy or on
 * the busy flag and reads the rows back from the database. Field errors come back as short keys,
 * compared against the constants below. Tests that start a first sync wait for the fixture to go
 * idle, so that sync is checked and cannot outlive the fixture.
 */
#include "add_m3u_controller.h"
#include "add_xtream_controller.h"
#include "app_state_fixture.h"
#include "manage_sources_controller.h"

#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>

#include <memory>

#include <sqlite3.h>
#include <sys/stat.h>

using namespace orvane;
using namespace orvane::testing;
using namespace Qt::Literals::StringLiterals;

namespace {

// Error keys the controllers put in their field error properties; in the data tables an empty
// string means the field must pass.
const QString kRequired = u"field_required"_s;
const QString kInvalid = u"invalid_url"_s;

// Reads the rows from the database itself rather than AppState's list, so a check sees what was
// actually written even where the state was left unchanged.
QList<MediaSource> stored(AppStateFixture &f)
{
    return done(f.db->getAllSources());
}

// Whether the spy holds a signal within the time, counting one sent before the call. A controller's verb can
// finish inside the call: when the database thread answers each job before the UI thread looks at its
// future, no co_await suspends. QSignalSpy::wait() would then wait for a second signal that never comes.
bool arrived(QSignalSpy &spy, int timeoutMs = 15000)
{
    // qWaitFor polls while processing events, so it returns true at once when the spy already
    // holds a signal and otherwise waits until one lands or the timeout passes.
    return QTest::qWaitFor([&] { return !spy.isEmpty(); }, timeoutMs);
}

// The caller owns the controller; holding it in a unique_ptr lets a test reset it mid-operation,
// which is how these tests mimic a screen closing.
template <typename T> std::unique_ptr<T> controllerFor(AppStateFixture &f)
{
    auto controller = std::make_unique<T>();
    controller->setState(f.state.get());
    return controller;
}

} // namespace

// Each private slot is one QtTest case; a slot ending in _data supplies the rows for the slot of
// the same name without the suffix.
class SourceScreensTest : public QObject
{
    Q_OBJECT

  private slots:
    void m3uAddressValidation_data();
    void m3uAddressValidation();
    void m3uAddressSavedTrimmed();
    void suggestedNameFromFile_data();
    void suggestedNameFromFile();
    void pickingAFile();
    void fileDialogOffersEitherCaseAndAllFiles();
    void pickingSomethingNotAFile();
    void fileSaveNeedsAFile();
    void unreadableFileIsSavedAndReportedBySync();
    void xtreamServerValidation_data();
    void xtreamServerValidation();
    void xtreamOfflineMakesNoRequest();
    void xtreamVerifiedKeepsExpiryAndConnections();
    void xtreamWrongPasswordSavesNothing();
    void xtreamClosedDuringVerificationSavesNothing();
    void databaseFailureKeepsTheForms();
    void retryAfterALateFailureAddsOneSource_data();
    void retryAfterALateFailureAddsOneSource();
    void managerActivatesOnlyPlaylists();
    void managerDeletes();
    void managerDeletesTheSourceBeingSynced();
};

void SourceScreensTest::m3uAddressValidation_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("nameError");
    QTest::addColumn<QString>("urlError");

    // Blank-only input counts as empty, so trimming happens before the required check and both
    // fields report field_required.
    QTest::newRow("both empty") << ""
                                << "" << kRequired << kRequired;
    QTest::newRow("blanks only") << " \t "
                                 << " \n"
                                 << kRequired << kRequired;
    // These rows have a valid name, so only the address is judged: anything but an http or https
    // address with a host is invalid_url.
    QTest::newRow("ftp") << "A"
                         << "ftp://example.com/list.m3u"
                         << "" << kInvalid;
    QTest::newRow("no host") << "A"
                             << "http://"
                             << "" << kInvalid;
    QTest::newRow("no scheme") << "A"
                               << "example.com/list.m3u"
                               << "" << kInvalid;
    QTest::newRow("words") << "A"
                           << "not an address"
                           << "" << kInvalid;
    // The scheme is accepted in any case, and blanks around the address are trimmed before
    // validation, so both rows must save.
    QTest::newRow("capital scheme") << "A"
                                    << "HTTP://example.com/list.m3u"
                                    << ""
                                    << "";
    QTest::newRow("blanks around") << "A"
                                   << " \thttps://example.com/list.m3u8\n"
                                   << ""
                                   << "";
}

void SourceScreensTest::m3uAddressValidation()
{
    QFETCH(QString, name);
    QFETCH(QString, url);
    QFETCH(QString, nameError);
    QFETCH(QString, urlError);

    AppStateFixture f;
    f.initialize();
    auto form = controllerFor<AddM3uController>(f);
    form->setUrlName(name);
    form->setUrl(url);
    // A row whose two expected errors are both empty must be accepted and end in one stored
    // source.
    const bool valid = nameError.isEmpty() && urlError.isEmpty();
    if (!valid) {
        // A rejected save returns without turning busy on and without writing a row; the early
        // return keeps the spy out of these rows.
        form->saveUrl();
        QCOMPARE(form->urlNameError(), nameError);
        QCOMPARE(form->urlError(), urlError);
        QVERIFY(!form->busy());
        QVERIFY(stored(f).isEmpty());
        return;
    }
    // The spy exists before saveUrl because the save can finish inside the call.
    QSignalSpy saved(form.get(), &AddM3uController::saved);
    form->saveUrl();
    // The address error is cleared synchronously by saveUrl, before any database answer arrives.
    QCOMPARE(form->urlError(), QString());
    QVERIFY(arrived(saved));
    QCOMPARE(stored(f).size(), 1);
}

void SourceScreensTest::m3uAddressSavedTrimmed()
{
    AppStateFixture f;
    f.initialize();
    // The panel serves a three-entry playlist so the first sync after the save has something to
    // read; liveCount is checked against it below.
    f.panel.setBody(u"/list.m3u"_s, AppStateFixture::m3u(3, u"a"_s), "audio/x-mpegurl");
    const QString address = f.panel.baseUrl().toString() + u"/list.m3u"_s;

    auto form = controllerFor<AddM3uController>(f);
    QSignalSpy saved(form.get(), &AddM3uController::saved);
    form->setUrlName(u"  Living Room \t"_s);
    // Blanks pad the address, and the EPG field is blanks only: the stored address must equal the
    // bare address and the EPG must become nullopt rather than an empty string.
    form->setUrl(u" \t"_s + address + u" \n"_s);
    form->setUrlEpg(u"   "_s);
    form->saveUrl();
    // Busy turns on synchronously, which is what lets the second press below be ignored.
    QVERIFY(form->busy());
    form->saveUrl(); // a second press while busy saves nothing more
    QVERIFY(arrived(saved));
    QCOMPARE(saved.size(), 1);
    QVERIFY(form->busy()); // stays on: the screen closes

    const auto sources = stored(f);
    QCOMPARE(sources.size(), 1);
    const MediaSource &source = sources.first();
    QCOMPARE(source.name, u"Living Room"_s);
    QCOMPARE(source.type, SourceType::m3uUrl);
    QCOMPARE(source.m3uUrl, std::optional(address));
    QCOMPARE(source.epgUrl, std::nullopt);
    QCOMPARE(source.filePath, std::nullopt);
    // Checks a lower-case version-4 UUID: the third group starts with 4 and the fourth with one of
    // 8, 9, a or b.
    static const QRegularExpression uuid4(
        u"^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"_s);
    QVERIFY2(uuid4.match(source.id).hasMatch(), qPrintable(source.id));
    // The creation time must fall within a minute of now, leaving slack for a slow run without
    // accepting a fixed or zero time.
    QVERIFY(qAbs(source.createdAt.secsTo(QDateTime::currentDateTime())) < 60);

    // Stored as the active playlist, whose first sync reads it.
    QCOMPARE(f.state->activeSourceIdText(), source.id);
    // waitIdle lets the first sync finish; three live entries means it read the playlist served
    // above.
    QVERIFY(f.waitIdle());
    QCOMPARE(f.state->liveCount(), 3);
}

void SourceScreensTest::suggestedNameFromFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    // Only the last extension is removed, and only if it is m3u, m3u8 or txt in any case:
    // "a.m3u.m3u8" loses ".m3u8" and becomes "a.m3u", while "list.m3u8.bak" ends in ".bak" and
    // stays whole.
    QTest::newRow("capital M3U8") << "Foo.M3U8"
                                  << "Foo";
    QTest::newRow("m3u") << "news.m3u"
                         << "news";
    QTest::newRow("txt mixed case") << "list.TxT"
                                    << "list";
    QTest::newRow("only the final extension") << "a.m3u.m3u8"
                                              << "a.m3u";
    QTest::newRow("other extension kept") << "list.m3u8.bak"
                                          << "list.m3u8.bak";
    QTest::newRow("m3u9 is not an extension") << "x.m3u9"
                                              << "x.m3u9";
    QTest::newRow("no extension") << "playlist"
                                  << "playlist";
}

void SourceScreensTest::suggestedNameFromFile()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    // suggestedName is static, so this case needs no fixture or controller.
    QCOMPARE(AddM3uController::suggestedName(file), name);
}

void SourceScreensTest::pickingAFile()
{
    AppStateFixture f;
    // The fixture is not initialized; only its temporary folder is used, to hold a real file.
    const QString path = f.dir.filePath(u"Foo.M3U8"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(AppStateFixture::m3u(2, u"f"_s));
    file.close();

    // This form has no state: pickFile looks only at the file system, so no database is needed.
    AddM3uController form;
    // Not a local file, or one that does not exist: nothing changes.
    QVERIFY(!form.pickFile(QUrl(u"http://example.com/Foo.m3u"_s)));
    QVERIFY(!form.pickFile(QUrl::fromLocalFile(f.dir.filePath(u"missing.m3u"_s))));
    // A directory is refused as well as a missing path, and so is an empty URL below; none of them
    // fills the path or the name.
    QVERIFY(!form.pickFile(QUrl::fromLocalFile(f.dir.path())));
    QVERIFY(!form.pickFile(QUrl()));
    QCOMPARE(form.filePath(), QString());
    QCOMPARE(form.fileName(), QString());

    // An empty (or blank) name is filled from the file name.
    form.setFileName(u"  "_s);
    QVERIFY(form.pickFile(QUrl::fromLocalFile(path)));
    QCOMPARE(form.filePath(), path);
    // pickedFileName keeps the full file name with its extension, while the name field receives
    // the suggested name without it.
    QCOMPARE(form.pickedFileName(), u"Foo.M3U8"_s);
    QCOMPARE(form.fileName(), u"Foo"_s);

    // A typed name is kept.
    form.setFileName(u"Mine"_s);
    // Picking again while a typed name is present returns true but leaves that name alone.
    QVERIFY(form.pickFile(QUrl::fromLocalFile(path)));
    QCOMPARE(form.fileName(), u"Mine"_s);
}

// A pipe or a device is not a playlist: the first sync would wait on it forever.
// The dialog matches its patterns case-sensitively: an upper-case playlist needs its own pattern, and any
// other name is reachable through the last entry.
void SourceScreensTest::fileDialogOffersEitherCaseAndAllFiles()
{
    const QStringList filters = AddM3uController::fileFilters(u"Playlists"_s, u"All files"_s);
    QCOMPARE(filters.size(), 2);
    QVERIFY(filters[0].startsWith(u"Playlists ("_s));
    QVERIFY(filters[1].startsWith(u"All files ("_s));
    auto matches = [](const QString &filter, const QString &name) {
        // Takes the text after the last '(' and drops the closing ')', then treats each
        // space-separated word as a wildcard; a filter "X (*.a *.B)" gives the patterns *.a and
        // *.B. wildcardToRegularExpression anchors the whole name and is case-sensitive, which
        // mirrors the dialog.
        const QString inner = filter.section(u'(', -1).chopped(1);
        for (const QString &pattern : inner.split(u' ', Qt::SkipEmptyParts)) {
            const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(pattern));
            if (wildcard.match(name).hasMatch())
                return true;
        }
        return false;
    };
    // Both the upper-case and the lower-case spelling must match the playlist entry, and a
    // non-playlist name must not; the mixed-case name is only required to match the all-files
    // entry.
    for (const QString &name : {u"SPORT.M3U8"_s, u"sport.m3u8"_s, u"LIST.M3U"_s, u"list.m3u"_s, u"CH.TXT"_s})
        QVERIFY2(matches(filters[0], name), qPrintable(name));
    QVERIFY(!matches(filters[0], u"notes.doc"_s));
    for (const QString &name : {u"notes.doc"_s, u"Mixed.M3u8"_s, u"noextension"_s})
        QVERIFY2(matches(filters[1], name), qPrintable(name));
}

void SourceScreensTest::pickingSomethingNotAFile()
{
    AppStateFixture f;
    const QString fifo = f.dir.filePath(u"pipe.m3u"_s);
    // mkfifo makes a named pipe whose name ends in .m3u, so only its file type can make pickFile
    // refuse it; a return of 0 means it was created.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    AddM3uController form;
    QSignalSpy fileChanged(&form, &AddM3uController::fileChanged);
    QVERIFY(!form.pickFile(QUrl::fromLocalFile(fifo)));
    // A character device that never ends is refused like the pipe.
    QVERIFY(!form.pickFile(QUrl::fromLocalFile(u"/dev/zero"_s)));
    QCOMPARE(form.filePath(), QString());
    QCOMPARE(form.fileName(), QString());
    // A refused pick emits no fileChanged, so the screen has nothing to redraw.
    QCOMPARE(fileChanged.size(), 0);
}

void SourceScreensTest::fileSaveNeedsAFile()
{
    AppStateFixture f;
    f.initialize();
    auto form = controllerFor<AddM3uController>(f);
    QSignalSpy notice(form.get(), &AddM3uController::notice);

    // With both the name and the file missing, only the name error shows and no notice is sent.
    form->saveFile(); // the name is checked first
    QCOMPARE(form->fileNameError(), kRequired);
    QCOMPARE(notice.size(), 0);

    form->setFileName(u"Named"_s);
    form->saveFile();
    QCOMPARE(form->fileNameError(), QString());
    // Once a name is given, the missing file is reported as one notice whose first argument is the
    // key no_file_selected, not as a field error, and nothing is saved.
    QCOMPARE(notice.size(), 1);
    QCOMPARE(notice.first().first().toString(), u"no_file_selected"_s);
    QVERIFY(!form->busy());
    QVERIFY(stored(f).isEmpty());
}

void SourceScreensTest::unreadableFileIsSavedAndReportedBySync()
{
    AppStateFixture f;
    f.initialize();
    const QString path = f.dir.filePath(u"gone.m3u"_s);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // An empty file is enough: pickFile needs an existing regular file and does not read it.
    file.close();

    auto form = controllerFor<AddM3uController>(f);
    QSignalSpy saved(form.get(), &AddM3uController::saved);
    QVERIFY(form->pickFile(QUrl::fromLocalFile(path)));
    QVERIFY(QFile::remove(path)); // gone before the save: the first sync finds out
    // The EPG address has blanks around it; the stored value must be trimmed.
    form->setFileEpg(u" http://example.com/guide.xml "_s);
    form->saveFile();
    QVERIFY(arrived(saved));

    const auto sources = stored(f);
    QCOMPARE(sources.size(), 1);
    QCOMPARE(sources.first().type, SourceType::m3uFile);
    // No name was typed, so the name was suggested from "gone.m3u" when the file was picked.
    QCOMPARE(sources.first().name, u"gone"_s);
    QCOMPARE(sources.first().filePath, std::optional(path));
    QCOMPARE(sources.first().epgUrl, std::optional(u"http://example.com/guide.xml"_s));
    QVERIFY(f.waitIdle());
    // The save succeeded, so the missing file surfaces only as the first sync's error.
    QVERIFY(!f.state->lastSyncError().isEmpty());
}

void SourceScreensTest::xtreamServerValidation_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("error");
    // Empty or blank servers are field_required and a scheme without a host is invalid_url; a
    // server without a scheme, or with blanks and trailing slashes, must pass.
    QTest::newRow("empty") << "" << kRequired;
    QTest::newRow("blanks") << "  \t" << kRequired;
    QTest::newRow("no host") << "http://" << kInvalid;
    QTest::newRow("without scheme") << "example.com:8080"
                                    << "";
    QTest::newRow("blanks and slashes") << "  example.com:8080//  "
                                        << "";
    QTest::newRow("https") << "https://example.com"
                           << "";
}

void SourceScreensTest::xtreamServerValidation()
{
    QFETCH(QString, server);
    QFETCH(QString, error);
    // setState(nullptr) comes after the setters, so even a valid row submits nothing and only the
    // server error is read.
    AddXtreamController form; // no state: nothing valid is submitted here
    form.setServer(server);
    form.setName(u"x"_s);
    form.setUsername(u"u"_s);
    form.setPassword(u"p"_s);
    form.setState(nullptr);
    form.saveOffline();
    QCOMPARE(form.serverError(), error);
    // The name was set, so an empty name error shows that only the server field decides each row.
    QCOMPARE(form.nameError(), QString());
}

void SourceScreensTest::xtreamOfflineMakesNoRequest()
{
    AppStateFixture f;
    f.initialize();
    auto form = controllerFor<AddXtreamController>(f);
    QSignalSpy saved(form.get(), &AddXtreamController::saved);
    // A server nobody answers: offline saving must not care.
    form->setName(u" Box "_s);
    form->setServer(u" 127.0.0.1:9/ "_s);
    form->setUsername(u" user "_s);
    form->setPassword(u" secret "_s);
    form->saveOffline();
    QVERIFY(arrived(saved));

    const auto sources = stored(f);
    QCOMPARE(sources.size(), 1);
    const MediaSource &source = sources.first();
    QCOMPARE(source.type, SourceType::xtream);
    QCOMPARE(source.name, u"Box"_s);
    QCOMPARE(source.serverUrl, std::optional(u"http://127.0.0.1:9"_s));
    QCOMPARE(source.username, std::optional(u"user"_s));
    QCOMPARE(source.password, std::optional(u"secret"_s));
    // Without a login answer there is no expiry date or connection limit, so both stay null rather
    // than empty.
    QCOMPARE(source.expDate, std::nullopt);
    QCOMPARE(source.maxConnections, std::nullopt);
    // The panel received no request at all, including no login.
    QVERIFY(f.panel.requests().isEmpty());
}

void SourceScreensTest::xtreamVerifiedKeepsExpiryAndConnections()
{
    // As on a single core, the shared pool has one thread: the catalogue mapping spreads each list over that
    // pool and waits, so it must not hold a thread of the pool itself.
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    // The scope guard restores the pool size even when a QVERIFY returns from the test early.
    const auto restore = qScopeGuard([pool, threads] { pool->setMaxThreadCount(threads); });
    AppStateFixture f;
    f.initialize();
    f.panel.setCredentials(u"u"_s, u"p"_s);
    f.panel.generateCatalog(3, 4, 2, 1, 2);
    const qint64 expiry = QDateTime(QDate(2031, 5, 6), QTime(12, 0)).toSecsSinceEpoch();
    // The login answer gives exp_date as epoch seconds in a string and max_connections as a
    // string; the source must store the expiry as a yyyy-MM-dd date.
    f.panel.setXtreamAnswer(u"login"_s, R"({"user_info":{"auth":1,"exp_date":")" +
                                            QByteArray::number(expiry) + R"(","max_connections":"2"}})");

    auto form = controllerFor<AddXtreamController>(f);
    QSignalSpy saved(form.get(), &AddXtreamController::saved);
    form->setName(u"Panel"_s);
    // The trailing slash must be stripped, so the stored server equals baseUrl exactly.
    form->setServer(f.panel.baseUrl().toString() + u"/"_s);
    // The blanks around the username and password must be trimmed before login, or the panel's
    // credentials "u" and "p" would not match.
    form->setUsername(u"u "_s);
    form->setPassword(u" p"_s);
    form->verifyAndSave();
    QVERIFY(form->busy());
    QVERIFY(arrived(saved));

    const auto sources = stored(f);
    QCOMPARE(sources.size(), 1);
    QCOMPARE(sources.first().serverUrl, std::optional(f.panel.baseUrl().toString()));
    QCOMPARE(sources.first().expDate, std::optional(u"2031-05-06"_s));
    QCOMPARE(sources.first().maxConnections, std::optional(u"2"_s));
    // Exactly one login request: verification and saving share it.
    QCOMPARE(f.panel.requestsTo(u"login"_s).size(), 1);
    QVERIFY(f.waitIdle());
    // A non-zero live count after idling shows the first sync ran against the verified panel.
    QCOMPARE(f.state->liveCount(), 4);
}

void SourceScreensTest::xtreamWrongPasswordSavesNothing()
{
    AppStateFixture f;
    f.initialize();
    f.panel.setCredentials(u"u"_s, u"p"_s);

    auto form = controllerFor<AddXtreamController>(f);
    QSignalSpy busy(form.get(), &AddXtreamController::busyChanged);
    QSignalSpy saved(form.get(), &AddXtreamController::saved);
    form->setName(u"Panel"_s);
    form->setServer(f.panel.baseUrl().toString());
    form->setUsername(u"u"_s);
    form->setPassword(u"wrong"_s);
    form->verifyAndSave();
    // Busy turns on at the verify and off after the refusal, hence two busyChanged signals.
    QVERIFY(QTest::qWaitFor([&] { return !form->busy(); }, 5000));
    QCOMPARE(busy.size(), 2);
    QCOMPARE(saved.size(), 0);
    // A refused login is reported in the form's general error as connection_failed.
    QCOMPARE(form->error(), u"connection_failed"_s);
    QCOMPARE(form->password(), u"wrong"_s); // the form stays filled
    QVERIFY(stored(f).isEmpty());

    // Corrected, the same form goes through and the box is cleared.
    form->setPassword(u"p"_s);
    form->verifyAndSave();
    // A new verify clears the previous error synchronously, before the panel answers.
    QCOMPARE(form->error(), QString());
    QVERIFY(arrived(saved));
    QCOMPARE(stored(f).size(), 1);
}

void SourceScreensTest::xtreamClosedDuringVerificationSavesNothing()
{
    AppStateFixture f;
    f.initialize();
    TestPanel::Knobs slow;
    slow.delayMs = 400;
    // The login answer is delayed by 400 ms so the form can be destroyed while its request is
    // still open.
    f.panel.setKnobs(u"login"_s, slow);

    auto form = controllerFor<AddXtreamController>(f);
    form->setName(u"Panel"_s);
    form->setServer(f.panel.baseUrl().toString());
    form->setUsername(u"u"_s);
    form->setPassword(u"p"_s);
    form->verifyAndSave();
    // Waiting until the request has reached the panel makes the reset below land mid-verification.
    QVERIFY(QTest::qWaitFor([&] { return f.panel.requestsTo(u"login"_s).size() == 1; }, 5000));
    form.reset(); // the screen closes while the server thinks
    // Twice the delay, so the late login answer arrives after the form is gone.
    QTest::qWait(800);
    QVERIFY(stored(f).isEmpty());
    // Neither the database nor the AppState may gain the source.
    QVERIFY(f.state->sources().isEmpty());
}

void SourceScreensTest::databaseFailureKeepsTheForms()
{
    AppStateFixture f;
    // The source is written before initialize so the state lists it; closing the database
    // afterwards makes every later database call fail.
    done(f.db->upsertSource(f.m3uSource(u"kept"_s, 2)));
    f.initialize();
    f.db->close();

    // A removal that fails says so, and the source stays listed.
    auto manager = controllerFor<ManageSourcesController>(f);
    QSignalSpy deleted(manager.get(), &ManageSourcesController::deleted);
    QSignalSpy failed(manager.get(), &ManageSourcesController::failed);
    manager->remove(u"kept"_s);
    QVERIFY(arrived(failed));
    QCOMPARE(deleted.size(), 0);
    // The state keeps listing the source after the failed removal.
    QCOMPARE(f.state->sources().size(), 1);

    auto xtream = controllerFor<AddXtreamController>(f);
    QSignalSpy xtreamSaved(xtream.get(), &AddXtreamController::saved);
    xtream->setName(u"Panel"_s);
    xtream->setServer(u"example.com"_s);
    xtream->setUsername(u"u"_s);
    xtream->setPassword(u"p"_s);
    xtream->saveOffline();
    QVERIFY(QTest::qWaitFor([&] { return !xtream->busy(); }, 5000));
    // The save failure appears in the form's error as source_save_failed, and the typed fields
    // stay filled.
    QCOMPARE(xtream->error(), u"source_save_failed"_s);
    QCOMPARE(xtreamSaved.size(), 0);
    QCOMPARE(xtream->name(), u"Panel"_s);

    auto m3u = controllerFor<AddM3uController>(f);
    QSignalSpy m3uSaved(m3u.get(), &AddM3uController::saved);
    QSignalSpy notice(m3u.get(), &AddM3uController::notice);
    m3u->setUrlName(u"List"_s);
    m3u->setUrl(u"http://example.com/list.m3u"_s);
    m3u->saveUrl();
    QVERIFY(QTest::qWaitFor([&] { return !m3u->busy(); }, 5000));
    // The M3U form reports the failure in saveError rather than in a notice.
    QCOMPARE(m3u->saveError(), u"source_save_failed"_s);
    QCOMPARE(notice.size(), 0); // said once, in the form: no snack bar besides
    QCOMPARE(m3uSaved.size(), 0);
    QCOMPARE(m3u->url(), u"http://example.com/list.m3u"_s);
    QCOMPARE(f.state->sources().size(), 1);
}

namespace {

// Renames a table behind the application's back (a second connection to the same file), so the reads of
// that table fail while the sources table still takes writes.
void renameTable(const QString &file, const char *from, const char *to)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(file.toUtf8().constData(), &db), SQLITE_OK);
    const QByteArray sql = QByteArray("ALTER TABLE ") + from + " RENAME TO " + to;
    // The result is kept and the connection closed before comparing, so a failed comparison does
    // not leave the handle open.
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QCOMPARE(rc, SQLITE_OK);
}

} // namespace

void SourceScreensTest::retryAfterALateFailureAddsOneSource_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("m3u address") << u"m3u"_s;
    QTest::newRow("m3u file") << u"file"_s;
    QTest::newRow("xtream") << u"xtream"_s;
}

// The source row is written, then reading the active playlist's summary fails: the retry must replace that
// row, not add a second source with a new id.
void SourceScreensTest::retryAfterALateFailureAddsOneSource()
{
    QFETCH(QString, form);
    AppStateFixture f;
    f.initialize();
    // Moving category_locks aside makes the read after the source write fail while the sources
    // table still accepts the row.
    renameTable(f.db->filePath(), "category_locks", "category_locks_away");

    auto m3u = controllerFor<AddM3uController>(f);
    auto xtream = controllerFor<AddXtreamController>(f);
    // The two saved signals belong to different classes, so the string form of SIGNAL lets one spy
    // watch whichever controller the row names through a QObject pointer.
    QSignalSpy saved(form == u"xtream" ? static_cast<QObject *>(xtream.get()) : m3u.get(), SIGNAL(saved()));
    const QString playlist = f.dir.filePath(u"list.m3u"_s);
    QFile file(playlist);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A one-entry playlist on disk, so the file form has a regular file to pick.
    file.write("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:1/one.ts\n");
    file.close();
    const auto save = [&] {
        if (form == u"xtream") {
            xtream->saveOffline();
        } else if (form == u"file") {
            m3u->saveFile();
        } else {
            m3u->saveUrl();
        }
    };
    const auto busy = [&] { return form == u"xtream" ? xtream->busy() : m3u->busy(); };
    // Every form is filled in every row; only the one named by the row is saved.
    xtream->setName(u"Panel"_s);
    xtream->setServer(u"example.com"_s);
    xtream->setUsername(u"u"_s);
    xtream->setPassword(u"p"_s);
    m3u->setUrlName(u"List"_s);
    m3u->setUrl(u"http://example.com/list.m3u"_s);
    m3u->pickFile(QUrl::fromLocalFile(playlist));

    save();
    QVERIFY(QTest::qWaitFor([&] { return !busy(); }, 15000));
    QCOMPARE(saved.size(), 0);
    QCOMPARE(stored(f).size(), 1); // the late failure left the row behind

    // With the table back, the same form saves again and must reuse the row left behind rather
    // than add a second one.
    renameTable(f.db->filePath(), "category_locks_away", "category_locks");
    save();
    QVERIFY(arrived(saved));
    const QList<MediaSource> sources = stored(f);
    QCOMPARE(sources.size(), 1);
    // The active source is the single stored row, so activation followed the retried save.
    QCOMPARE(f.state->activeSourceId(), std::optional<QString>(sources.first().id));
    // Lets the first sync finish before the fixture is destroyed; its result is not checked here.
    f.waitIdle();
}

void SourceScreensTest::managerActivatesOnlyPlaylists()
{
    AppStateFixture f;
    MediaSource video;
    video.id = u"video"_s;
    video.name = u"Clip"_s;
    // A video source is not a playlist, so it must never become the active source.
    video.type = SourceType::videoUrl;
    video.createdAt = f.clock;
    done(f.db->upsertSource(video));
    done(f.db->upsertSource(f.m3uSource(u"one"_s, 2, 2)));
    done(f.db->upsertSource(f.m3uSource(u"two"_s, 2, 1)));
    f.initialize();
    // initialize chooses the active playlist; the test does not fix which one, so it reads it and
    // derives the other below.
    const QString before = f.state->activeSourceIdText();
    QVERIFY(!before.isEmpty());
    QVERIFY(before != u"video"_s);

    auto manager = controllerFor<ManageSourcesController>(f);
    // activate refuses a non-playlist and an unknown id by returning false, and the active source
    // stays as it was.
    QVERIFY(!manager->activate(u"video"_s));
    QVERIFY(!manager->activate(u"nobody"_s));
    QCOMPARE(f.state->activeSourceIdText(), before);

    const QString other = before == u"one"_s ? u"two"_s : u"one"_s;
    QSignalSpy changed(f.state.get(), &AppState::changed);
    QVERIFY(manager->activate(other));
    QCOMPARE(f.state->activeSourceIdText(), other);
    QVERIFY(arrived(changed)); // the screens hear of it
}

void SourceScreensTest::managerDeletes()
{
    AppStateFixture f;
    MediaSource video;
    video.id = u"video"_s;
    video.name = u"Clip"_s;
    video.type = SourceType::videoUrl;
    video.createdAt = f.clock;
    done(f.db->upsertSource(video));
    done(f.db->upsertSource(f.m3uSource(u"one"_s, 2)));
    f.initialize();

    auto manager = controllerFor<ManageSourcesController>(f);
    QSignalSpy deleted(manager.get(), &ManageSourcesController::deleted);
    manager->remove(u"video"_s); // no card action, but it can be removed
    QVERIFY(arrived(deleted));
    // Only the playlist remains.
    QCOMPARE(f.state->sources().size(), 1);

    // The screen closes while the removal runs: the source still goes, nothing is announced.
    manager->remove(u"one"_s);
    // Destroying the manager right after remove mimics the screen closing mid-removal.
    manager.reset();
    QVERIFY(QTest::qWaitFor([&] { return f.state->sources().isEmpty(); }, 5000));
    QVERIFY(stored(f).isEmpty());
    // Removing the active playlist leaves no active source.
    QCOMPARE(f.state->activeSourceIdText(), QString());
}

// Removed while its first sync still downloads: the finished sync must not bring its catalog back.
void SourceScreensTest::managerDeletesTheSourceBeingSynced()
{
    AppStateFixture f;
    f.initialize();
    f.panel.setBody(u"/slow.m3u"_s, AppStateFixture::m3u(50, u"s"_s), "audio/x-mpegurl");
    TestPanel::Knobs slow;
    slow.delayMs = 400;
    // Fifty entries served after a 400 ms delay keep the first sync downloading long enough for
    // the removal to land mid-sync.
    f.panel.setKnobs(u"/slow.m3u"_s, slow);

    auto form = controllerFor<AddM3uController>(f);
    QSignalSpy saved(form.get(), &AddM3uController::saved);
    form->setUrlName(u"Slow"_s);
    form->setUrl(f.panel.baseUrl().toString() + u"/slow.m3u"_s);
    form->saveUrl();
    QVERIFY(arrived(saved));
    const QString id = f.state->activeSourceIdText();
    QVERIFY(!id.isEmpty());
    // The download has started and the state reports a running sync before the removal.
    QVERIFY(QTest::qWaitFor([&] { return f.requestCount(u"/slow.m3u"_s) == 1; }, 5000));
    QVERIFY(f.state->isSyncing());

    auto manager = controllerFor<ManageSourcesController>(f);
    QSignalSpy deleted(manager.get(), &ManageSourcesController::deleted);
    manager->remove(id);
    QVERIFY(arrived(deleted));
    QVERIFY(f.waitIdle());
    // An extra pause so a sync finishing late would have had time to write its catalog back.
    QTest::qWait(200);
    QVERIFY(stored(f).isEmpty());
    QVERIFY(!f.state->isSyncing());
    QCOMPARE(f.state->activeSourceIdText(), QString());
    // The catalog counts for the removed id are zero, so nothing was written after the removal.
    QCOMPARE(done(f.db->getCatalogCounts(id)).total(), 0);
    // The cancelled sync is not reported as a sync error.
    QCOMPARE(f.state->lastSyncError(), QString());
}

// Expands to a main() that runs every private slot of SourceScreensTest in order.
QTEST_MAIN(SourceScreensTest)
#include "tst_source_screens.moc"
