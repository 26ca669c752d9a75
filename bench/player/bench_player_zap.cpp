// Channel switching and cold start of the player against libmpv alone. The test panel serves two
// MPEG-TS and two live HLS channels over loopback. The player side is the real PlayerController running
// libmpv headless; the bare side is a plain libmpv client (bench_player_zap_bare.cpp) with the same
// options, measured in the same process, switch by switch in turn, so both see the same machine load.
// While the player switches, a 1 ms timer on the UI thread records the longest gap between its ticks; the
// INFO lines split that into what the machine's other processes took and what the thread waited on.
#include "bench_player_zap_bare.h"
#include "bench_report.h"
#include "mpv_engine.h"
#include "playback_request.h"
#include "player_controller.h"
#include "player_tuning.h"
#include "test_media.h"
#include "test_panel.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <random>
#include <stdexcept>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using namespace orvane;

namespace {

using bench::pump;

constexpr int kColdRuns = 20;
constexpr int kTimeoutMs = 10000;
constexpr int kSettleMs = 50; // at least, before each switch: the player drains what queued meanwhile
constexpr int kTailMs = 100;  // after it: the probe keeps watching the player
constexpr int kQuietMs = 200; // then the same probe watches nothing being switched

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Nearest rank.
    const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p * double(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}

double median(const std::vector<double> &values)
{
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// This thread's total time spent runnable but waiting for a processor (Linux schedstat), in ns; 0 when
// the kernel does not say. Subtracted from a wall-clock span, it leaves what the thread itself did or
// waited for, without the share other processes took from it.
qint64 runQueueWaitNs()
{
    static thread_local const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[96];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = 0;
    unsigned long long running = 0;
    unsigned long long waiting = 0;
    if (std::sscanf(text, "%llu %llu", &running, &waiting) != 2)
        return 0;
    return qint64(waiting);
}

qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Page faults of this thread that had to wait for the disk.
long majorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_majflt;
}

// The longest gap between ticks of a 1 ms timer on this thread, counted only while armed; also the
// longest gap less the time the thread waited for a processor in it.
class StallProbe
{
  public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void arm()
    {
        m_armedLongestNs = 0;
        m_last.start();
        m_lastWaitNs = runQueueWaitNs();
        m_lastCpuNs = threadCpuNs();
        m_lastFaults = majorFaults();
        m_timer.start();
    }
    void disarm()
    {
        tick();
        m_timer.stop();
    }
    double longestMs() const { return m_longestNs / 1e6; }
    double longestNetMs() const { return m_longestNetNs / 1e6; }
    // The longest gap: processor time, waiting for a processor, page faults served from disk.
    void printLongest(const char *what) const
    {
        std::printf(
            "INFO %s: longest gap %.1f ms: %.1f ms on the processor, %.1f ms waiting for one, %ld page "
            "faults from disk\n",
            what, m_longestNs / 1e6, m_longestCpuNs / 1e6, m_longestWaitNsOfLongest / 1e6, m_longestFaults);
    }
    // Since the last arm().
    double armedLongestMs() const { return m_armedLongestNs / 1e6; }

  private:
    void tick()
    {
        const qint64 gap = m_last.nsecsElapsed();
        const qint64 wait = runQueueWaitNs();
        const qint64 cpu = threadCpuNs();
        const long faults = majorFaults();
        if (gap > m_longestNs) {
            m_longestCpuNs = cpu - m_lastCpuNs;
            m_longestWaitNsOfLongest = wait - m_lastWaitNs;
            m_longestFaults = faults - m_lastFaults;
        }
        m_lastCpuNs = cpu;
        m_lastFaults = faults;
        m_longestNs = std::max(m_longestNs, gap);
        m_longestNetNs = std::max(m_longestNetNs, gap - (wait - m_lastWaitNs));
        m_armedLongestNs = std::max(m_armedLongestNs, gap);
        m_last.start();
        m_lastWaitNs = wait;
    }
    QTimer m_timer;
    QElapsedTimer m_last;
    qint64 m_lastWaitNs = 0;
    qint64 m_lastCpuNs = 0;
    long m_lastFaults = 0;
    qint64 m_longestNs = 0;
    qint64 m_longestCpuNs = 0;
    qint64 m_longestWaitNsOfLongest = 0;
    long m_longestFaults = 0;
    qint64 m_longestNetNs = 0;
    qint64 m_armedLongestNs = 0;
};

// Times every event the UI thread delivers while armed. The longest delivery, split into processor time,
// time waiting for a processor and the rest: the rest is time the handler waited on something (a lock,
// a synchronous call into libmpv), which is what the engine must never make the UI thread do.
class TimedApp : public QGuiApplication
{
  public:
    using QGuiApplication::QGuiApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_armed || m_depth > 0 || QThread::currentThread() != thread())
            return QGuiApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer timer;
        timer.start();
        const qint64 cpuBefore = threadCpuNs();
        const qint64 waitBefore = runQueueWaitNs();
        const bool result = QGuiApplication::notify(receiver, event);
        const qint64 wall = timer.nsecsElapsed();
        const qint64 cpu = threadCpuNs() - cpuBefore;
        const qint64 wait = runQueueWaitNs() - waitBefore;
        if (wall > m_longestNs) {
            m_longestNs = wall;
            m_longestCpuNs = cpu;
            m_longestWaitNs = wait;
            m_longestWhat = QByteArray(receiver->metaObject()->className()) + " event " +
                            QByteArray::number(int(event->type()));
        }
        m_longestBlockedNs = std::max(m_longestBlockedNs, wall - cpu - wait);
        --m_depth;
        return result;
    }
    void setArmed(bool armed) { m_armed = armed; }
    void print() const
    {
        std::printf(
            "INFO longest event delivery on the UI thread during the zaps: %.1f ms (%s): %.1f ms on the "
            "processor, %.1f ms waiting for one\n",
            m_longestNs / 1e6, m_longestWhat.constData(), m_longestCpuNs / 1e6, m_longestWaitNs / 1e6);
        std::printf("INFO longest time an event handler kept the UI thread waiting on something: %.1f ms\n",
                    m_longestBlockedNs / 1e6);
    }

  private:
    int m_depth = 0;
    bool m_armed = false;
    qint64 m_longestNs = 0;
    qint64 m_longestCpuNs = 0;
    qint64 m_longestWaitNs = 0;
    qint64 m_longestBlockedNs = 0;
    QByteArray m_longestWhat;
};

// The player's side: a controller as the page drives it, without a window.
class Player
{
  public:
    explicit Player(const PlaybackRequest &request)
        : m_session(std::make_unique<PlaybackSession>(request, 0, StreamCredentials{}))
    {
    }
    ~Player()
    {
        if (m_controller)
            m_controller->close();
        m_controller.reset();
    }

    // Construction, session and start to the first frame, in milliseconds.
    double start()
    {
        const auto begin = Clock::now();
        m_controller = std::make_unique<PlayerController>();
        m_controller->setSession(m_session.get());
        return waitFirstFrame(begin, [this] { m_controller->start(); });
    }

    double switchTo(int index)
    {
        // Where the time goes: the engine's own file events, as the UI thread sees them.
        const auto begin = Clock::now();
        m_startMs = m_loadedMs = -1;
        media::MpvEngine *engine = m_controller->engine();
        QObject guard;
        QObject::connect(engine, &media::MpvEngine::fileStarted, &guard, [&] {
            if (m_startMs < 0)
                m_startMs = msSince(begin);
        });
        QObject::connect(engine, &media::MpvEngine::fileLoaded, &guard, [&] {
            if (m_loadedMs < 0)
                m_loadedMs = msSince(begin);
        });
        return waitFirstFrame(begin, [this, index] { m_controller->switchToChannel(index); });
    }

  private:
    template <typename Action> double waitFirstFrame(Clock::time_point begin, Action action)
    {
        double elapsed = -1;
        QEventLoop loop;
        const auto connection =
            QObject::connect(m_controller.get(), &PlayerController::firstFrame, &loop, [&] {
                elapsed = msSince(begin);
                loop.quit();
            });
        QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
        // Run from the event loop, as a key press would, so that the event probe sees it too.
        QMetaObject::invokeMethod(
            m_controller.get(),
            [this, action] {
                const auto called = Clock::now();
                action();
                m_lastCallMs = msSince(called);
            },
            Qt::QueuedConnection);
        loop.exec();
        QObject::disconnect(connection);
        return elapsed;
    }

  public:
    double lastCallMs() const { return m_lastCallMs; } // the action's synchronous part
    double lastStartMs() const { return m_startMs; }
    double lastLoadedMs() const { return m_loadedMs; }

  private:
    std::unique_ptr<PlaybackSession> m_session;
    std::unique_ptr<PlayerController> m_controller;
    double m_lastCallMs = 0;
    double m_startMs = -1;
    double m_loadedMs = -1;
};

struct Series
{
    std::vector<double> ours;
    std::vector<double> bare;
    std::vector<double> stalls; // longest UI-thread gap of each switch
    std::vector<double> calls;  // time spent inside switchToChannel()
    // Command to START_FILE and to FILE_LOADED, each side.
    std::vector<double> oursStart, oursLoaded, bareStart, bareLoaded;
};

void info(const char *what, const std::vector<double> &values)
{
    std::printf("INFO %s: median %.1f ms, p90 %.1f ms, min %.1f ms, max %.1f ms\n", what, median(values),
                percentile(values, 0.9), *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()));
}

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "bench_player_zap: %s\n", what);
    std::fflush(stderr);
    std::exit(1);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    if (!home.isValid())
        fail("no temporary folder");
    bench::useHome(home.path().toStdString());
    TimedApp app(argc, argv);
    // Switches per kind: the first frame of a switch varies over about one frame interval (40 ms) on its
    // own, so a steadier ratio needs more than the default.
    int switches = 20;
    const QStringList arguments = app.arguments();
    if (const auto i = arguments.indexOf(QStringLiteral("--switches")); i > 0 && i + 1 < arguments.size())
        switches = std::max(2, arguments.at(i + 1).toInt());
    std::setlocale(LC_NUMERIC, "C"); // libmpv refuses to start otherwise

    const auto &media = testing::testMedia();
    if (!media.error.isEmpty()) {
        bench::skip("player_zap", "no test media: " + media.error.toStdString());
        return 0;
    }
    testing::TestPanel panel;
    if (!panel.start())
        fail("the test panel did not start");
    const QString base = panel.baseUrl().toString();
    QList<ChannelItem> channels;
    const auto addChannel = [&](const QString &path, const QString &name) {
        ChannelItem c;
        c.sourceId = QStringLiteral("bench");
        c.streamId = QString::number(channels.size() + 1);
        c.name = name;
        c.streamUrl = base + path;
        channels.append(c);
    };
    for (int i = 1; i <= 2; ++i) {
        const QString path = QStringLiteral("/live/bench/pw/%1.ts").arg(i);
        panel.setBody(path, media.ts, "video/mp2t");
        addChannel(path, QStringLiteral("TS %1").arg(i));
    }
    for (int i = 1; i <= 2; ++i) {
        const QString path = testing::serveHls(panel, QStringLiteral("/live/bench/pw/hls%1").arg(i), true);
        if (path.isEmpty())
            fail(qPrintable(testing::testHls().error));
        addChannel(path, QStringLiteral("HLS %1").arg(i));
    }
    const int firstTs = 0;
    const int firstHls = 2;

    // Headless, as in the tests; everything else as users get it.
    PlayerTuning &tuning = PlayerTuning::current();
    tuning.engineOptions = {{QStringLiteral("vo"), QStringLiteral("null")},
                            {QStringLiteral("ao"), QStringLiteral("null")}};
    tuning.configOverrides = {{QStringLiteral("hwdec"), QStringLiteral("no")}};

    const bench::bare::Config bareConfig = bench::bare::playerConfig(PlayerController::kUserAgents[0]);
    const auto url = [&](int index) { return channels[index].streamUrl.toStdString(); };
    const PlaybackRequest startRequest = PlaybackRequest::forChannel(channels[firstTs], channels);

    try {
        // Cold start: a fresh handle each time, in turn; the first of each loads libraries and is dropped.
        Series cold;
        for (int run = 0; run <= kColdRuns; ++run) {
            double bare = -1;
            double ours = -1;
            const auto bareRun = [&] { bare = bench::bare::coldFirstFrameMs(bareConfig, url(firstTs)); };
            const auto oursRun = [&] {
                Player player(startRequest);
                ours = player.start();
            };
            // Each side goes first every other time.
            if (run % 2) {
                oursRun();
                pump(kSettleMs);
                bareRun();
            } else {
                bareRun();
                pump(kSettleMs);
                oursRun();
            }
            if (bare < 0 || ours < 0)
                fail("a cold start showed no first frame");
            if (run > 0) {
                cold.bare.push_back(bare);
                cold.ours.push_back(ours);
            }
            pump(kSettleMs);
        }

        bench::bare::Client bare(bareConfig);
        if (bare.open(url(firstTs)) < 0)
            fail("the bare client did not start");
        Player player(startRequest);
        if (player.start() < 0)
            fail("the player did not start");

        StallProbe probe;
        // The same probe over windows while nothing is switched: what the
        // machine alone does to a sleeping thread's wake-ups.
        StallProbe quiet;
        std::mt19937 random(7);
        const auto settle = [&] { return kSettleMs + int(random() % 101); };
        const auto zap = [&](int first, Series &series) {
            for (int i = 0; i < switches; ++i) {
                const int target = first + (i + 1) % 2;
                double b = -1;
                double o = -1;
                // Both sides get the same pauses around their switch. The pause before varies, so that a
                // switch does not always meet the replaced stream at the same point (the HLS reader
                // notices a close only between 100 ms sleeps while it waits for the next playlist).
                const auto bareSwitch = [&] {
                    pump(settle());
                    bare.drain();
                    b = bare.open(url(target));
                    pump(kTailMs);
                    pump(kQuietMs);
                };
                const auto oursSwitch = [&] {
                    pump(settle());
                    probe.arm();
                    app.setArmed(true);
                    o = player.switchTo(target);
                    pump(kTailMs);
                    probe.disarm();
                    quiet.arm();
                    pump(kQuietMs);
                    quiet.disarm();
                    app.setArmed(false);
                };
                // Each side goes first every other time.
                if (i % 2) {
                    oursSwitch();
                    bareSwitch();
                } else {
                    bareSwitch();
                    oursSwitch();
                }
                if (b < 0 || o < 0)
                    fail("a switch showed no first frame");
                series.bare.push_back(b);
                series.ours.push_back(o);
                series.stalls.push_back(probe.armedLongestMs());
                series.calls.push_back(player.lastCallMs());
                series.oursStart.push_back(player.lastStartMs());
                series.oursLoaded.push_back(player.lastLoadedMs());
                series.bareStart.push_back(bare.lastStartMs());
                series.bareLoaded.push_back(bare.lastLoadedMs());
            }
        };
        Series ts;
        zap(firstTs, ts);
        // Onto the HLS channels, untimed.
        bare.drain();
        if (bare.open(url(firstHls)) < 0 || player.switchTo(firstHls) < 0)
            fail("no first frame on the first HLS channel");
        Series hls;
        zap(firstHls, hls);

        for (const auto &[name, series] : {std::pair<const char *, const Series *>{"TS", &ts}, {"HLS", &hls}})
            std::printf(
                "INFO zap %s phases (medians): file started %.1f / %.1f ms, file loaded %.1f / %.1f ms, "
                "first frame %.1f / %.1f ms (player / bare)\n",
                name, median(series->oursStart), median(series->bareStart), median(series->oursLoaded),
                median(series->bareLoaded), median(series->ours), median(series->bare));
        info("zap TS, player", ts.ours);
        info("zap TS, bare libmpv", ts.bare);
        info("zap HLS, player", hls.ours);
        info("zap HLS, bare libmpv", hls.bare);
        info("UI-thread stall per TS switch", ts.stalls);
        info("UI-thread stall per HLS switch", hls.stalls);
        info("time inside switchToChannel, TS", ts.calls);
        info("time inside switchToChannel, HLS", hls.calls);
        app.print();
        probe.printLongest("1 ms timer while switching");
        quiet.printLongest("1 ms timer with nothing switched");
        std::printf("INFO longest 1 ms timer gap while switching, less the time the UI thread waited for a "
                    "processor in it: %.1f ms\n",
                    probe.longestNetMs());
        std::printf("INFO longest 1 ms timer gap over as long with nothing switched (the machine's share): "
                    "%.1f ms\n",
                    quiet.longestMs());
        info("cold start to first frame, player", cold.ours);
        info("cold start to first frame, bare libmpv", cold.bare);

        bench::report("player_zap_ts_median_ms", median(ts.ours), "ms", "<=", 300);
        bench::report("player_zap_ts_ratio", median(ts.ours) / median(ts.bare), "x", "<=", 1.3);
        bench::report("player_zap_hls_median_ms", median(hls.ours), "ms", "<=", 600);
        bench::report("player_zap_hls_ratio", median(hls.ours) / median(hls.bare), "x", "<=", 1.3);
        bench::report("player_cold_first_frame_ratio", median(cold.ours) / median(cold.bare), "x", "<=", 1.3);
        bench::report("player_zap_ui_stall_max_ms", probe.longestMs(), "ms", "<=", 16);
    } catch (const std::exception &e) {
        fail(e.what());
    }
    return 0;
}
