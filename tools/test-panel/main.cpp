/*
 * Parses the command line and sets up a TestPanel with credentials, an optional M3U file, an
 * optional XMLTV file and a fixed endless playlist. It then starts the panel on loopback and
 * prints its addresses. Without --demo the catalogue is generated before start; with --demo it is
 * left to serveDemo after start, once the base URL is known. A bad number exits with status 2, and
 * an unreadable file or a failed listen exits with 1.
 */
#include "demo_provider.h"
#include "test_panel.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>

using orvane::testing::TestPanel;

namespace {

// Returns false only when the file cannot be opened, and in that case out is left unchanged.
bool readFile(const QString &path, QByteArray &out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    out = file.readAll();
    return true;
}

} // namespace

// Serves a generated Xtream catalogue on loopback for demos and manual testing, until killed. With --demo
// the catalogue plays (live channels encoded by ffmpeg as they are watched, one film for every movie and
// episode), has pictures and a guide, and a remote document names it.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("orvane-test-panel"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loopback Xtream Codes panel with a generated catalogue."));
    parser.addHelpOption();
    const QCommandLineOption demo(u"demo"_qs,
                                  u"Playable demo catalogue with pictures, a guide and a remote document "
                                  u"(defaults: seed 7, 300 live, 2000 movies, 200 series)."_qs);
    const QCommandLineOption mediaDir(u"media-dir"_qs,
                                      u"Where --demo keeps its ffmpeg-made media (default: demo-media "
                                      u"next to this program)."_qs,
                                      u"dir"_qs);
    const QCommandLineOption seed(u"seed"_qs, u"Catalogue seed."_qs, u"n"_qs, u"1"_qs);
    const QCommandLineOption live(u"live"_qs, u"Live channels."_qs, u"n"_qs, u"200"_qs);
    const QCommandLineOption movies(u"movies"_qs, u"Movies."_qs, u"n"_qs, u"1000"_qs);
    const QCommandLineOption series(u"series"_qs, u"Series."_qs, u"n"_qs, u"100"_qs);
    const QCommandLineOption categories(u"categories"_qs, u"Categories per kind."_qs, u"n"_qs, u"20"_qs);
    const QCommandLineOption port(u"port"_qs, u"Port (0: any free port)."_qs, u"n"_qs, u"0"_qs);
    const QCommandLineOption user(u"user"_qs, u"Xtream user name."_qs, u"name"_qs, u"demo"_qs);
    const QCommandLineOption password(u"password"_qs, u"Xtream password."_qs, u"text"_qs, u"demo"_qs);
    const QCommandLineOption m3u(u"m3u"_qs, u"Playlist served at /playlist.m3u."_qs, u"file"_qs);
    const QCommandLineOption guide(u"guide"_qs, u"XMLTV guide served at /xmltv.php."_qs, u"file"_qs);
    parser.addOptions(
        {demo, mediaDir, seed, live, movies, series, categories, port, user, password, m3u, guide});
    parser.process(app);
    const bool isDemo = parser.isSet(demo);

    // Reads an option as a non-negative int. With --demo, seed, live, movies and series fall back
    // to the demo values when not given, so --demo alone means seed 7, 300 live, 2000 movies and
    // 200 series. Categories and port keep their usual defaults either way. Bad input ends the
    // process with status 2.
    const auto number = [&parser, isDemo](const QCommandLineOption &option) {
        bool ok = false;
        QString text = parser.value(option);
        if (isDemo && !parser.isSet(option)) {
            static const QHash<QString, QString> demoDefaults{{u"seed"_qs, u"7"_qs},
                                                              {u"live"_qs, u"300"_qs},
                                                              {u"movies"_qs, u"2000"_qs},
                                                              {u"series"_qs, u"200"_qs}};
            // The lookup key is the option's first name. An option without a demo value keeps the
            // parser's own default.
            text = demoDefaults.value(option.names().constFirst(), text);
        }
        const int value = text.toInt(&ok);
        if (!ok || value < 0) {
            std::fprintf(stderr, "--%s needs a non-negative number\n",
                         qPrintable(option.names().constFirst()));
            std::exit(2);
        }
        return value;
    };

    TestPanel panel;
    panel.setCredentials(parser.value(user), parser.value(password));
    // Categories are raised to at least 1, so an explicit 0 becomes 1.
    if (!isDemo)
        panel.generateCatalog(quint32(number(seed)), number(live), number(movies), number(series),
                              qMax(1, number(categories)));
    // body is filled by the playlist file first and then reused for the guide file.
    QByteArray body;
    if (parser.isSet(m3u)) {
        if (!readFile(parser.value(m3u), body)) {
            std::fprintf(stderr, "Cannot read %s\n", qPrintable(parser.value(m3u)));
            return 1;
        }
        panel.setBody(u"/playlist.m3u"_qs, body, "audio/x-mpegurl");
    }
    if (parser.isSet(guide)) {
        if (!readFile(parser.value(guide), body)) {
            std::fprintf(stderr, "Cannot read %s\n", qPrintable(parser.value(guide)));
            return 1;
        }
        panel.setGuide(body);
    }
    // An endless playlist, for probing download caps and deadlines by hand.
    panel.setBody(u"/endless.m3u"_qs,
                  "#EXTM3U\n#EXTINF:-1 group-title=\"News\",Endless\nhttp://127.0.0.1/1.ts\n",
                  "audio/x-mpegurl");
    TestPanel::Knobs endless;
    endless.endless = true;
    panel.setKnobs(u"/endless.m3u"_qs, endless);
    // A port above 65535 is rejected here rather than being cut down by the quint16 cast. A port
    // of 0 lets the panel pick any free port.
    if (number(port) > 65535 || !panel.start(quint16(number(port)))) {
        std::fprintf(stderr, "Cannot listen on 127.0.0.1:%d\n", number(port));
        return 1;
    }
    if (isDemo) {
        // Pictures name the panel's own address, known only now.
        orvane::demo::DemoOptions options;
        options.seed = quint32(number(seed));
        options.live = number(live);
        options.movies = number(movies);
        options.series = number(series);
        options.categoriesPerKind = qMax(1, number(categories));
        options.username = parser.value(user);
        options.password = parser.value(password);
        // Without --media-dir the media go to demo-media next to the executable, so runs started
        // from any folder share one kept set.
        options.mediaDir = parser.isSet(mediaDir)
                               ? parser.value(mediaDir)
                               : QDir(QCoreApplication::applicationDirPath()).filePath(u"demo-media"_qs);
        if (const QString error = orvane::demo::serveDemo(panel, options); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
    }

    // Prints the base URL first, then the remote document in demo mode, then a login URL with the
    // credentials, and finally the endless playlist.
    QTextStream out(stdout);
    out << panel.baseUrl().toString() << Qt::endl;
    if (isDemo)
        out << "remote document: " << panel.baseUrl().toString() << orvane::demo::kRemoteDocumentPath
            << Qt::endl;
    out << "login: " << panel.baseUrl().toString() << "/player_api.php?username=" << parser.value(user)
        << "&password=" << parser.value(password) << Qt::endl;
    out << "endless playlist: " << panel.baseUrl().toString() << "/endless.m3u" << Qt::endl;
    // Runs until killed; the default signal actions end the process.
    return app.exec();
}
