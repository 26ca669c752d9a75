/*
 * Implements the live channel list model and the live TV page controller. The model holds the
 * paged channels, one normalised guide id per row, and now/next answers keyed by guide id, which
 * its now and next roles read. The controller fills the model through the category browser's
 * fetchPage and its store callback, then asks the database for now/next only for guide ids near
 * the rows the view reports. A set of asked ids prevents asking twice, and an epoch discards
 * answers that belong to an earlier source or refresh. A timer and guide revisions refresh
 * now/next data, and the refresh is deferred while the page is hidden.
 */
#include "live_tv_controller.h"

#include "app_database.h"
#include "detached_task.h"
#include "navigator.h"
#include "playback_launcher.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QPointer>
#include <QSet>

#include <algorithm>

namespace orvane {

namespace {

QString shown(const QString &text)
{
    return shortenForDisplay(text, LiveChannelModel::kShownChars);
}

// A missing or blank guide id yields an empty string, meaning the row has no now/next. Other ids
// are normalised the same way as the keys of the now/next map.
QString guideIdOf(const ChannelItem &channel)
{
    const QString id = channel.epgChannelId.value_or(QString()).trimmed();
    return id.isEmpty() ? QString() : EpgProgram::normalizeId(id);
}

// Only these roles change when now/next answers arrive, so the other roles are left alone.
const QList<int> kNowNextRoles{LiveChannelModel::HasNowRole,      LiveChannelModel::NowTitleRole,
                               LiveChannelModel::NowProgressRole, LiveChannelModel::HasNextRole,
                               LiveChannelModel::NextTitleRole,   LiveChannelModel::NextStartRole};

} // namespace

// Guide ids are rebuilt alongside the channels. The now/next map is kept because it is keyed by
// id, so returning channels show known answers at once.
void LiveChannelModel::replace(QList<ChannelItem> channels)
{
    beginResetModel();
    m_channels = std::move(channels);
    m_guideIds.clear();
    for (const ChannelItem &c : std::as_const(m_channels))
        m_guideIds.append(guideIdOf(c));
    endResetModel();
}

void LiveChannelModel::append(QList<ChannelItem> channels)
{
    // An empty batch must return here, since beginInsertRows would otherwise get a last row below
    // the first.
    if (channels.isEmpty())
        return;
    const int first = int(m_channels.size());
    beginInsertRows({}, first, first + int(channels.size()) - 1);
    for (const ChannelItem &c : std::as_const(channels))
        m_guideIds.append(guideIdOf(c));
    m_channels.append(std::move(channels));
    endInsertRows();
}

// Each asked id is stored when found and removed when missing, so an id without an answer drops
// any stale entry. The change signal is clamped to existing rows: for rows −5 to 1000 over 300
// channels, it covers rows 0–299.
void LiveChannelModel::mergeNowNext(const QStringList &asked, const QHash<QString, NowNext> &found,
                                    int fromRow, int toRow)
{
    for (const QString &id : asked) {
        const auto it = found.constFind(id);
        if (it == found.constEnd())
            m_nowNext.remove(id);
        else
            m_nowNext.insert(id, it.value());
    }
    fromRow = std::max(fromRow, 0);
    toRow = std::min(toRow, int(m_channels.size()));
    if (fromRow < toRow)
        emit dataChanged(index(fromRow), index(toRow - 1), kNowNextRoles);
}

void LiveChannelModel::clearNowNext()
{
    if (m_nowNext.isEmpty())
        return;
    m_nowNext.clear();
    if (!m_channels.isEmpty())
        emit dataChanged(index(0), index(int(m_channels.size()) - 1), kNowNextRoles);
}

const NowNext *LiveChannelModel::nowNextAt(int row) const
{
    // Rows without a guide id never show now/next. The returned pointer points into the map and
    // lasts only until the map changes.
    if (row < 0 || row >= m_guideIds.size() || m_guideIds.at(row).isEmpty())
        return nullptr;
    const auto it = m_nowNext.constFind(m_guideIds.at(row));
    return it == m_nowNext.constEnd() ? nullptr : &it.value();
}

int LiveChannelModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_channels.size());
}

QVariant LiveChannelModel::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row < 0 || row >= m_channels.size())
        return {};
    const ChannelItem &c = m_channels.at(row);
    const NowNext *nn = nowNextAt(row);
    const bool hasNow = nn && nn->now;
    switch (role) {
    case NameRole:
        return shown(c.name);
    case LogoUrlRole:
        return c.logoUrl.value_or(QString());
    case NumberRole:
        return c.channelNumber;
    case StreamIdRole:
        return c.streamId;
    case IsFavoriteRole:
        return m_isFavorite ? m_isFavorite(c.streamId) : false;
    case HasNowRole:
        return hasNow;
    case NowTitleRole:
        return hasNow ? shown(nn->now->title) : QString();
    case NowProgressRole:
        // Progress uses the controller's clock when set, so a test clock also drives the bar.
        return hasNow ? nn->now->progressAt(m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch()) : 0.0;
    case HasNextRole:
        return nn && nn->next.has_value();
    case NextTitleRole:
        return nn && nn->next ? shown(nn->next->title) : QString();
    case NextStartRole:
        return nn && nn->next ? formatClock(nn->next->startMs) : QString();
    default:
        return {};
    }
}

QHash<int, QByteArray> LiveChannelModel::roleNames() const
{
    return {
        {NameRole, "name"},           {LogoUrlRole, "logoUrl"},         {NumberRole, "number"},
        {StreamIdRole, "streamId"},   {IsFavoriteRole, "isFavorite"},   {HasNowRole, "hasNow"},
        {NowTitleRole, "nowTitle"},   {NowProgressRole, "nowProgress"}, {HasNextRole, "hasNext"},
        {NextTitleRole, "nextTitle"}, {NextStartRole, "nextStart"},
    };
}

LiveTvController::LiveTvController(QObject *parent)
    : CategoryBrowser(CatalogKind::live, AppDatabase::kLivePageSize, parent)
{
    // The model reads the time and the favourite flag through the controller, so they follow its
    // clock and the state it has now.
    m_model.setClock([this] { return nowMs(); });
    m_model.setFavoriteCheck([this](const QString &streamId) {
        AppState *appState = state();
        return appState && appState->isFavorite(CatalogKind::live, streamId);
    });
    // The timer runs from construction onward. Each tick refreshes now/next, or marks it stale
    // while the page is hidden.
    m_nowNextTimer.setInterval(kNowNextIntervalMs);
    connect(&m_nowNextTimer, &QTimer::timeout, this, &LiveTvController::refreshOrDefer);
    m_nowNextTimer.start();
}

LiveTvController::~LiveTvController() = default;

qint64 LiveTvController::nowMs() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

// Awaits the database page, then returns its length and a store callback that appends the rows for
// further pages or replaces the list for a first page.
QCoro::Task<CategoryBrowser::Page> LiveTvController::fetchPage(ListFilter filter, int offset, int limit)
{
    // The model is touched only by `store`, which the base calls while the controller is alive.
    LiveChannelModel *model = &m_model;
    auto future = state()->database().getLiveChannels(filter.sourceId, filter.categoryId(), filter.excluded,
                                                      filter.favoritesOnly(), offset, limit);
    QList<ChannelItem> rows = co_await future;
    const int length = int(rows.size());
    co_return Page{length, [model, rows = std::move(rows)](bool append) mutable {
                       if (append)
                           model->append(std::move(rows));
                       else
                           model->replace(std::move(rows));
                   }};
}

void LiveTvController::clearItems()
{
    // Clearing the list also starts a new now/next epoch and drops the asked ids.
    m_model.replace({});
    onSourceChanged();
}

void LiveTvController::onSourceChanged()
{
    // Another playlist's guide: answers still in flight are for it.
    ++m_nowNextEpoch;
    m_askedIds.clear();
    m_model.clearNowNext();
}

// Ranges below zero or past the last row are clamped by askNowNext.
void LiveTvController::afterPage(int offset, int length, int keptRow)
{
    // A first page (perhaps many pages back to a kept row) asks only near that row; the view asks for the
    // rest as it comes near the screen. A further page asks for its own rows.
    if (offset == 0)
        detach(askNowNext(keptRow - kNowNextMargin, keptRow + 1 + kNowNextMargin));
    else
        detach(askNowNext(offset, offset + length));
}

void LiveTvController::onEpgRevision()
{
    refreshOrDefer();
}

void LiveTvController::onShownChanged()
{
    // Only a refresh deferred while hidden runs on becoming shown.
    if (isShown() && m_nowNextStale)
        detach(loadNowNext());
}

void LiveTvController::refreshOrDefer()
{
    if (!isShown()) {
        m_nowNextStale = true;
        return;
    }
    detach(loadNowNext());
}

// For visible rows 100–110, rows from 100 minus half the margin to 111 plus half the margin are
// checked. The first id not yet asked triggers a single request for 100 minus the full margin to
// 111 plus the full margin, and the loop returns.
void LiveTvController::setViewport(int firstRow, int lastRow)
{
    m_viewFirst = std::max(firstRow, 0);
    m_viewLast = std::max(lastRow, m_viewFirst);
    // Asked in batches: once a row within half the margin is missing, the whole margin is asked.
    const int from = std::max(m_viewFirst - kNowNextMargin / 2, 0);
    const int to = std::min(m_viewLast + 1 + kNowNextMargin / 2, m_model.rowCount());
    for (int row = from; row < to; ++row) {
        const QString id = m_model.guideIdAt(row);
        if (!id.isEmpty() && !m_askedIds.contains(id)) {
            detach(askNowNext(m_viewFirst - kNowNextMargin, m_viewLast + 1 + kNowNextMargin));
            return;
        }
    }
}

// A new epoch and an empty asked set make every id near the viewport be asked again, and answers
// from earlier rounds are dropped on arrival.
QCoro::Task<void> LiveTvController::loadNowNext()
{
    m_nowNextStale = false;
    ++m_nowNextEpoch;
    m_askedIds.clear();
    co_await askNowNext(m_viewFirst - kNowNextMargin, m_viewLast + 1 + kNowNextMargin);
}

// Ids are marked as asked before the await, so overlapping calls over the same rows do not ask
// twice. Rows without a guide id or already asked are skipped.
QCoro::Task<void> LiveTvController::askNowNext(int fromRow, int toRow)
{
    const std::optional<QString> sourceId = activeSourceId();
    fromRow = std::max(fromRow, 0);
    toRow = std::min(toRow, m_model.rowCount());
    QStringList ids;
    for (int row = fromRow; row < toRow; ++row) {
        const QString id = m_model.guideIdAt(row);
        if (!id.isEmpty() && !m_askedIds.contains(id)) {
            m_askedIds.insert(id);
            ids.append(id);
        }
    }
    if (!sourceId || ids.isEmpty())
        co_return;
    m_nowNextIdsAsked += int(ids.size());
    // The coroutine may resume after the controller is gone, so every use of its members after the
    // await is guarded by `self`.
    QPointer<LiveTvController> self = this;
    const int epoch = m_nowNextEpoch;
    auto future = state()->database().getNowNext(*sourceId, ids, nowMs());
    QHash<QString, NowNext> found;
    try {
        found = co_await future;
    } catch (const std::exception &error) {
        qCWarning(lcBrowse) << "now/next failed:" << error.what();
        // Asked again when they come near the screen.
        if (self && epoch == m_nowNextEpoch)
            for (const QString &id : std::as_const(ids))
                m_askedIds.remove(id);
        co_return;
    }
    // An answer arriving after a source change or a newer refresh is discarded.
    if (!self || epoch != m_nowNextEpoch)
        co_return;
    m_model.mergeNowNext(ids, found, fromRow, toRow);
    ++m_nowNextApplied;
    emit nowNextStored();
}

void LiveTvController::play(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    // The request carries the chosen channel and the whole loaded channel list.
    const PlaybackRequest request =
        PlaybackRequest::forChannel(m_model.channels().at(row), m_model.channels());
    detach(PlaybackLauncher::open(this, request, state()));
}

void LiveTvController::toggleFavorite(int row)
{
    AppState *appState = state();
    if (!appState || row < 0 || row >= m_model.rowCount())
        return;
    const ChannelItem &c = m_model.channels().at(row);
    // The state raises the catalogue revision: the list reloads and keeps this row.
    setCurrentRow(row);
    detach(appState->toggleFavorite(c.streamId, CatalogKind::live, c.logoUrl.value_or(QString()), c.streamUrl,
                                    c.name));
}

// The guide receives this page's selected category under the startCategoryId key.
void LiveTvController::openGuide()
{
    // The guide opens on the category shown here.
    Navigator::instance()->open(QStringLiteral("Epg/EpgGuideScreen"),
                                {{QStringLiteral("startCategoryId"), selectedCategoryId()}});
}

} // namespace orvane
