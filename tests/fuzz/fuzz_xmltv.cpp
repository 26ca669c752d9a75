/*
 * Fuzzes the XMLTV parser for independence from how its input is split. The first byte picks a
 * chunk size from 1 to 64; the rest is parsed once in a single feed and once in chunks. Both runs
 * must agree on success and on the programmes, and each programme must end after it starts, have a
 * title and an already normalised channel id.
 */
#include "xmltv_parser.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace orvane;

namespace {

// A fixed "now" inside the seeds' programmes.
constexpr qint64 kNow = 1'710'072'000'000; // 2024-03-10 12:00 UTC

bool parse(const uint8_t *data, size_t size, size_t chunk, QList<EpgProgram> &out)
{
    XmltvParser parser(QStringLiteral("fuzz"), kNow);
    parser.setMaxXmlBytes(8 << 20);
    const auto *bytes = reinterpret_cast<const char *>(data);
    for (size_t at = 0; at < size; at += chunk) {
        if (!parser.feed(QByteArrayView(bytes + at, qsizetype(std::min(chunk, size - at)))))
            return false;
    }
    if (!parser.finish())
        return false;
    out = parser.takePrograms();
    return true;
}

} // namespace

// The whole input and the same input in small chunks must give the same answer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    // Example: a first byte of 130 gives 1 + 130 % 64 = 3, so three-byte pieces.
    const size_t chunk = 1 + data[0] % 64;
    QList<EpgProgram> whole;
    QList<EpgProgram> chunked;
    // A chunk of size is larger than the size - 1 bytes left, so this run feeds everything at
    // once.
    const bool wholeOk = parse(data + 1, size - 1, size, whole);
    const bool chunkedOk = parse(data + 1, size - 1, chunk, chunked);
    if (wholeOk != chunkedOk || whole != chunked)
        std::abort();
    for (const EpgProgram &p : whole) {
        if (p.startMs >= p.stopMs || p.title.isEmpty() || p.channelId != EpgProgram::normalizeId(p.channelId))
            std::abort();
    }
    return 0;
}
