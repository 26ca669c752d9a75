#pragma once

// libzip-level pieces of the package check, shared by the checker and the unpacker.
#include "zip_check.h"

#include <zip.h>

#include <memory>

namespace orvane {

struct ZipDiscard
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

struct OpenZip
{
    ZipHandle archive;
    QString error;
};

QString zipErrorText(int code);
// Opens read-only with libzip's consistency checks; a damaged archive fails here.
OpenZip openZip(const QString &path);
ZipPlan checkZipEntries(zip_t *archive, const ZipLimits &limits);

} // namespace orvane
