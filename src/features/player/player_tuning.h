#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace orvane {

// Every timing and engine setting of the player in one place, so that tests and benchmarks can
// shorten the waits and run libmpv headless. Read when a player page starts.
struct PlayerTuning
{
    int watchdogMs = 8000;   // a live candidate that has not started by then is given up
    int retryPauseMs = 3000; // before each retry cycle
    int retryCycles = 3;     // passes over the candidate list after the first
    int hudHideMs = 4000;    // HUD auto-hide while playing
    int progressMs = 15000;  // watch history write
    int epgMs = 60000;       // now/next refresh
    int resumeMessageMs = 2000;
    // Options given to libmpv before it starts (vo, ao, ...), after the engine's fixed ones.
    QList<QPair<QString, QString>> engineOptions = {{QStringLiteral("vo"), QStringLiteral("libmpv")}};
    // Values that replace those of the engine configuration sequence (e.g. {"hwdec", "no"} in tests).
    QList<QPair<QString, QString>> configOverrides;

    static PlayerTuning &current();
};

} // namespace orvane
