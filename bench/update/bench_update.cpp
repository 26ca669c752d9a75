// The updater's work before the hand-over (download over https, digest, entry checks, unpacking, content
// check) on a 100 MB package against curl + sha256sum + unzip of the same package, in the same run.
#include "bench_report.h"
#include "test_panel.h"
#include "wait_for.h"
#include "windows_updater_service.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvane;

namespace {

// Both pipelines are timed this many times and each is judged by its median, so with 5 runs the
// third-fastest run of each counts.
constexpr int kRuns = 5;

// Creates the parent folders first, so callers can name files deep in folders that do not exist
// yet; returns false if the file cannot be opened or fewer bytes were written than given.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Fills whole 32-bit words from the generator, and every caller here passes a multiple of 4 MiB;
// random content barely compresses, so zip stores these files at about their full size.
QByteArray randomBytes(qsizetype size, QRandomGenerator &generator)
{
    QByteArray bytes(size, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

// Text-like small files (translations, QML, metadata) that compress as such files do.
QByteArray textBytes(qsizetype size, QRandomGenerator &generator)
{
    // Random words from this list, with a newline after about one word in eight; the text is cut
    // to exactly `size` bytes, so the last word may be split.
    static const QByteArrayList words{"import",  "QtQuick",   "property",  "width", "height",
                                      "anchors", "fill",      "parent",    "text",  "color",
                                      "Item",    "Rectangle", "onClicked", "model"};
    QByteArray text;
    while (text.size() < size)
        text += words[int(generator.bounded(int(words.size())))] + (generator.bounded(8) == 0 ? "\n" : " ");
    return text.left(size);
}

// About 100 MB: a few large incompressible files (libraries, media) and many small ones.
bool makeInstallation(const QString &root)
{
    // A fixed seed gives the same package bytes on every invocation. The random part is 2 + 30 + 4
    // × 14 = 88 MiB, and 2000 text files of 2000 to 9999 bytes add about 12 MB before compression.
    QRandomGenerator generator(11);
    bool ok = writeFile(root + u"/orvane_player"_qs, randomBytes(2 << 20, generator)) &&
              writeFile(root + u"/data/app.so"_qs, randomBytes(30 << 20, generator));
    for (int i = 0; ok && i < 4; ++i)
        ok = writeFile(root + u"/lib/libpart%1.so"_qs.arg(i), randomBytes(14 << 20, generator));
    for (int i = 0; ok && i < 2000; ++i) {
        // File i goes into folder group(i % 40), so each of the 40 folders holds 50 files.
        const QString name = u"/data/assets/group%1/file%2.qml"_qs.arg(i % 40).arg(i);
        ok = writeFile(root + name, textBytes(2000 + qsizetype(generator.bounded(8000)), generator));
    }
    return ok;
}

// An empty folder leaves the child in the current working folder. A run counts as failed if it
// takes longer than ten minutes or exits with a non-zero code; its standard error is then printed.
bool run(const QString &program, const QStringList &arguments, const QString &folder = {})
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::printf("INFO %s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// Takes the element at size / 2 after sorting, which is the upper middle one for an even count;
// `values` must not be empty.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Every tool is needed, either to build the package (openssl, zip) or for the comparison
    // pipeline (curl, sha256sum, unzip), so a missing tool gives a skip with exit code 0 rather
    // than a failure.
    for (const char *tool : {"curl", "sha256sum", "unzip", "zip", "openssl"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            bench::skip("update_pipeline_ratio", std::string(tool) + " is not installed");
            return 0;
        }
    }
    QTemporaryDir temp;
    const QString base = temp.path();
    const QString cert = base + u"/cert.pem"_qs;
    const QString key = base + u"/key.pem"_qs;
    const QString package = base + u"/package.zip"_qs;
    if (!run(u"openssl"_qs, {u"req"_qs, u"-x509"_qs, u"-newkey"_qs, u"rsa:2048"_qs, u"-nodes"_qs,
                             u"-keyout"_qs, key, u"-out"_qs, cert, u"-days"_qs, u"1"_qs, u"-subj"_qs,
                             u"/CN=127.0.0.1"_qs, u"-addext"_qs, u"subjectAltName=IP:127.0.0.1"_qs}) ||
        !makeInstallation(base + u"/newer"_qs)) {
        bench::skip("update_pipeline_ratio", "could not make the package");
        return 0;
    }
    // zip runs inside "newer" with only the top-level names, so the archive's paths are relative
    // to the installation root.
    const QStringList entries = QDir(base + u"/newer"_qs).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    if (!run(u"zip"_qs, QStringList{u"-qr"_qs, package} + entries, base + u"/newer"_qs)) {
        bench::skip("update_pipeline_ratio", "zip failed");
        return 0;
    }
    QFile packageFile(package);
    packageFile.open(QIODevice::ReadOnly);
    const QByteArray zip = packageFile.readAll();
    std::printf("INFO package %.1f MB, %d top-level entries\n", double(zip.size()) / 1e6,
                int(entries.size()));

    // The panel is served over TLS, and the download URL uses the TLS base URL.
    testing::TestPanel panel;
    if (!panel.start() || !panel.startTls(cert, key)) {
        bench::skip("update_pipeline_ratio", "the test panel did not start");
        return 0;
    }
    panel.setBody(u"/package.zip"_qs, zip, "application/zip");
    const QString url = panel.tlsBaseUrl().toString() + u"/package.zip"_qs;

    QDir().mkpath(base + u"/installed"_qs);
    writeFile(base + u"/installed/orvane_player"_qs, "old");
    QDir().mkpath(base + u"/work"_qs);
    // The updater is pointed at a placeholder installed executable and at a private work folder,
    // and it trusts the self-signed certificate through extra CA certificates.
    UpdaterEnvironment &env = WindowsUpdaterService::environment();
    env.executablePath = base + u"/installed/orvane_player"_qs;
    env.tempFolder = base + u"/work"_qs;
    env.extraCaCertificates = QSslCertificate::fromPath(cert);
    AppUpdateInfo update;
    update.latestVersion = u"9.0.0"_qs;
    update.packageUrl = url;
    // The expected digest is the real SHA-256 of the served bytes, so the updater's digest check
    // passes.
    update.sha256 = QString::fromLatin1(QCryptographicHash::hash(zip, QCryptographicHash::Sha256).toHex());

    std::vector<double> ours;
    std::vector<double> peers;
    const QString peerOut = base + u"/peer"_qs;
    // `sh -c` takes "peer" as $0; the certificate, the output folder and the URL become $1 to $3.
    // The && chain stops at the first failing step, and the output of sha256sum is thrown away
    // because only its work is timed.
    const QString peerScript =
        u"curl -s --fail --cacert \"$1\" -o \"$2/package.zip\" \"$3\" && "
        "sha256sum \"$2/package.zip\" >/dev/null && unzip -q \"$2/package.zip\" -d \"$2/x\""_qs;
    // Within each run the updater is timed first and then the peer pipeline, so a slow spell of
    // the machine touches both.
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        const std::optional<PreparedUpdate> prepared =
            waitForTask(WindowsUpdaterService::preparePackage(update, [](double) {}));
        ours.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!prepared) {
            std::printf("INFO the updater failed on run %d\n", i + 1);
            return 1;
        }
        // Leftovers are removed outside the timed span, so every run starts from the same empty
        // folders.
        QDir(prepared->workFolder).removeRecursively();

        QDir(peerOut).removeRecursively();
        QDir().mkpath(peerOut);
        clock.restart();
        const bool peerOk = run(u"sh"_qs, {u"-c"_qs, peerScript, u"peer"_qs, cert, peerOut, url});
        peers.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (!peerOk)
            return 1;
    }
    const double oursMs = median(ours);
    const double peersMs = median(peers);
    std::printf("INFO updater download + digest + checks + unpacking: median %.0f ms of %d\n", oursMs, kRuns);
    std::printf("INFO curl + sha256sum + unzip: median %.0f ms of %d\n", peersMs, kRuns);
    // The updater may take at most twice the peer pipeline's median: for example, 1800 ms against
    // 1200 ms gives 1.5x.
    bench::report("update_pipeline_ratio", oursMs / peersMs, "x", "<=", 2);
    return 0;
}
