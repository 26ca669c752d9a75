/*
 * Shared benchmark helpers: pointing the per-user folders elsewhere, reading this process's memory
 * from /proc/self/status, running the event loop for a while or until a condition holds, running a
 * probe program and parsing its printed lines, and taking a median. waitFor polls through pump, so
 * both need an application object to drive their event loops.
 */
#include "bench_report.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace orvane::bench {

// setenv with overwrite 1 replaces any existing value; processes started afterwards inherit the
// new environment.
void useHome(const std::string &root)
{
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
}

namespace {

// Finds the line that starts with field (rfind at position 0 is a prefix test), reads the kB
// number after it and converts to MB: "VmRSS:   204800 kB" gives 200.0. Answers 0 when the file or
// the field is absent.
double statusMb(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            std::istringstream in(line.substr(std::string(field).size()));
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
    }
    return 0;
}

} // namespace

double peakRssMb()
{
    return statusMb("VmHWM:");
}

double rssMb()
{
    return statusMb("VmRSS:");
}

void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls done between 2 ms event-loop slices; done is asked once more after the loop, so the answer
// reflects the final state even when time ran out, and done may be called many times.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        pump(2);
    return done();
}

std::optional<std::map<QByteArray, QList<QByteArray>>> runProbe(const QString &program,
                                                                const QByteArray &mode)
{
    QProcess child;
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ORVANE_BENCH_EXIT_AFTER"), QString::fromLatin1(mode));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("ORVANE_REMOTE_URL"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {});
    // A time-out, a crash or a non-zero exit code kills and reaps the child and answers nothing.
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit ||
        child.exitCode() != 0) {
        child.kill();
        child.waitForFinished();
        return std::nullopt;
    }
    std::map<QByteArray, QList<QByteArray>> values;
    // Each stdout line is split on spaces; lines with fewer than two fields are skipped, the first
    // field becomes the key, and a repeated key keeps its last line: "fps 59 61" maps fps to [59,
    // 61].
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        QList<QByteArray> fields = line.trimmed().split(' ');
        if (fields.size() < 2)
            continue;
        const QByteArray key = fields.takeFirst();
        values[key] = fields;
    }
    return values;
}

// Takes the list by value, so sorting leaves the caller's list untouched. An even count averages
// the two middle values: 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 2.5.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace orvane::bench
