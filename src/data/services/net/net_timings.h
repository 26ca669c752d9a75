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

    // Body caps (bytes received, after transparent decompression).
    qint64 playlistMaxBytes = qint64(1) << 30;
    qint64 xtreamListMaxBytes = qint64(1) << 30;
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
