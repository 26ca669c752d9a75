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
    // A picture body past this size is refused (no poster, logo or backdrop comes near it).
    qint64 maxPictureBytes = qint64(5) << 20;
    // Redirect hops one picture may take.
    int maxRedirects = 5;
};

// Largest image the process decodes, in MiB, checked against the picture's header before its pixels are
// allocated (QImageReader's allocation limit). installPosterNetwork sets it.
inline constexpr int kMaxDecodedPictureMiB = 64;

// Gives `engine` the network access managers its pictures load through. QML asks for one manager per
// thread: the one of the image reader thread (where every network picture is fetched) keeps a bounded
// disk cache, so a poster seen once shows at once on the next visit and after a restart; the engine
// thread's manager (remote QML, XMLHttpRequest) has none. A disk cache belongs to one thread and one
// writer: the folder is held through a lock file for the cache's life, and a second engine or process
// that finds it held loads without a disk cache. Every picture download is capped in size and redirects,
// and an address the server refused (an error status, a redirect loop, a body past the cap) is answered at
// once without a request for as long as the engine's factory lives (the session). Call before the engine
// loads anything.
void installPosterNetwork(QQmlEngine *engine, PosterNetworkOptions options = {});

} // namespace orvane
