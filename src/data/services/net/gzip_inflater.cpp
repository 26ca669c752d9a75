/*
 * Decodes gzip input one call at a time, writing through a reusable 256 KiB output buffer and
 * handing each filled piece to the caller's sink. The zlib state lives in Stream and is set up
 * once by the constructor; if that setup fails, the inflater starts corrupt and every call returns
 * false. A finished member is noted, and zlib is reset before the next byte, so concatenated
 * members decode as one stream.
 */
#include "gzip_inflater.h"

#include <zlib.h>

#include <algorithm>

namespace orvane {

namespace {

constexpr int kGzipWindowBits = 31; // 15 + 16: gzip wrapper only
constexpr size_t kInflateChunk = 256 * 1024;

} // namespace

struct GzipInflater::Stream
{
    z_stream z{};
    bool ready = false;
};

GzipInflater::GzipInflater() : m_stream(std::make_unique<Stream>())
{
    m_stream->ready = inflateInit2(&m_stream->z, kGzipWindowBits) == Z_OK;
    m_corrupt = !m_stream->ready;
    m_out.resize(kInflateChunk);
}

GzipInflater::~GzipInflater()
{
    if (m_stream->ready)
        inflateEnd(&m_stream->z);
}

bool GzipInflater::inflate(QByteArrayView input, const Sink &sink)
{
    if (m_corrupt)
        return false;
    z_stream &z = m_stream->z;
    const auto *next = reinterpret_cast<const Bytef *>(input.data());
    qsizetype left = input.size();
    while (left > 0) {
        // zlib counts in uInt; feed huge inputs in slices.
        const uInt slice = uInt(std::min<qsizetype>(left, 1 << 30));
        z.next_in = const_cast<Bytef *>(next);
        z.avail_in = slice;
        while (z.avail_in > 0) {
            if (m_memberEnded) {
                // Another member follows the one that ended.
                inflateReset(&z);
                m_memberEnded = false;
            }
            z.next_out = reinterpret_cast<Bytef *>(m_out.data());
            z.avail_out = uInt(m_out.size());
            const int rc = ::inflate(&z, Z_NO_FLUSH);
            const size_t produced = m_out.size() - z.avail_out;
            // Z_BUF_ERROR only means no progress was possible with these buffers, so it is not
            // treated as corrupt data.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
                m_corrupt = true;
                return false;
            }
            // A sink refusal stops without setting m_corrupt, so corrupt() tells the two kinds of
            // failure apart.
            if (produced > 0 && !sink(QByteArrayView(m_out.data(), qsizetype(produced))))
                return false;
            if (rc == Z_STREAM_END)
                m_memberEnded = true;
            else if (rc == Z_BUF_ERROR && produced == 0)
                break; // needs more input than this slice holds
        }
        next += slice - z.avail_in;
        left -= slice - z.avail_in;
        if (z.avail_in > 0) // inflate made no progress
            break;
    }
    return true;
}

} // namespace orvane
