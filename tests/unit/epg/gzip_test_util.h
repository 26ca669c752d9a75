/*
 * Compresses bytes into a single gzip member with zlib, so parser tests can build compressed
 * guides and multi-member streams.
 */
#pragma once

#include <QByteArray>

#include <zlib.h>

namespace orvane::testing {

// One gzip member holding data.
inline QByteArray gzip(const QByteArray &data, int level = 6)
{
    z_stream z{};
    // windowBits 31 is 15 plus 16, which asks zlib for a gzip header and trailer around a 32 KiB
    // window.
    deflateInit2(&z, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // deflateBound plus 32 spare bytes makes room for the whole output of the single Z_FINISH call
    // below.
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

} // namespace orvane::testing
