#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace orvane::bench {

// One result line: BENCH <name> <value> <unit> target <op> <target> PASS|MISS
inline bool report(const std::string &name, double value, const std::string &unit, const std::string &op,
                   double target)
{
    const bool pass = op == "<="   ? value <= target
                      : op == "<"  ? value < target
                      : op == ">=" ? value >= target
                                   : value > target;
    std::printf("BENCH %s %.3f %s target %s %g %s\n", name.c_str(), value, unit.c_str(), op.c_str(), target,
                pass ? "PASS" : "MISS");
    std::fflush(stdout);
    return pass;
}

inline void skip(const std::string &name, const std::string &why)
{
    std::printf("SKIP %s %s\n", name.c_str(), why.c_str());
    std::fflush(stdout);
}

// Points HOME and the XDG per-user folders into `root`, for this process and the ones it starts.
void useHome(const std::string &root);

// Peak resident set size of this process in MB (Linux: VmHWM).
double peakRssMb();
// Resident set size of this process now, in MB (Linux: VmRSS).
double rssMb();

// Starts `program` with ORVANE_BENCH_EXIT_AFTER=`mode` on the xcb platform and no remote document, and
// answers the "key value..." lines it printed (bench/probe/frame_probe.h), or nothing when it failed.
std::optional<std::map<QByteArray, QList<QByteArray>>> runProbe(const QString &program,
                                                                const QByteArray &mode);

// The median of `values` (not empty).
double median(QList<double> values);

// Runs the event loop for `ms`.
void pump(int ms);
// Runs the event loop until `done` answers true or `timeoutMs` has passed; answers `done()`.
bool waitFor(const std::function<bool()> &done, int timeoutMs);

} // namespace orvane::bench
