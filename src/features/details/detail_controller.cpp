/*
 * Implements what the detail pages share. setItem parses the row through the subclass's readItem
 * and announces it. start() runs the subclass's load() once and subscribes to the app state's
 * changed signal. The favourite flag is recomputed from the state whenever that signal fires. The
 * state is the one given to setState while it lives, else AppStateForeign::instance, and each use
 * here checks it for null. Subclasses end the loading phase through finishLoading, which raises
 * both the detail and the loading notifications.
 */
#include "detail_controller.h"

#include "app_state_qml.h"
#include "detached_task.h"

namespace orvane {

DetailController::DetailController(CatalogKind kind, QObject *parent) : QObject(parent), m_kind(kind) {}

AppState *DetailController::state() const
{
    // QPointer becomes null once a state given by setState is destroyed, so the fallback instance
    // is used from then on.
    return m_state ? m_state.data() : AppStateForeign::instance;
}

void DetailController::setItem(const QVariantMap &item)
{
    // An equal map changes nothing: no reparse, no signals and no favourite refresh.
    if (item == m_item)
        return;
    m_item = item;
    readItem(item);
    emit itemChanged();
    emit detailChanged();
    // The new row's id may differ from the previous one's, so the flag is recomputed for it.
    refreshFavorite();
}

QString DetailController::title() const
{
    return clamp(itemName(), kTitleLimit);
}

QString DetailController::favoriteLabelKey() const
{
    return m_favorite ? QStringLiteral("remove_from_favorites") : QStringLiteral("add_to_favorites");
}

void DetailController::start()
{
    if (m_started)
        return;
    m_started = true;
    // Connecting before the first refresh lets favourites stored later still update the flag; the
    // load task is detached, so start returns before the fetch ends.
    if (AppState *s = state())
        connect(s, &AppState::changed, this, &DetailController::refreshFavorite);
    refreshFavorite();
    detach(load());
}

void DetailController::toggleFavorite()
{
    AppState *s = state();
    if (!s)
        return;
    // The flag follows once the state has stored the change and notified.
    detach(s->toggleFavorite(itemId(), m_kind, posterUrl(), favoriteStreamUrl(), itemName()));
}

std::optional<MediaSource> DetailController::source() const
{
    const AppState *s = state();
    const QString sourceId = m_item.value(QStringLiteral("source_id")).toString();
    // Without a state or a source_id there is nothing to look up; an id matching none of the
    // stored sources also gives nullopt.
    if (!s || sourceId.isEmpty())
        return std::nullopt;
    for (const MediaSource &candidate : s->sources())
        if (candidate.id == sourceId)
            return candidate;
    return std::nullopt;
}

QString DetailController::clamp(const QString &text, int limit)
{
    return shortenForDisplay(text, limit);
}

std::optional<QString> DetailController::ratingPill(const OptText &rating)
{
    if (!rating)
        return std::nullopt;
    return QStringLiteral("\u2605 ") + clamp(*rating, kLineLimit);
}

void DetailController::finishLoading()
{
    // m_loading starts true and is set false only here, so both signals fire together once the
    // subclass's detail is in.
    m_loading = false;
    emit detailChanged();
    emit loadingChanged();
}

void DetailController::refreshFavorite()
{
    const AppState *s = state();
    const bool favorite = s && s->isFavorite(m_kind, itemId());
    // Emits only on a real change, since this runs on every state change.
    if (favorite == m_favorite)
        return;
    m_favorite = favorite;
    emit favoriteChanged();
}

} // namespace orvane
