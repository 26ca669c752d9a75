/*
 * Times ParentalService::verifyPinHash against a direct OpenSSL PBKDF2-HMAC-SHA256 call with the
 * same PIN bytes, salt bytes and iteration count, then reports both medians and their ratio. The
 * two workloads alternate for kRounds rounds after one untimed call of each. Every verification
 * result is ANDed into one flag, so a failed check skips the report instead of publishing a
 * timing.
 */
#include "bench_report.h"
#include "parental_service.h"

#include <openssl/evp.h>

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

using namespace orvane;

namespace {

constexpr int kRounds = 21;

// Sorts a copy of the vector. With kRounds at 21 the median is index 10, the exact middle.
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

template <typename F> double timeMs(F &&work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main()
{
    const QString salt = ParentalService::generateSalt();
    const QString pin = QStringLiteral("2580");
    const QString stored = ParentalService::hashPin(pin, salt);

    const QByteArray password = pin.toUtf8();
    const QByteArray saltBytes = salt.toUtf8();
    unsigned char key[32];
    bool allValid = true;
    // Once any verification fails, &= keeps allValid false.
    const auto verify = [&] { allValid &= ParentalService::verifyPinHash(pin, salt, stored); };
    const auto baseline = [&] {
        PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char *>(saltBytes.constData()),
                          int(saltBytes.size()), ParentalService::kIterations, EVP_sha256(), sizeof key, key);
    };

    // Alternating rounds so that clock changes of the machine hit both sides alike.
    verify();
    baseline();
    // The two calls above are untimed warm-ups, and the loop times one of each per round.
    std::vector<double> verifyTimes, baselineTimes;
    for (int i = 0; i < kRounds; ++i) {
        verifyTimes.push_back(timeMs(verify));
        baselineTimes.push_back(timeMs(baseline));
    }
    const double verifyMs = median(verifyTimes);
    const double opensslMs = median(baselineTimes);

    if (!allValid) {
        bench::skip("parental_verify_pin_ms", "verification failed");
        return 1;
    }
    // pass starts from the absolute 60 ms bound. The baseline report uses a bound of >= 0 and is
    // not folded into pass.
    bool pass = bench::report("parental_verify_pin_ms", verifyMs, "ms", "<=", 60);
    bench::report("parental_openssl_pbkdf2_baseline_ms", opensslMs, "ms", ">=", 0);
    // Our check may cost at most the baseline plus a small margin for the text handling around it.
    pass &= bench::report("parental_verify_vs_openssl_ratio", verifyMs / opensslMs, "x", "<=", 1.05);
    // Exits non-zero if either the absolute bound or the ratio bound failed.
    return pass ? 0 : 1;
}
