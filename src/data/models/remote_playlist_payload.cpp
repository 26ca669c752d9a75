/*
 * Tells whether a remote playlist's type reads "xtream", ignoring case.
 */
#include "remote_playlist_payload.h"

namespace orvane {

bool RemotePlaylistPayload::isXtream() const
{
    return type.toLower() == QLatin1String("xtream");
}

} // namespace orvane
