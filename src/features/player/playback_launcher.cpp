#include "playback_launcher.h"

#include "app_database.h"
#include "app_state.h"
#include "app_state_qml.h"
#include "mpv_engine.h"
#include "navigator.h"

#include <QFileInfo>
#include <QUrl>

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QScopeGuard>

namespace orvane {

StreamCredentials PlaybackLauncher::credentialsFor(const AppState &state, const QString &sourceId)
{
    for (const MediaSource &source : state.playlists())
        if (source.id == sourceId)
            return {source.username.value_or(QString()), source.password.value_or(QString())};
    return {};
}

void PlaybackLauncher::allowPickedPlaylistFiles(const AppState &state, PlaybackRequest &request)
{
    for (const MediaSource &source : state.playlists()) {
        if (source.id != request.sourceId || source.type != SourceType::m3uFile)
            continue;
        const QString path = source.filePath.value_or(QString());
        if (path.isEmpty())
            return;
        request.userPickedFile = true;
        request.localPlaylistDir = QFileInfo(path).absolutePath();
        return;
    }
}

std::optional<PlaybackRequest> PlaybackLauncher::requestFromArguments(const QStringList &arguments,
                                                                      QString *error)
{
    static const QString prefix = QStringLiteral("--play=");
    QString address;
    for (const QString &a : arguments)
        if (a.startsWith(prefix))
            address = a.mid(prefix.size()).trimmed();
    if (address.isEmpty())
        return std::nullopt;
    PlaybackRequest r;
    r.itemId = QStringLiteral("play-argument");
    const QFileInfo file(address);
    if (!address.contains(QLatin1String("://")) && file.isFile()) {
        // A file named on the command line is one the user picked.
        r.streamUrl = file.absoluteFilePath();
        r.userPickedFile = true;
        r.kind = CatalogKind::movie;
        r.title = file.fileName();
    } else {
        r.streamUrl = address;
        const QUrl url(address);
        const QString name = url.fileName();
        r.title = name.isEmpty() ? url.host() : name;
        // On-demand containers seek; anything else is treated as a live channel with its fallbacks.
        static const QStringList onDemand = {QStringLiteral("mp4"), QStringLiteral("mkv"),
                                             QStringLiteral("avi"), QStringLiteral("mov"),
                                             QStringLiteral("webm")};
        r.kind =
            onDemand.contains(QFileInfo(name).suffix().toLower()) ? CatalogKind::movie : CatalogKind::live;
    }
    if (!media::MpvEngine::isAllowedStreamUrl(r.streamUrl, r.userPickedFile)) {
        if (error)
            *error = QStringLiteral(
                "--play accepts a network stream address (http, https, rtmp, rtsp, udp, rtp, srt, mms, ...) "
                "or an existing local file");
        return std::nullopt;
    }
    return r;
}

QCoro::Task<qint64> PlaybackLauncher::startPosition(AppState &state, const PlaybackRequest &request)
{
    // Live streams never resume, whatever the preference.
    if (request.isLive() || !state.autoResume())
        co_return 0;
    const QString itemId = request.itemId;
    const QString sourceId = request.sourceId;
    const auto row = co_await state.database().getWatchHistoryItem(itemId, request.kind, sourceId);
    co_return row && row->positionMs > kResumeThresholdMs ? row->positionMs : 0;
}

QCoro::Task<void> PlaybackLauncher::open(QObject *context, PlaybackRequest request, AppState *state)
{
    QPointer<QObject> caller(context);
    if (!state)
        state = AppStateForeign::instance;
    if (!state || !caller)
        co_return;
    // A second press while the history is read (Enter twice on Play) would stack a second player.
    static bool starting = false;
    if (starting)
        co_return;
    starting = true;
    auto started = qScopeGuard([] { starting = false; });
    const qint64 resume = co_await startPosition(*state, request);
    started.dismiss();
    starting = false;
    // The calling screen closed while the history was read: open nothing.
    if (!caller)
        co_return;
    // Credentials are applied by the player to each address just before it opens it; the request keeps
    // the stored form, which is what the history stores.
    StreamCredentials credentials = credentialsFor(*state, request.sourceId);
    allowPickedPlaylistFiles(*state, request);
    auto *session = new PlaybackSession(std::move(request), resume, std::move(credentials));
    auto cleanup = qScopeGuard([session] { session->deleteLater(); });
    QVariantMap properties;
    properties.insert(QStringLiteral("session"), QVariant::fromValue<QObject *>(session));
    const QString page = QString::fromLatin1(kPage);
    co_await Navigator::instance()->push(page, properties);
}

} // namespace orvane
