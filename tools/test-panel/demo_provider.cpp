/*
 * Turns the test panel into a playable demo. It makes a film and a looping live clip with ffmpeg
 * once per media folder, and rewrites the generated Xtream list answers so each item has a picture
 * on the panel and each channel an epg id. It builds an XMLTV guide from the tidied channel list
 * and adds routes for live, HLS, movie and series addresses. serveDemo runs these steps in order
 * and ends by sharing one read-only Streams record among the route handlers. A live .ts request
 * starts a real-time ffmpeg for that viewer through LiveEncoder, while an .m3u8 request gets a
 * clock-driven window over the loop, whose segments are served with timestamps shifted by the
 * round they belong to.
 */
#include "demo_provider.h"

#include "test_media.h"
#include "test_panel.h"
#include "xtream_catalog_generator.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace orvane::demo {
namespace {

using testing::TestPanel;

// The loop behind the live HLS windows: 6 segments of exactly 2 s (a key frame every 2 s).
constexpr int kSegmentSeconds = 2;
// A loop is 6 × 2 = 12 s of media, and a window lists the 4 segments before the current one, 8 s
// in all.
constexpr int kLoopSegments = 6;
constexpr int kWindowSegments = 4;
// Bump when the commands below change, so a kept folder is made again.
constexpr auto kMediaStamp = "demo-media-2";

// The media are made once per demo folder; a busy machine may take a while for the longest of them.
QString makeMedia(const QStringList &args)
{
    return testing::runFfmpeg(args, 120000);
}

// Both are held in memory for the server's lifetime, read from the folder once the media exist.
struct Media
{
    QByteArray film;        // MP4, played for every movie and episode
    QList<QByteArray> loop; // the live HLS loop's segments
};

// Makes the film and the loop once into `dir`; a complete earlier set (the stamp file) is reused.
QString makeMedia(const QString &dir, Media &media)
{
    // mkpath makes dir and its loop subfolder in one call and also succeeds when they already
    // exist.
    if (!QDir().mkpath(dir + QStringLiteral("/loop")))
        return QStringLiteral("cannot create ") + dir;
    const QString stamp = dir + QStringLiteral("/stamp");
    // A missing or different stamp makes both media again. The stamp is removed first, so a run
    // that fails midway leaves no stamp and the media are made again next time.
    if (testing::readFileBytes(stamp) != kMediaStamp) {
        QFile::remove(stamp);
        const QString film = dir + QStringLiteral("/film.mp4");
        // The pattern's own running clock shows that seeking and resuming land where they should.
        QString error = makeMedia(
            {QStringLiteral("-f"),
             QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("testsrc2=size=640x360:rate=25"),
             QStringLiteral("-f"),
             QStringLiteral("lavfi"),
             QStringLiteral("-i"),
             QStringLiteral("sine=frequency=330:sample_rate=48000"),
             QStringLiteral("-vf"),
             QStringLiteral("drawtext=text='Orvane demo film':font=Sans:fontcolor=white:"
                            "fontsize=h/14:box=1:boxcolor=black@0.55:boxborderw=10:x=(w-tw)/2:y=h*0.8"),
             QStringLiteral("-af"),
             QStringLiteral("volume=0.05"),
             QStringLiteral("-t"),
             QStringLiteral("120"),
             QStringLiteral("-c:v"),
             QStringLiteral("libx264"),
             QStringLiteral("-preset"),
             QStringLiteral("ultrafast"),
             QStringLiteral("-g"),
             QStringLiteral("50"),
             QStringLiteral("-pix_fmt"),
             QStringLiteral("yuv420p"),
             QStringLiteral("-c:a"),
             QStringLiteral("aac"),
             QStringLiteral("-b:a"),
             QStringLiteral("64k"),
             QStringLiteral("-movflags"),
             QStringLiteral("+faststart"),
             film});
        if (!error.isEmpty())
            return error;
        // The loop lasts 12 s, with -g and -keyint_min both 50 frames (2 s at 25 fps) and
        // scene-cut key frames turned off. Each segment therefore starts on a key frame, and the
        // segment muxer cuts every 2 s into 0.ts to 5.ts.
        error =
            makeMedia({QStringLiteral("-f"),
                       QStringLiteral("lavfi"),
                       QStringLiteral("-i"),
                       QStringLiteral("smptehdbars=size=640x360:rate=25"),
                       QStringLiteral("-f"),
                       QStringLiteral("lavfi"),
                       QStringLiteral("-i"),
                       QStringLiteral("sine=frequency=550:sample_rate=48000"),
                       QStringLiteral("-vf"),
                       QStringLiteral(
                           "drawtext=text='Live (HLS)  %{pts\\:hms}':font=Sans:fontcolor=white:fontsize=h/12:"
                           "box=1:boxcolor=black@0.55:boxborderw=10:x=(w-tw)/2:y=h*0.7"),
                       QStringLiteral("-af"),
                       QStringLiteral("volume=0.05"),
                       QStringLiteral("-t"),
                       QString::number(kSegmentSeconds * kLoopSegments),
                       QStringLiteral("-c:v"),
                       QStringLiteral("libx264"),
                       QStringLiteral("-preset"),
                       QStringLiteral("ultrafast"),
                       QStringLiteral("-g"),
                       QString::number(25 * kSegmentSeconds),
                       QStringLiteral("-keyint_min"),
                       QString::number(25 * kSegmentSeconds),
                       QStringLiteral("-sc_threshold"),
                       QStringLiteral("0"),
                       QStringLiteral("-pix_fmt"),
                       QStringLiteral("yuv420p"),
                       QStringLiteral("-c:a"),
                       QStringLiteral("aac"),
                       QStringLiteral("-b:a"),
                       QStringLiteral("64k"),
                       QStringLiteral("-f"),
                       QStringLiteral("segment"),
                       QStringLiteral("-segment_time"),
                       QString::number(kSegmentSeconds),
                       QStringLiteral("-segment_format"),
                       QStringLiteral("mpegts"),
                       dir + QStringLiteral("/loop/%d.ts")});
        if (!error.isEmpty())
            return error;
        // QSaveFile writes the stamp only on commit, so the stamp appears only after both commands
        // have succeeded.
        QSaveFile done(stamp);
        if (!done.open(QIODevice::WriteOnly) || done.write(kMediaStamp) < 0 || !done.commit())
            return QStringLiteral("cannot write ") + stamp;
    }
    // The files are read on every call, whether just made or reused. Any empty read (a missing or
    // empty file) is reported as incomplete media.
    media.film = testing::readFileBytes(dir + QStringLiteral("/film.mp4"));
    for (int i = 0; i < kLoopSegments; ++i)
        media.loop.append(testing::readFileBytes(dir + QStringLiteral("/loop/%1.ts").arg(i)));
    if (media.film.isEmpty() || media.loop.contains(QByteArray()))
        return QStringLiteral("the demo media in %1 are incomplete; remove the folder").arg(dir);
    return {};
}

// Adds `offset` (90 kHz ticks) to every PCR, PTS and DTS of an MPEG-TS segment, so the loop's rounds
// follow each other with rising timestamps.
void shiftTimestamps(QByteArray &ts, quint64 offset)
{
    // PTS, DTS and the PCR base are 33-bit counts of a 90 kHz clock, so the sums wrap modulo 2^33.
    constexpr quint64 kMask = (quint64(1) << 33) - 1;
    // Reads a 5-byte PES timestamp whose 33 bits are split 3/15/15 between marker bits, then adds
    // the offset. It writes the result back, keeping the 4-bit prefix of the first byte and
    // setting each marker bit to 1.
    const auto shift5 = [offset](uchar *p) {
        quint64 v = (quint64(p[0] >> 1) & 7) << 30 | quint64(p[1]) << 22 | quint64(p[2] >> 1) << 15 |
                    quint64(p[3]) << 7 | quint64(p[4] >> 1);
        v = (v + offset) & kMask;
        p[0] = uchar((p[0] & 0xF1) | ((v >> 29) & 0x0E));
        p[1] = uchar(v >> 22);
        p[2] = uchar(((v >> 14) & 0xFE) | 1);
        p[3] = uchar(v >> 7);
        p[4] = uchar(((v << 1) & 0xFE) | 1);
    };
    uchar *data = reinterpret_cast<uchar *>(ts.data());
    // Walks the segment in 188-byte transport packets. A trailing partial packet is left alone,
    // and any packet without the 0x47 sync byte is skipped.
    for (qsizetype at = 0; at + 188 <= ts.size(); at += 188) {
        uchar *p = data + at;
        if (p[0] != 0x47)
            continue;
        // Timestamps sit only in a PES header, and a PES header begins in a packet whose
        // payload-unit-start flag is set.
        const bool unitStart = p[1] & 0x40;
        const int control = (p[3] >> 4) & 3;
        int i = 4;
        // When an adaptation field is present, p[4] is its length and p[5] its flags. If the PCR
        // flag (0x10) is set and there is room for the PCR, the 33-bit base from p[6] to the top
        // bit of p[10] is shifted, and the rest of p[10] is kept.
        if (control & 2) {
            const int length = p[4];
            if (length >= 7 && (p[5] & 0x10)) {
                quint64 base = quint64(p[6]) << 25 | quint64(p[7]) << 17 | quint64(p[8]) << 9 |
                               quint64(p[9]) << 1 | quint64(p[10] >> 7);
                base = (base + offset) & kMask;
                p[6] = uchar(base >> 25);
                p[7] = uchar(base >> 17);
                p[8] = uchar(base >> 9);
                p[9] = uchar(base >> 1);
                p[10] = uchar((p[10] & 0x7F) | ((base & 1) << 7));
            }
            // The payload starts after the length byte and the adaptation field itself.
            i = 5 + length;
        }
        // Needs a payload, a unit start and 19 bytes from i, which is enough room for a header
        // that ends with a DTS at i+14.
        if (!(control & 1) || !unitStart || i + 19 > 188)
            continue;
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1 || p[i + 3] < 0xC0)
            continue; // not an audio or video PES (those carry the optional header)
        // These are the top two bits of the PES flags byte: 2 means a PTS at i+9, and 3 means a
        // PTS plus a DTS at i+14. Any other value leaves the packet unchanged.
        const int flags = p[i + 7] >> 6;
        if (flags & 2)
            shift5(p + i + 9);
        if (flags == 3)
            shift5(p + i + 14);
    }
}

// ffmpeg encoding a live channel in real time into a pipe; ends it when the answer ends.
class LiveEncoder
{
  public:
    // If pipe or fork fails, m_fd stays -1, so read returns false at once and the answer ends
    // empty. argv is built before fork so the child has nothing to allocate.
    LiveEncoder(const std::vector<std::string> &args, const QByteArray &workDir)
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return;
        std::vector<char *> argv;
        for (const std::string &arg : args)
            argv.push_back(const_cast<char *>(arg.c_str()));
        argv.push_back(nullptr);
        const pid_t pid = fork();
        // In the child, stdin and stderr go to /dev/null and stdout to the pipe's write end. The
        // working folder becomes workDir, so the relative textfile name in the filter resolves
        // there. Any failure exits with 127.
        if (pid == 0) {
            // Only async-signal-safe calls here: the server has other threads.
            const int null = open("/dev/null", O_RDWR);
            if (chdir(workDir.constData()) != 0 || null < 0 || dup2(null, 0) < 0 || dup2(fds[1], 1) < 0 ||
                dup2(null, 2) < 0)
                _exit(127);
            // The server's sockets must not outlive it in ffmpeg (a viewer's hang-up would go unseen).
            close_range(3, ~0U, 0);
            // execvp searches PATH for ffmpeg and returns only on failure. If exec fails, the pipe
            // reaches end of file and the stream ends.
            execvp(argv[0], argv.data());
            _exit(127);
        }
        // The parent keeps only the read end, so the pipe reports end of file once ffmpeg exits.
        close(fds[1]);
        if (pid < 0) {
            close(fds[0]);
            return;
        }
        m_pid = pid;
        m_fd = fds[0];
    }
    // Closes the read end, then kills ffmpeg with SIGKILL and reaps it with waitpid so no zombie
    // is left. This runs when the last holder of the encoder lets it go.
    ~LiveEncoder()
    {
        if (m_fd >= 0)
            close(m_fd);
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    LiveEncoder(const LiveEncoder &) = delete;
    LiveEncoder &operator=(const LiveEncoder &) = delete;

    // Blocks for up to 64 KiB of ffmpeg output and retries on EINTR. It returns false on end of
    // file, on a read error or when the encoder never started, and any of these ends the streamed
    // answer.
    bool read(QByteArray &chunk)
    {
        if (m_fd < 0)
            return false;
        chunk.resize(64 * 1024);
        ssize_t n;
        do {
            n = ::read(m_fd, chunk.data(), size_t(chunk.size()));
        } while (n < 0 && errno == EINTR);
        if (n <= 0)
            return false;
        chunk.resize(qsizetype(n));
        return true;
    }

  private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

const std::array kPatterns{"testsrc2", "smptehdbars", "testsrc"};

// The test pattern is kPatterns[id % 3] and the tone is 220 + (id % 12) × 55 Hz, so id 14 gets
// testsrc at 330 Hz. -re paces the input at real time, -g 25 gives a key frame every second, and
// the MPEG-TS goes to stdout with each packet flushed as it is made.
std::vector<std::string> liveArguments(int id)
{
    const std::string pattern = kPatterns[size_t(id) % kPatterns.size()];
    const std::string tone = std::to_string(220 + (id % 12) * 55);
    // The name comes from a file: drawtext would read markup and separators in a name given inline.
    const std::string text =
        "drawbox=y=ih*0.6:w=iw:h=ih*0.3:color=black@0.55:t=fill,"
        "drawtext=textfile=" +
        std::to_string(id) +
        ".txt:expansion=none:font=Sans:fontcolor=white:fontsize=h/11:"
        "x=(w-tw)/2:y=h*0.64,"
        "drawtext=text='LIVE  %{localtime\\:%T}':font=Sans:fontcolor=white:fontsize=h/17:"
        "x=(w-tw)/2:y=h*0.78";
    return {"ffmpeg",
            "-v",
            "error",
            "-nostdin",
            "-re",
            "-f",
            "lavfi",
            "-i",
            pattern + "=size=640x360:rate=25",
            "-f",
            "lavfi",
            "-i",
            "sine=frequency=" + tone + ":sample_rate=48000",
            "-vf",
            text,
            "-af",
            "volume=0.05",
            "-c:v",
            "libx264",
            "-preset",
            "ultrafast",
            "-tune",
            "zerolatency",
            "-g",
            "25",
            "-pix_fmt",
            "yuv420p",
            "-c:a",
            "aac",
            "-b:a",
            "64k",
            "-flush_packets",
            "1",
            "-f",
            "mpegts",
            "pipe:1"};
}

// The channel word of a generated name ("UK: News 12 HD" -> "News").
QString channelWord(const QString &name)
{
    // Without ": " the whole name is used. A name with no space returns everything after the
    // prefix.
    const qsizetype colon = name.indexOf(u": ");
    const QString rest = colon >= 0 ? name.mid(colon + 2) : name;
    return rest.section(u' ', 0, 0);
}

// Xtream ids arrive as strings or numbers. A number becomes its integer text (12.0 becomes "12"),
// and anything else becomes empty.
QString idText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(qint64(value.toDouble()));
    return {};
}

// Gives each channel its guide flavour, chosen by the channel word of the channel's name.
struct Genre
{
    const char *word;
    std::array<int, 3> minutes; // drawn from for each programme
    std::array<const char *, 6> titles;
    const char *description;
};

const std::array kGenres{
    Genre{"News",
          {30, 30, 60},
          {"World News", "Morning Briefing", "Business Today", "The Evening Report", "Headlines",
           "Newsroom Live"},
          "The day's top stories, live from the newsroom."},
    Genre{"Sport",
          {60, 90, 120},
          {"Match Day Live", "Football Highlights", "Tennis: Quarter Final", "The Sports Desk",
           "Motorsport Weekly", "Cycling: Mountain Stage"},
          "Live action, results and analysis."},
    Genre{"Cinema",
          {90, 120, 120},
          {"The Silent Harbor", "Northern Letters", "Crimson Voyage", "The Last Kingdom", "Frozen Signal",
           "Distant Garden"},
          "Feature film."},
    Genre{"Kids",
          {30, 30, 60},
          {"Cartoon Hour", "The Little Explorers", "Puzzle Park", "Story Time", "Dino Friends", "Robot Club"},
          "Animated fun for younger viewers."},
    Genre{"Music",
          {60, 60, 120},
          {"Top 40 Countdown", "Live Sessions", "Classic Hits", "Unplugged", "Dance Floor", "Festival Stage"},
          "Non-stop music and live performances."},
    Genre{"Docs",
          {60, 60, 90},
          {"Planet Deep", "Ancient Cities", "How It's Made", "Inside the Machine", "Wild Coasts",
           "Secrets of the Desert"},
          "Documentary."},
    Genre{
        "Family",
        {30, 60, 60},
        {"Home Makeover", "Cooking Together", "Quiz Night", "Garden Rescue", "Family Bake-off", "Pet Stars"},
        "Entertainment for the whole family."},
    Genre{"Travel",
          {30, 60, 60},
          {"Hidden Islands", "Rail Journeys", "City Breaks", "Road Trip Diaries", "Mountain Trails",
           "Street Food Tour"},
          "Journeys to places near and far."},
    Genre{"Weather",
          {30, 30, 30},
          {"Weather Update", "The Forecast", "Storm Watch", "Weekend Outlook", "Weather Update",
           "The Forecast"},
          "Forecasts for the days ahead."},
    Genre{"Comedy",
          {30, 30, 60},
          {"Stand-up Night", "The Sitcom Hour", "Laugh Track", "Improv Live", "Comedy Classics", "The Roast"},
          "Comedy."},
    Genre{"Action",
          {90, 120, 120},
          {"Iron Storm", "Chase Point", "The Burning Island", "Last Signal", "Broken Empire", "Wild Machine"},
          "Action film."},
    Genre{"Nature",
          {30, 60, 60},
          {"Wild Kingdom", "Ocean Life", "Forest Diaries", "Birds of the North", "The River", "Planet Green"},
          "Wildlife and the natural world."},
};

// An unknown word falls back to the first genre, News.
const Genre &genreFor(const QString &word)
{
    for (const Genre &genre : kGenres) {
        if (word == QLatin1String(genre.word))
            return genre;
    }
    return kGenres[0];
}

// Escapes &, <, > and double quotes, so the text fits both XMLTV element text and attribute
// values.
QByteArray xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// An XMLTV time is the UTC digits yyyyMMddHHmmss followed by an explicit +0000 offset.
QByteArray xmltvTime(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + " +0000";
}

// Sets key to base/folder/id.jpg on each item whose value doesn't already start with "http" (so
// https values are kept) and whose id is known. For example, stream_id 42 with folder logos
// becomes <base>/logos/42.jpg. Entries that are not objects come back as empty objects.
QByteArray withPictures(QJsonArray list, const char *key, const char *folder, const char *idKey,
                        const QByteArray &base)
{
    for (auto it = list.begin(); it != list.end(); ++it) {
        QJsonObject item = it->toObject();
        const QString id = idText(item.value(QLatin1String(idKey)));
        if (!item.value(QLatin1String(key)).toString().startsWith(u"http") && !id.isEmpty())
            item.insert(
                QLatin1String(key),
                QStringLiteral("%1/%2/%3.jpg").arg(QString::fromUtf8(base), QLatin1String(folder), id));
        *it = item;
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Returns one Xtream playlist that points back at the panel with the demo credentials, wrapped in
// a playlists array.
QByteArray remoteDocument(const QUrl &server, const QString &username, const QString &password)
{
    QJsonObject playlist{{QStringLiteral("id"), QStringLiteral("demo")},
                         {QStringLiteral("name"), QStringLiteral("Orvane Demo")},
                         {QStringLiteral("type"), QStringLiteral("xtream")},
                         {QStringLiteral("server_url"), server.toString()},
                         {QStringLiteral("username"), username},
                         {QStringLiteral("password"), password}};
    return QJsonDocument(QJsonObject{{QStringLiteral("playlists"), QJsonArray{playlist}}})
        .toJson(QJsonDocument::Compact);
}

// Everything the stream routes read, shared by the server threads; never changed after setup.
struct Streams
{
    QString username;
    QString password;
    QHash<int, QString> channels; // stream id -> name
    Media media;
    std::unique_ptr<QTemporaryDir> names; // <id>.txt per channel, read by drawtext
};

// "/<kind>/<user>/<password>/<file>": the file when the credentials match, else empty.
QString streamFile(const Streams &streams, const QString &path)
{
    // "/live/demo/demo/12.ts" splits into "", "live", "demo", "demo" and "12.ts", which is why
    // exactly five parts are required. The kind itself is not checked; the route prefix has
    // already chosen it.
    const QStringList parts = path.split(u'/');
    if (parts.size() != 5 || parts[2] != streams.username || parts[3] != streams.password)
        return {};
    return parts[4];
}

TestPanel::Routed liveAnswer(const std::shared_ptr<const Streams> &streams, const TestPanel::Request &request)
{
    // Only 1 to 9 digits ending in .ts or .m3u8 pass. Anything else, including wrong credentials,
    // gets 403, and an unknown channel id gets 404.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,9})\\.(ts|m3u8)$"));
    const QRegularExpressionMatch match = pattern.match(streamFile(*streams, request.path));
    if (!match.hasMatch())
        return {403, "text/plain", "Forbidden", {}};
    const int id = match.captured(1).toInt();
    if (!streams->channels.contains(id))
        return {404, "text/plain", "Not Found", {}};
    if (match.captured(2) == u"m3u8") {
        // A sliding window over the loop, moving with the clock like a real live playlist.
        const qint64 now = QDateTime::currentMSecsSinceEpoch() / 1000 / kSegmentSeconds;
        const qint64 first = now - kWindowSegments;
        QByteArray playlist =
            "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:" + QByteArray::number(kSegmentSeconds) +
            "\n#EXT-X-MEDIA-SEQUENCE:" + QByteArray::number(first) + '\n';
        for (qint64 k = first; k < now; ++k)
            playlist += "#EXTINF:" + QByteArray::number(kSegmentSeconds) + ".0,\n/demo/hls/" +
                        QByteArray::number(k) + ".ts\n";
        return {200, "application/vnd.apple.mpegurl", playlist, {}};
    }
    // Each .ts request gets its own ffmpeg, held by the streaming callback. The answer has no
    // fixed body and pulls each chunk through read, so the encoder lives as long as that callback
    // does.
    auto encoder =
        std::make_shared<LiveEncoder>(liveArguments(id), QFile::encodeName(streams->names->path()));
    return {200, "video/mp2t", {}, [encoder](QByteArray &chunk) { return encoder->read(chunk); }};
}

TestPanel::Routed segmentAnswer(const std::shared_ptr<const Streams> &streams,
                                const TestPanel::Request &request)
{
    // Segment numbers come from the m3u8 window, and no credentials are checked on this path.
    static const QRegularExpression pattern(QStringLiteral("^/demo/hls/([0-9]{1,15})\\.ts$"));
    const QRegularExpressionMatch match = pattern.match(request.path);
    if (!match.hasMatch())
        return {404, "text/plain", "Not Found", {}};
    const qint64 k = match.captured(1).toLongLong();
    // Segment k plays loop segment k % 6 in round k / 6, shifted by round × 12 s × 90000 ticks.
    // For example, k = 13 plays 1.ts with 2 × 1080000 = 2160000 ticks added, so timestamps keep
    // rising from round to round.
    QByteArray segment = streams->media.loop[int(k % kLoopSegments)];
    shiftTimestamps(segment, quint64(k / kLoopSegments) * kLoopSegments * kSegmentSeconds * 90000);
    return {200, "video/mp2t", segment, {}};
}

} // namespace

// A channel without an epg_channel_id gets one built from its channel word, its id and its country
// prefix, all in lower case. For example, "UK: News 12 HD" with stream id 5 becomes news5.uk. A
// name without a colon uses the whole lowered name as the country. Logo pictures are then filled
// in.
QByteArray tidyLiveStreams(const QByteArray &answer, const QByteArray &pictureBase)
{
    QJsonArray list = QJsonDocument::fromJson(answer).array();
    for (auto it = list.begin(); it != list.end(); ++it) {
        QJsonObject channel = it->toObject();
        const QString id = idText(channel.value(u"stream_id"));
        if (channel.value(u"epg_channel_id").toString().isEmpty()) {
            const QString name = channel.value(u"name").toString();
            const QString country = name.section(u':', 0, 0).toLower();
            channel.insert(u"epg_channel_id", channelWord(name).toLower() + id + u'.' + country);
        }
        *it = channel;
    }
    return withPictures(list, "stream_icon", "logos", "stream_id", pictureBase);
}

// Applies the same picture filling to movie and series lists, which need no epg id.
QByteArray tidyPictures(const QByteArray &answer, const char *key, const char *folder, const char *idKey,
                        const QByteArray &pictureBase)
{
    return withPictures(QJsonDocument::fromJson(answer).array(), key, folder, idKey, pictureBase);
}

// Channels that share an epg id appear only once. Each schedule starts on the hour at or before
// now in UTC and adds programmes until one begins at or after now plus 24 h, so the last programme
// may run past that point.
QByteArray demoGuide(const QByteArray &liveStreams, const QDateTime &now)
{
    const QDateTime utcNow = now.toUTC();
    const QDateTime start(utcNow.date(), QTime(utcNow.time().hour(), 0), Qt::UTC);
    const QDateTime end = utcNow.addSecs(24 * 3600);
    QByteArray channels;
    QByteArray programmes;
    QSet<QString> seen;
    for (const QJsonValue &value : QJsonDocument::fromJson(liveStreams).array()) {
        const QJsonObject channel = value.toObject();
        const QString epgId = channel.value(u"epg_channel_id").toString();
        if (epgId.isEmpty() || seen.contains(epgId))
            continue;
        seen.insert(epgId);
        const QString name = channel.value(u"name").toString();
        const Genre &genre = genreFor(channelWord(name));
        // The salt depends only on the epg id, so a channel gets the same schedule each time the
        // guide is built in a run. Titles step one place per slot from a channel-specific start,
        // for example 4, 5, 0, 1 when (salt + 0) % 6 is 4.
        const quint32 salt = quint32(qHash(epgId, 7));
        channels += "  <channel id=\"" + xmlEscaped(epgId) + "\"><display-name>" + xmlEscaped(name) +
                    "</display-name></channel>\n";
        int slot = 0;
        for (QDateTime at = start; at < end; ++slot) {
            // draw picks one of the genre's three programme lengths for each slot.
            const quint32 draw = (salt >> (slot % 16)) + quint32(slot) * 2654435761U;
            const QDateTime stop = at.addSecs(60 * genre.minutes[draw % genre.minutes.size()]);
            const char *title = genre.titles[(salt + quint32(slot)) % genre.titles.size()];
            programmes += "  <programme start=\"" + xmltvTime(at) + "\" stop=\"" + xmltvTime(stop) +
                          "\" channel=\"" + xmlEscaped(epgId) + "\"><title lang=\"en\">" + title +
                          "</title><desc lang=\"en\">" + genre.description + "</desc></programme>\n";
            at = stop;
        }
    }
    // Channel elements are collected apart from programmes so that all of them come first in the
    // document.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv generator-info-name=\"orvane-test-panel\">\n" +
           channels + programmes + "</tv>\n";
}

// The media are made first, so a media failure returns before the catalogue changes. The panel
// must already be started, because pictures and the remote document name its base URL. The routes
// are set last, from a Streams record that is not changed after that.
QString serveDemo(TestPanel &panel, const DemoOptions &options)
{
    if (panel.port() == 0)
        return QStringLiteral("the panel is not started");
    auto streams = std::make_shared<Streams>();
    if (const QString error = makeMedia(options.mediaDir, streams->media); !error.isEmpty())
        return error;

    const QByteArray base = panel.baseUrl().toString().toUtf8();
    panel.setCredentials(options.username, options.password);
    // The panel generates its catalogue. A separate generator given the same seed, counts and base
    // yields the list answers, which are tidied and then set over the panel's own.
    panel.generateCatalog(options.seed, options.live, options.movies, options.series,
                          options.categoriesPerKind, TestPanel::Pictures::FromPanel);
    const testing::XtreamCatalogGenerator generator{
        options.seed, options.live, options.movies, options.series, options.categoriesPerKind, base};
    const QHash<QString, QByteArray> answers = generator.listAnswers();
    const QByteArray live = tidyLiveStreams(answers.value(QStringLiteral("get_live_streams")), base);
    panel.setXtreamAnswer(QStringLiteral("get_live_streams"), live);
    panel.setXtreamAnswer(QStringLiteral("get_vod_streams"),
                          tidyPictures(answers.value(QStringLiteral("get_vod_streams")), "stream_icon",
                                       "posters", "stream_id", base));
    panel.setXtreamAnswer(
        QStringLiteral("get_series"),
        tidyPictures(answers.value(QStringLiteral("get_series")), "cover", "covers", "series_id", base));
    // The guide is built from the tidied channel list, so every channel in it has an epg id.
    panel.setGuide(demoGuide(live, options.now.isValid() ? options.now : QDateTime::currentDateTimeUtc()));
    panel.setBody(QLatin1String(kRemoteDocumentPath),
                  remoteDocument(panel.baseUrl(), options.username, options.password), "application/json");

    streams->username = options.username;
    streams->password = options.password;
    // Each channel name is written to <id>.txt in a temporary folder for drawtext's textfile. The
    // folder goes away together with Streams.
    streams->names = std::make_unique<QTemporaryDir>();
    if (!streams->names->isValid())
        return QStringLiteral("no temporary folder");
    for (const QJsonValue &value : QJsonDocument::fromJson(live).array()) {
        const QJsonObject channel = value.toObject();
        // An id that is not a number becomes 0.
        const int id = idText(channel.value(u"stream_id")).toInt();
        streams->channels.insert(id, channel.value(u"name").toString());
        QFile name(streams->names->filePath(QStringLiteral("%1.txt").arg(id)));
        if (!name.open(QIODevice::WriteOnly) || name.write(channel.value(u"name").toString().toUtf8()) < 0)
            return QStringLiteral("cannot write ") + name.fileName();
    }

    // The handlers hold a shared pointer to const, so the server threads only read the record, and
    // it lives as long as any route that holds it.
    const std::shared_ptr<const Streams> shared = streams;
    panel.setRoute(QStringLiteral("/live/"),
                   [shared](const TestPanel::Request &r) { return liveAnswer(shared, r); });
    panel.setRoute(QStringLiteral("/demo/hls/"),
                   [shared](const TestPanel::Request &r) { return segmentAnswer(shared, r); });
    // Every movie and episode plays the film, whatever container its address names.
    const auto film = [shared](const TestPanel::Request &r) -> TestPanel::Routed {
        // Only the credentials are checked; the file name and its extension are ignored.
        if (streamFile(*shared, r.path).isEmpty())
            return {403, "text/plain", "Forbidden", {}};
        return {200, "video/mp4", shared->media.film, {}};
    };
    panel.setRoute(QStringLiteral("/movie/"), film);
    panel.setRoute(QStringLiteral("/series/"), film);
    return {};
}

} // namespace orvane::demo
