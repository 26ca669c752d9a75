#pragma once

#include <QtGlobal>

#include <chrono>

namespace orvane {

// Every time-out and size cap of the data layer's downloads, in one place. Production code reads them;
// tests shorten them (call netTimings() on the UI thread before starting the downloads concerned).
struct NetTimings
{
    std::chrono::milliseconds playlistTimeout{40000};
    std::chrono::milliseconds xtreamTimeout{30000};
    std::chrono::milliseconds loginTimeout{12000};
    std::chrono::milliseconds guideTimeout{90000};
    std::chrono::milliseconds remoteTimeout{30000};

    // What one catalogue sync may hold of its downloads and what it makes of them (all six Xtream lists
    // together, or a playlist with its inflated text): the sync fails past it. The largest real catalogues
    // take well under half of it; an endless or hostile server is stopped with the process far below 1 GiB.
    qint64 catalogBudgetBytes = qint64(512) << 20;

    // Body caps (bytes received, after transparent decompression).
    qint64 xtreamDetailMaxBytes = qint64(64) << 20;
    qint64 loginMaxBytes = qint64(1) << 20;
    qint64 guideMaxBytes = qint64(1) << 30;
    qint64 remoteMaxBytes = qint64(16) << 20;

    // Unread bytes a reply may buffer: past this the network stack stops reading the socket until the
    // reader catches up, so memory stays bounded however fast the server sends.
    qint64 readBufferBytes = qint64(1) << 20;
};

// The process-wide values.
inline NetTimings &netTimings()
{
    static NetTimings timings;
    return timings;
}

} // namespace orvane
