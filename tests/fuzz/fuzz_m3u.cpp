#include "m3u_parser_service.h"

#include <cstdlib>

using orvane::M3uParserService;

// Parses the bytes as a playlist; the byte-level parse must agree with the parse of the decoded text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString id = QStringLiteral("fuzz");
    const auto fromBytes = M3uParserService::_parseM3uBytes(id, bytes);
    const auto fromText = M3uParserService::_parseM3uContent(id, QString::fromUtf8(bytes));
    if (fromBytes.channels != fromText.channels || fromBytes.movies != fromText.movies ||
        fromBytes.series != fromText.series || fromBytes.episodes != fromText.episodes ||
        fromBytes.categories != fromText.categories)
        std::abort();
    return 0;
}
