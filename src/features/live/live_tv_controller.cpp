#include "live_tv_controller.h"

#include "app_database.h"
#include "detached_task.h"
#include "navigator.h"
#include "playback_launcher.h"

#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QPointer>
#include <QSet>

namespace orvane {

namespace {

QString shown(const QString &text)
{
    return shortenForDisplay(text, LiveChannelModel::kShownChars);
}

QString guideIdOf(const ChannelItem &channel)
{
    const QString id = channel.epgChannelId.value_or(QString()).trimmed();
    return id.isEmpty() ? QString() : EpgProgram::normalizeId(id);
}

} // namespace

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
    if (channels.isEmpty())
        return;
    const int first = int(m_channels.size());
    beginInsertRows({}, first, first + int(channels.size()) - 1);
    for (const ChannelItem &c : std::as_const(channels))
        m_guideIds.append(guideIdOf(c));
    m_channels.append(std::move(channels));
    endInsertRows();
}

void LiveChannelModel::setNowNext(QHash<QString, NowNext> nowNext)
{
    m_nowNext = std::move(nowNext);
    if (!m_channels.isEmpty())
        emit dataChanged(
            index(0), index(int(m_channels.size()) - 1),
            {HasNowRole, NowTitleRole, NowProgressRole, HasNextRole, NextTitleRole, NextStartRole});
}

const NowNext *LiveChannelModel::nowNextAt(int row) const
{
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
    m_model.setClock([this] { return nowMs(); });
    m_model.setFavoriteCheck([this](const QString &streamId) {
        AppState *appState = state();
        return appState && appState->isFavorite(CatalogKind::live, streamId);
    });
    m_nowNextTimer.setInterval(kNowNextIntervalMs);
    connect(&m_nowNextTimer, &QTimer::timeout, this, [this] { detach(loadNowNext()); });
    m_nowNextTimer.start();
}

LiveTvController::~LiveTvController() = default;

qint64 LiveTvController::nowMs() const
{
    return m_clock ? m_clock() : QDateTime::currentMSecsSinceEpoch();
}

QCoro::Task<CategoryBrowser::Page> LiveTvController::queryPage(int offset)
{
    const std::optional<QString> sourceId = activeSourceId();
    if (!sourceId)
        co_return Page{0, [this](bool append) {
                           if (!append)
                               m_model.replace({});
                       }};
    auto future = state()->database().getLiveChannels(*sourceId, categoryFilter(), excludedCategoryIds(),
                                                      favoritesOnly(), offset);
    QList<ChannelItem> rows = co_await future;
    const int length = int(rows.size());
    co_return Page{length, [this, rows = std::move(rows)](bool append) mutable {
                       if (append)
                           m_model.append(std::move(rows));
                       else
                           m_model.replace(std::move(rows));
                   }};
}

void LiveTvController::clearItems()
{
    m_model.replace({});
    // Rows are gone: an answer still in flight is for them.
    ++m_nowNextGeneration;
    m_model.setNowNext({});
}

void LiveTvController::afterPage()
{
    detach(loadNowNext());
}

void LiveTvController::onEpgRevision()
{
    detach(loadNowNext());
}

QCoro::Task<void> LiveTvController::loadNowNext()
{
    QPointer<LiveTvController> self = this;
    const std::optional<QString> sourceId = activeSourceId();
    if (!sourceId)
        co_return;
    QStringList ids;
    QSet<QString> seen;
    for (const ChannelItem &c : m_model.channels()) {
        const QString id = guideIdOf(c);
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids.append(id);
        }
    }
    const int generation = ++m_nowNextGeneration;
    if (ids.isEmpty()) {
        if (!m_model.nowNext().isEmpty())
            m_model.setNowNext({});
        co_return;
    }
    auto future = state()->database().getNowNext(*sourceId, ids, nowMs());
    QHash<QString, NowNext> result = co_await future;
    if (!self || generation != m_nowNextGeneration)
        co_return;
    m_model.setNowNext(std::move(result));
    ++m_nowNextApplied;
    emit nowNextStored();
}

void LiveTvController::play(int row)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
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
    // The state raises the catalogue revision: the list reloads from its first page.
    detach(appState->toggleFavorite(c.streamId, CatalogKind::live, c.logoUrl.value_or(QString()), c.streamUrl,
                                    c.name));
}

void LiveTvController::openGuide()
{
    // The guide opens on the category shown here.
    Navigator::instance()->open(QStringLiteral("Epg/EpgGuideScreen"),
                                {{QStringLiteral("startCategoryId"), selectedCategoryId()}});
}

} // namespace orvane
