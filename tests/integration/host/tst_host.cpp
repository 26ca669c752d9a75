// Starts the built host executable (which loads data/app.so next to it) under the X display of xvfb-run:
// the arguments the module receives, the window it is shown in, closing it, --play, and a missing module.
#include "test_panel.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Path of the built host, fixed at compile time through the ORVANE_HOST_PATH definition.
// brokenModule runs a copy of it instead.
const QString kHost = QStringLiteral(ORVANE_HOST_PATH);

// Just enough X11 to find, measure and close the player's window as a window manager would.
class Display
{
  public:
    // A null name connects to the display named by DISPLAY. If the connection fails, m_root stays
    // 0, which isOpen reports.
    Display() : m_connection(xcb_connect(nullptr, nullptr))
    {
        // The first screen in the setup gives the root window whose children findShown walks.
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~Display() { xcb_disconnect(m_connection); }
    // True only when the connection worked and a root window was read.
    bool isOpen() const { return m_root != 0; }

    // A mapped top-level window with this title.
    std::optional<xcb_window_t> findShown(const QByteArray &title)
    {
        // Only the root's direct children are checked, so a window placed inside a frame window
        // would not be found.
        auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return std::nullopt;
        std::optional<xcb_window_t> found;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        // The loop stops at the first match. A match must be viewable and have exactly this
        // _NET_WM_NAME, compared byte for byte.
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            auto *attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
            const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            // xcb replies are malloc'd, so each one is freed here, including a null one.
            std::free(attributes);
            // property reads at most 1024 32-bit units, so only the first 4096 bytes of a title
            // are compared.
            if (viewable && property(children[i], atom("_NET_WM_NAME")) == title)
                found = children[i];
        }
        std::free(tree);
        return found;
    }

    // In the display's own pixels.
    QRect geometry(xcb_window_t window)
    {
        // The geometry reply's x and y are relative to the parent, so the position comes from
        // translating (0, 0) into root coordinates.
        auto *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        auto *origin = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        QRect rect;
        // If either reply failed, the result is a null QRect, which then fails the comparison with
        // the expected geometry.
        if (geometry && origin)
            rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        std::free(geometry);
        std::free(origin);
        return rect;
    }

    // Asks the window's client to close through WM_PROTOCOLS / WM_DELETE_WINDOW, as a window
    // manager does, instead of destroying the window, so the host's own close handling runs.
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t event = {};
        event.response_type = XCB_CLIENT_MESSAGE;
        // Format 32 makes data32 the payload: slot 0 names the protocol and slot 1 holds the
        // timestamp.
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // An empty event mask sends the message to the client that created the window. The flush
        // sends it now, because no reply is awaited afterwards.
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char *>(&event));
        xcb_flush(m_connection);
    }

  private:
    // only_if_exists is 0, so a missing atom is created. A failed reply gives XCB_ATOM_NONE.
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(qstrlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    QByteArray property(xcb_window_t window, xcb_atom_t name)
    {
        // Reads a property of any type from offset 0. A missing property gives an empty array.
        auto *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
            nullptr);
        QByteArray value;
        if (reply)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
};

} // namespace

class TstHost : public QObject
{
    Q_OBJECT

  private:
    // One temporary home for the whole test object, so whatever the host stores there carries over
    // from one test function to the next.
    QTemporaryDir m_home;

    // Points HOME and the XDG data, config and cache folders into m_home, forces the xcb platform
    // so the window appears on the display that Display reads, and applies the given scale factor.
    // Removing ORVANE_REMOTE_URL keeps a value from the outer environment out of the host.
    QProcessEnvironment environment(const QString &scale = u"1"_s)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_s, m_home.path());
        env.insert(u"XDG_DATA_HOME"_s, m_home.filePath(u"data"_s));
        env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u"config"_s));
        env.insert(u"XDG_CACHE_HOME"_s, m_home.filePath(u"cache"_s));
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        env.insert(u"QT_SCALE_FACTOR"_s, scale);
        env.remove(u"ORVANE_REMOTE_URL"_s);
        return env;
    }

  private slots:
    // Stops early if the temporary home could not be made, because every environment() points into
    // it.
    void initTestCase() { QVERIFY(m_home.isValid()); }

    // The module gets the arguments as given (the program left out, empty and non-ASCII ones included)
    // as UTF-8; the window sits at (10, 10) with 1280 x 720 logical pixels, and closing it ends the
    // process with status 0.
    void argumentsWindowAndClose_data()
    {
        // At factor 1.5 the logical 1280 x 720 window at (10, 10) measures 1920 x 1080 device
        // pixels at (15, 15), since 10 × 1.5 = 15.
        QTest::addColumn<QString>("scale");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("100 %") << u"1"_s << QRect(10, 10, 1280, 720);
        QTest::newRow("150 %") << u"1.5"_s << QRect(15, 15, 1920, 1080);
    }
    void argumentsWindowAndClose()
    {
        QFETCH(QString, scale);
        QFETCH(QRect, geometry);
        Display display;
        QVERIFY2(display.isOpen(), "no X display: run under xvfb-run");
        // A window left from an earlier run would be found first, so the geometry and close steps
        // would act on the wrong process.
        QVERIFY2(!display.findShown("Orvane Player"), "a player window is left from before");

        // The empty argument and the non-ASCII ones check that nothing is dropped or re-encoded on
        // the way to the module.
        const QStringList arguments = {u"first"_s, QString(), u"two words"_s, u"Ünïcødé ✓ العربية 日本"_s,
                                       u"--flag=x"_s};
        QProcessEnvironment env = environment(scale);
        // With this set, the test expects lines of the form "argument", a second field, then the
        // argument's bytes in hex, on standard output.
        env.insert(u"ORVANE_PRINT_ARGUMENTS"_s, u"1"_s);
        QProcess host;
        host.setProcessEnvironment(env);
        // Standard error goes to the test's own log, and standard output stays readable here.
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(kHost, arguments);
        QVERIFY2(host.waitForStarted(10000), qPrintable(host.errorString()));

        std::optional<xcb_window_t> window;
        // The assignment inside the condition keeps the last lookup, so once the wait succeeds,
        // window holds the found id.
        QTRY_VERIFY_WITH_TIMEOUT((window = display.findShown("Orvane Player")).has_value(), 30000);
        QCOMPARE(display.geometry(*window), geometry);

        QStringList received;
        // Output is read only after the window appears. Field 2 of each matching line is decoded
        // from hex and then read as UTF-8.
        for (const QByteArray &line : host.readAllStandardOutput().split('\n')) {
            if (line.startsWith("argument "))
                received.append(QString::fromUtf8(QByteArray::fromHex(line.split(' ').value(2))));
        }
        QCOMPARE(received, arguments);

        // A normal exit with code 0 after the close message shows that closing the window ended
        // the process in an orderly way.
        display.close(*window);
        QVERIFY2(host.waitForFinished(60000), "still running after its window was closed");
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 0);
    }

    // --play opens the player whichever comes first, the stored state or the root that shows pages (it is
    // loaded after the first frame): a live address, with or without an extension, reaches the server.
    void playArgumentOpensThePlayer_data()
    {
        QTest::addColumn<QString>("path");
        // Each row's exact path must show up in the panel's request log.
        QTest::newRow(".ts") << u"/live/u/p/1.ts"_s;
        QTest::newRow("no extension") << u"/live/u/p/2"_s;
        QTest::newRow("film") << u"/movie/u/p/3.mp4"_s;
    }
    void playArgumentOpensThePlayer()
    {
        QFETCH(QString, path);
        Display display;
        QVERIFY2(display.isOpen(), "no X display: run under xvfb-run");
        orvane::testing::TestPanel panel;
        QVERIFY(panel.start());
        QProcess host;
        host.setProcessEnvironment(environment());
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A single argument: --play= followed by the panel's base URL and the row's path.
        host.start(kHost, {u"--play="_s + panel.baseUrl().toString() + path});
        QVERIFY2(host.waitForStarted(10000), qPrintable(host.errorString()));
        // Waiting on the panel's log checks that the address was really requested. The window is
        // looked up only afterwards, to close it.
        QTRY_VERIFY_WITH_TIMEOUT(!panel.requestsTo(path).isEmpty(), 30000);

        std::optional<xcb_window_t> window;
        QTRY_VERIFY_WITH_TIMEOUT((window = display.findShown("Orvane Player")).has_value(), 30000);
        display.close(*window);
        QVERIFY2(host.waitForFinished(60000), "still running after its window was closed");
        QCOMPARE(host.exitCode(), 0);
    }

    // The first frame the shown window draws is the application's (the splash), not an empty window. The
    // benchmarks' probe reports it, built only on request.
    void firstFrameIsTheApplications()
    {
#ifndef ORVANE_BENCH_PROBES
        QSKIP("the player was built without -DORVANE_BENCH_PROBES=ON");
#endif
        QProcessEnvironment env = environment();
        // With this variable the host is expected to end by itself after the first frame, so there
        // is no window to close.
        env.insert(u"ORVANE_BENCH_EXIT_AFTER"_s, u"first-frame"_s);
        QProcess host;
        host.setProcessEnvironment(env);
        host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host.start(kHost, {});
        QVERIFY2(host.waitForFinished(30000), "no first frame");
        QCOMPARE(host.exitCode(), 0);
        // Expected output: "first-frame-ms", a value, then the source of the frame. Field 1 is not
        // checked, and field 2 must be "splash".
        const QList<QByteArray> fields = host.readAllStandardOutput().trimmed().split(' ');
        QCOMPARE(fields.value(0), QByteArray("first-frame-ms"));
        QCOMPARE(fields.value(2), QByteArray("splash"));
    }

    // The scene graph cannot start (a graphics backend this system lacks): the view controller message
    // and status 1.
    void engineFailureEndsWithStatusOne()
    {
        QProcessEnvironment env = environment();
        // Asks Qt's scene graph for Direct3D 11, which this system lacks, so creating the view
        // fails.
        env.insert(u"QSG_RHI_BACKEND"_s, u"d3d11"_s);
        QProcess host;
        host.setProcessEnvironment(env);
        host.start(kHost, {});
        QVERIFY(host.waitForFinished(30000));
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 1);
        const QByteArray errors = host.readAllStandardError();
        // Standard error is not forwarded in this test, so it can be read back and searched for
        // the exact message, including its newline.
        QVERIFY2(errors.contains("Failed to create view controller.\n"), errors.constData());
    }

    // Without a loadable module that has the entry point, the host says so and ends with status 1.
    void brokenModule_data()
    {
        QTest::addColumn<QString>("module"); // copied to data/app.so; empty: none
        QTest::addColumn<QByteArray>("message");
        // Rows: no file at all, a text file in its place, and Qt Core from Qt's library folder,
        // which loads but has no orvane_app_main.
        QTest::newRow("missing") << QString() << QByteArray("Cannot load the application module");
        QTest::newRow("not a library") << u"text"_s << QByteArray("Cannot load the application module");
        QTest::newRow("no entry point")
            << QLibraryInfo::path(QLibraryInfo::LibrariesPath) + u"/libQt6Core.so.6"_s
            << QByteArray("has no entry point orvane_app_main");
    }
    void brokenModule()
    {
        QFETCH(QString, module);
        QFETCH(QByteArray, message);
        QTemporaryDir install;
        QVERIFY(install.isValid());
        // The host is copied into a temporary folder, so data/app.so beside it can be replaced for
        // each row without touching the build tree.
        const QString host = install.filePath(u"orvane_player"_s);
        QVERIFY(QFile::copy(kHost, host));
        QVERIFY(QDir(install.path()).mkdir(u"data"_s));
        const QString target = install.filePath(u"data/app.so"_s);
        // "text" is a marker, not a path: it writes a plain text file. An empty module leaves
        // data/ empty.
        if (module == u"text") {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a library\n");
        } else if (!module.isEmpty()) {
            QVERIFY2(QFile::copy(module, target), qPrintable(module));
        }

        QProcess process;
        process.setProcessEnvironment(environment());
        process.start(host, {});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        const QByteArray errors = process.readAllStandardError();
        QVERIFY2(errors.contains(message), errors.constData());
    }
};

QTEST_GUILESS_MAIN(TstHost)
#include "tst_host.moc"
