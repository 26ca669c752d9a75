#include "app_error.h"
#include "xtream_api_service.h"

#include <cstddef>
#include <cstdint>

// Arbitrary bytes as every list answer, a movie detail and a series detail: never a crash or a hang.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    using orvane::XtreamApiService;
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    XtreamApiService::ListAnswers answers;
    answers.fill(body);
    XtreamApiService::_buildBundle(QStringLiteral("s"), QStringLiteral("http://h"), answers);
    XtreamApiService::_readVodDetail(body);
    try {
        XtreamApiService::_readSeriesDetail(QStringLiteral("http://h"), body);
    } catch (const orvane::AppError &) {
    }
    return 0;
}
