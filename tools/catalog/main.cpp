// orvane-catalog: shows how a playlist, guide or saved Xtream answers import, with the player's own code.
#include "app_error.h"
#include "catalog_models.h"
#include "epg_sync_service.h"
#include "m3u_parser_service.h"
#include "wait_for.h"
#include "xtream_api_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

using namespace orvane;

namespace {

// The command comes first and its file or folder second; options may follow in any order.
constexpr auto kUsage = R"(usage:
  orvane-catalog m3u FILE [--source-id S]
  orvane-catalog xmltv FILE --now MS [--source-id S]
  orvane-catalog xtream DIR --server URL [--source-id S]
)";

// Prints to stderr and exits with status 1, so code after a call never runs.
[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "orvane-catalog: %s\n", qPrintable(message));
    std::exit(1);
}

template <typename Record> QJsonArray rows(const QList<Record> &records)
{
    // One JSON object per record from its toMap(), in list order.
    QJsonArray out;
    for (const Record &r : records)
        out.append(QJsonObject::fromVariantMap(r.toMap()));
    return out;
}

QJsonObject bundleJson(const ParsedCatalogBundle &b)
{
    // QJsonObject keeps keys sorted, so the printed order is alphabetical whatever the order here.
    return {{"categories", rows(b.categories)}, {"channels", rows(b.channels)}, {"movies", rows(b.movies)},
            {"series", rows(b.series)},         {"episodes", rows(b.episodes)}, {"hasLive", b.hasLive},
            {"hasMovies", b.hasMovies},         {"hasSeries", b.hasSeries}};
}

void print(const QJsonDocument &doc)
{
    const QByteArray out = doc.toJson(QJsonDocument::Indented);
    // Writes the raw bytes, since the indented text can be large and contain any UTF-8.
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return file.readAll();
}

// Looks for the first occurrence of the name, and the argument after it is the value. An absent
// option gives the fallback, and a name in last place is an error.
QString option(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const qsizetype i = args.indexOf(name);
    if (i < 0)
        return fallback;
    if (i + 1 >= args.size())
        fail(QStringLiteral("%1 needs a value").arg(name));
    return args.at(i + 1);
}

// The same path the player takes for a playlist file: read, inflate, parse, classify.
int runM3u(const QString &path, const QString &sourceId)
{
    // Must be an existing regular file; a folder or a missing path stops here.
    if (!QFileInfo(path).isFile())
        fail(QStringLiteral("no such file: %1").arg(path));
    MediaSource source;
    source.id = sourceId;
    source.name = QFileInfo(path).fileName();
    source.type = SourceType::m3uFile;
    source.createdAt = QDateTime::currentDateTime();
    source.filePath = QFileInfo(path).absoluteFilePath();
    ParsedCatalogBundle bundle;
    try {
        // Runs the coroutine to completion before going on.
        bundle = waitForTask(M3uParserService::parseFromSource(source));
    } catch (const EmptyPlaylistError &e) {
        // Not a fault of the file: show what it holds, and say why the player would not import it.
        std::fprintf(stderr, "orvane-catalog: note: %s; the player keeps the stored catalogue instead\n",
                     qPrintable(e.message()));
        // Parses the file bytes directly so the output still shows whatever entries the file
        // holds.
        bundle = M3uParserService::_parseM3uBytes(sourceId, readFile(path));
    }
    print(QJsonDocument(bundleJson(bundle)));
    return 0;
}

int runXmltv(const QString &path, const QString &sourceId, const QString &nowText)
{
    bool ok = false;
    // A missing --now gives an empty text, which fails the conversion below.
    const qint64 nowMs = nowText.toLongLong(&ok);
    if (!ok)
        fail(QStringLiteral("--now needs milliseconds since the epoch"));
    const QList<EpgProgram> programs = EpgSyncService::_parseXmltv(sourceId, readFile(path), nowMs);
    print(QJsonDocument(rows(programs)));
    return 0;
}

// One saved answer per list action (get_live_streams.json, ...); a missing file is a failed request.
int runXtream(const QString &dirPath, const QString &sourceId, const QString &server)
{
    const QDir dir(dirPath);
    if (!dir.exists())
        fail(QStringLiteral("no such folder: %1").arg(dirPath));
    XtreamApiService::ListAnswers answers;
    // One slot per list action, filled from the action name plus ".json". A file that cannot be
    // opened leaves its slot empty.
    for (size_t i = 0; i < answers.size(); ++i) {
        const QString name = QString::fromLatin1(XtreamApiService::kListActions[i]) + QStringLiteral(".json");
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            answers[i] = file.readAll();
    }
    const ParsedCatalogBundle bundle = XtreamApiService::_buildBundle(sourceId, server, answers);
    print(QJsonDocument(bundleJson(bundle)));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const bool help = args.contains(QStringLiteral("--help"));
    // Fewer than two arguments, or --help anywhere: usage goes to stdout with status 0 for help,
    // and to stderr with status 2 otherwise.
    if (args.size() < 2 || help) {
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    const QString command = args.at(0);
    const QString target = args.at(1);
    // The source id is "cli" unless --source-id is given.
    const QString sourceId = option(args, QStringLiteral("--source-id"), QStringLiteral("cli"));
    try {
        if (command == u"m3u")
            return runM3u(target, sourceId);
        if (command == u"xmltv")
            return runXmltv(target, sourceId, option(args, QStringLiteral("--now")));
        if (command == u"xtream") {
            const QString server = option(args, QStringLiteral("--server"));
            if (server.isEmpty())
                fail(QStringLiteral("xtream needs --server URL"));
            return runXtream(target, sourceId, server);
        }
    } catch (const AppError &e) {
        // Errors from the services become a one-line message and status 1.
        fail(e.message());
    } catch (const std::exception &e) {
        fail(QString::fromUtf8(e.what()));
    }
    // An unknown command falls through to the usage text with status 2.
    std::fputs(kUsage, stderr);
    return 2;
}
