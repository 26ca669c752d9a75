#include "poster_network.h"

#include "app_paths.h"
#include "http_client.h"

#include <QDateTime>
#include <QDir>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QNetworkDiskCache>
#include <QNetworkRequest>
#include <QQmlEngine>
#include <QQmlNetworkAccessManagerFactory>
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

// Picture requests carry the application's User-Agent, and a cached picture that has not expired is used
// without asking the server again: an address names one picture.
class PosterNetworkManager : public QNetworkAccessManager
{
  public:
    using QNetworkAccessManager::QNetworkAccessManager;

  protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original,
                                 QIODevice *outgoingData) override
    {
        QNetworkRequest request(original);
        if (!request.hasRawHeader("User-Agent"))
            request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(kDataUserAgent));
        if (op == GetOperation)
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    }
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
        auto *manager = new PosterNetworkManager(parent);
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
};

} // namespace

void installPosterNetwork(QQmlEngine *engine, PosterNetworkOptions options)
{
    if (options.cacheDir.isEmpty())
        options.cacheDir = appCacheDir() + QStringLiteral("/posters");
    // Kept for the process: the image thread may still ask for a manager while the engine is torn down.
    static QList<PosterNetworkFactory *> factories;
    auto *factory = new PosterNetworkFactory(std::move(options), engine->thread());
    factories.append(factory);
    engine->setNetworkAccessManagerFactory(factory);
}

} // namespace orvane
