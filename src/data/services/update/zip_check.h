#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

namespace orvane {

// Bounds for an update package. The process-wide value is used by the updater; tests shrink it.
struct ZipLimits
{
    std::int64_t maxEntries = 100000;
    std::int64_t maxUnpackedBytes = std::int64_t(4) << 30;
};

ZipLimits &zipLimits();

// One entry that passed every check: where it goes below the destination and what it is.
struct ZipEntryPlan
{
    std::uint64_t index = 0;
    QByteArray path;       // UTF-8, '/'-separated, no trailing '/'
    std::int64_t size = 0; // unpacked size from the central directory
    bool directory = false;
    bool executable = false;
};

struct ZipPlan
{
    QString error; // empty when every entry passed
    std::vector<ZipEntryPlan> entries;
};

// Opens the archive and checks every entry; nothing is written. The first failing entry decides the error.
ZipPlan checkZip(const QString &archive, const ZipLimits &limits);

// Checks the archive, then writes it below `destination` (created when missing; existing files are
// replaced). Unpacks into a staging folder beside the destination first, so a refused or damaged archive
// leaves nothing behind. Blocking; returns the error text, empty on success. Not available on Windows.
QString unpackZip(const QString &archive, const QString &destination, const ZipLimits &limits);

} // namespace orvane
