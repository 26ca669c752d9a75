#include "poster_network.h"

#include "app_paths.h"
#include "http_client.h"

#include <QDateTime>
#include <QDir>
#include <QImageReader>
#include <QLockFile>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
#include <QSet>
#include <QThread>

#include <memory>

namespace orvane {
namespace {

// Panels rarely say how long a picture stays valid, and an answer without a date is stale at once.
constexpr qint64 kUndatedLifetimeSecs = 30LL * 24 * 3600;

// A disk cache that holds its folder's lock file while it lives, and keeps only what can be a picture.
class PosterDiskCache : public QNetworkDiskCache
{
  public:
    // Null when the folder cannot be had or another cache holds it.
    static PosterDiskCache *claim(const QString &dir, qint64 maxBytes)
    {
        if (!makePrivateDir(dir))
            return nullptr;
        // Beside the folder: the cache's expiry walks everything inside it.
        auto lock = std::make_unique<QLockFile>(QDir::cleanPath(dir) + QStringLiteral(".lock"));
        // A holder that is alive keeps the lock however long it runs; a dead one loses it.
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0))
            return nullptr;
        auto *cache = new PosterDiskCache(std::move(lock));
        cache->setCacheDirectory(dir);
        cache->setMaximumCacheSize(maxBytes);
        return cache;
    }

    // Error pages and HTML answers are not kept: they would stand for the picture on every later visit.
    QIODevice *prepare(const QNetworkCacheMetaData &metaData) override
    {
        const int status = metaData.attributes().value(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200)
            return nullptr;
        for (const auto &[name, value] : metaData.rawHeaders()) {
            if (name.compare("content-type", Qt::CaseInsensitive) == 0 &&
                value.trimmed().toLower().startsWith("text/"))
                return nullptr;
        }
        QNetworkCacheMetaData kept(metaData);
        if (!kept.expirationDate().isValid())
            kept.setExpirationDate(QDateTime::currentDateTimeUtc().addSecs(kUndatedLifetimeSecs));
        return QNetworkDiskCache::prepare(kept);
    }

  private:
    explicit PosterDiskCache(std::unique_ptr<QLockFile> lock) : m_lock(std::move(lock)) {}
    std::unique_ptr<QLockFile> m_lock;
};

// Picture addresses the server refused, shared by the managers of one engine (they live on two threads).
class FailedPictures
{
  public:
    bool contains(const QUrl &url) const
    {
        const QMutexLocker lock(&m_mutex);
        return m_urls.contains(url);
    }
    void insert(const QUrl &url)
    {
        const QMutexLocker lock(&m_mutex);
        m_urls.insert(url);
    }

  private:
    mutable QMutex m_mutex;
    QSet<QUrl> m_urls;
};

// The answer to an address that failed earlier: an error, delivered from the event loop as a network
// answer would be.
class RefusedReply : public QNetworkReply
{
  public:
    RefusedReply(const QNetworkRequest &request, QObject *parent) : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(QNetworkAccessManager::GetOperation);
        open(QIODevice::ReadOnly);
        setError(ContentNotFoundError, QStringLiteral("The picture failed earlier in this session"));
        QMetaObject::invokeMethod(
            this,
            [this] {
                setFinished(true);
                emit errorOccurred(error());
                emit finished();
            },
            Qt::QueuedConnection);
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

  protected:
    qint64 readData(char *, qint64) override { return -1; }
};

constexpr char kTooLargeProperty[] = "orvanePictureTooLarge";

// Failures the server itself gave, which asking again would only repeat: an error status, a redirect loop,
// a body past the cap, a text page. A connection that failed or was given up may work next time.
bool serverRefused(const QNetworkReply *reply)
{
    if (reply->property(kTooLargeProperty).toBool())
        return true;
    switch (reply->error()) {
    case QNetworkReply::NoError:
        return reply->header(QNetworkRequest::ContentTypeHeader).toString().trimmed().startsWith(u"text/");
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return true;
    default:
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() >= 400;
    }
}

// Picture requests carry the application's User-Agent, and a cached picture that has not expired is used
// without asking the server again: an address names one picture. A body is read up to the cap and no
// further (the reply's buffer is bounded, so an endless answer costs twice the cap, not memory without end).
class PosterNetworkManager : public QNetworkAccessManager
{
  public:
    PosterNetworkManager(const PosterNetworkOptions &options, std::shared_ptr<FailedPictures> failed,
                         QObject *parent)
        : QNetworkAccessManager(parent), m_maxBytes(options.maxPictureBytes),
          m_maxRedirects(options.maxRedirects), m_failed(std::move(failed))
    {
    }

  protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original,
                                 QIODevice *outgoingData) override
    {
        if (op != GetOperation)
            return QNetworkAccessManager::createRequest(op, original, outgoingData);
        const QUrl url = original.url();
        if (m_failed->contains(url))
            return new RefusedReply(original, this);
        QNetworkRequest request(original);
        if (!request.hasRawHeader("User-Agent"))
            request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kDataUserAgent));
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        request.setMaximumRedirectsAllowed(m_maxRedirects);
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
        // Room well past the cap: Qt stops reading somewhat short of a full buffer, and a buffer that never
        // passes the cap would leave an endless body stalled until the time-out instead of refused.
        reply->setReadBufferSize(2 * m_maxBytes);
        const qint64 cap = m_maxBytes;
        const auto refuseLarge = [reply, cap] {
            bool known = false;
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
            if (reply->bytesAvailable() <= cap && (!known || announced <= cap))
                return;
            if (reply->property(kTooLargeProperty).toBool())
                return;
            reply->setProperty(kTooLargeProperty, true);
            // Queued: the picture reader must not see the reply finish inside one of its signals.
            QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
        };
        connect(reply, &QNetworkReply::metaDataChanged, reply, refuseLarge);
        connect(reply, &QNetworkReply::readyRead, reply, refuseLarge);
        connect(reply, &QNetworkReply::finished, reply, [reply, url, failed = m_failed] {
            if (serverRefused(reply))
                failed->insert(url);
        });
        return reply;
    }

  private:
    const qint64 m_maxBytes;
    const int m_maxRedirects;
    const std::shared_ptr<FailedPictures> m_failed;
};

class PosterNetworkFactory : public QQmlNetworkAccessManagerFactory
{
  public:
    PosterNetworkFactory(PosterNetworkOptions options, QThread *engineThread)
        : m_options(std::move(options)), m_engineThread(engineThread)
    {
    }

    // Called on the thread that will use the manager.
    QNetworkAccessManager *create(QObject *parent) override
    {
        auto *manager = new PosterNetworkManager(m_options, m_failed, parent);
        manager->setTransferTimeout(int(m_options.transferTimeout.count()));
        if (QThread::currentThread() != m_engineThread) {
            if (auto *cache = PosterDiskCache::claim(m_options.cacheDir, m_options.cacheBytes))
                manager->setCache(cache); // owned by the manager, so it dies on this thread
        }
        return manager;
    }

  private:
    const PosterNetworkOptions m_options;
    QThread *const m_engineThread;
    const std::shared_ptr<FailedPictures> m_failed = std::make_shared<FailedPictures>();
};

} // namespace

void installPosterNetwork(QQmlEngine *engine, PosterNetworkOptions options)
{
    if (options.cacheDir.isEmpty())
        options.cacheDir = appCacheDir() + QStringLiteral("/posters");
    // A small file can announce enormous dimensions: refused before its pixels are allocated.
    QImageReader::setAllocationLimit(kMaxDecodedPictureMiB);
    // Kept for the process: the image thread may still ask for a manager while the engine is torn down.
    static QList<PosterNetworkFactory *> factories;
    auto *factory = new PosterNetworkFactory(std::move(options), engine->thread());
    factories.append(factory);
    engine->setNetworkAccessManagerFactory(factory);
}

} // namespace orvane
