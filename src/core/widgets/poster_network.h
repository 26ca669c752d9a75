#pragma once

#include <QString>

#include <chrono>

class QQmlEngine;

namespace orvane {

struct PosterNetworkOptions
{
    // Folder of the disk cache; empty: "posters" in the per-user cache folder.
    QString cacheDir;
    qint64 cacheBytes = 256LL * 1024 * 1024;
    // A picture address that stalls this long ends in the fallback.
    std::chrono::milliseconds transferTimeout{15000};
};

// Gives `engine` the network access managers its pictures load through. QML asks for one manager per
// thread: the one of the image reader thread (where every network picture is fetched) keeps a bounded
// disk cache, so a poster seen once shows at once on the next visit and after a restart; the engine
// thread's manager (remote QML, XMLHttpRequest) has none. A disk cache belongs to one thread and one
// writer: the folder is held through a lock file for the cache's life, and a second engine or process
// that finds it held loads without a disk cache. Call before the engine loads anything.
void installPosterNetwork(QQmlEngine *engine, PosterNetworkOptions options = {});

} // namespace orvane
