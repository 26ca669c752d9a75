#pragma once

#include "playback_request.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>

#include <optional>

namespace orvane {

class AppState;

// The single entry into playback: decides the start position, hands the source's credentials to the
// player page, opens it through the Navigator and completes once the page has been closed.
class PlaybackLauncher
{
  public:
    // `context` is the calling screen (or its controller): if it is destroyed while the history lookup
    // runs, no player opens. `state` defaults to the application's. A failed history lookup fails the task.
    static QCoro::Task<void> open(QObject *context, PlaybackRequest request, AppState *state = nullptr);
    // The start position rule alone (no page): the resume position, or 0.
    static QCoro::Task<qint64> startPosition(AppState &state, const PlaybackRequest &request);
    static StreamCredentials credentialsFor(const AppState &state, const QString &sourceId);
    // A request from a playlist the user picked from disk may open the local files it names.
    static void allowPickedPlaylistFiles(const AppState &state, PlaybackRequest &request);

    // "--play=ADDRESS" for manual checks: a network stream address (see MpvEngine::isAllowedStreamUrl),
    // or a local file that exists. Nothing when the argument is absent; `error` is set when it is refused.
    static std::optional<PlaybackRequest> requestFromArguments(const QStringList &arguments, QString *error);

    static constexpr qint64 kResumeThresholdMs = 5000;
    static constexpr auto kPage = "Player/PlayerScreen";
};

} // namespace orvane
