#pragma once

#include <QByteArray>

namespace orvane::bench {

// A seeded M3U playlist: live channels, movies and series episodes with quoted commas, single-quoted
// and unquoted attributes, logos, groups, #EXTGRP and #EXTVLCOPT lines, a BOM and CRLF on some entries.
QByteArray generateM3uPlaylist(int entries, unsigned seed);

} // namespace orvane::bench
