/*
 * Builds the TV guide: one row per live channel of the active source, with one cell for each
 * programme that overlaps a time window. The window starts on the half hour one hour before now.
 * load() reads categories, then channels, then programmes from the database in three awaits, and a
 * generation counter lets only the newest load store its results. build() turns the stored data
 * into GuideRow models with pixel positions. The controller also holds the focus (row and cell,
 * where cell -1 is the channel column) and returns the scroll positions the view should move to.
 * The view reports its viewport so that rows limit what they show. start() must run first; later
 * state changes reload the grid when the catalogue or guide revision moves.
 */
#include "epg_guide_controller.h"

#include "app_database.h"
#include "app_state_qml.h"
#include "detached_task.h"
#include "playback_launcher.h"

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {
// The pseudo-category meaning every channel, and the fallback whenever a selection becomes
// invalid.
const QString kAll = QStringLiteral("__all__");

// One line of at most `max` characters: guide text arrives with newlines and 64 KiB titles.
QString clampLine(const QString &text, int max)
{
    // simplified() turns newlines and runs of whitespace into single spaces.
    return shortenForDisplay(text, max).simplified();
}
} // namespace

EpgGuideController::EpgGuideController(QObject *parent)
    : QObject(parent), m_rows(new GuideRowsModel(this)), m_selectedCategoryId(kAll)
{
}

EpgGuideController::~EpgGuideController() = default;

AppState *EpgGuideController::state() const
{
    return m_state ? m_state.data() : AppStateForeign::instance;
}

ParentalGate *EpgGuideController::gate() const
{
    // A gate set on the controller wins while it lives; otherwise ParentalGate::instance().
    return m_gate ? m_gate.data() : ParentalGate::instance();
}

qint64 EpgGuideController::windowStartFor(const QDateTime &localNow)
{
    const QTime t = localNow.time();
    // Seconds are dropped and minutes rounded down to the half hour, then one hour is taken off:
    // 14:47 gives a window start of 13:30.
    const QDateTime rounded(localNow.date(), QTime(t.hour(), t.minute() >= 30 ? 30 : 0), localNow.timeSpec());
    return toEpochMs(rounded.addSecs(-3600));
}

std::optional<EpgGuideController::Geometry> EpgGuideController::cellGeometry(qint64 s, qint64 e, qint64 w,
                                                                             qreal c)
{
    const qint64 end = w + kWindowMs;
    // A programme gets no cell when its stop is not after its start, when it ends at or before the
    // window start, or when it starts at or after the window end.
    if (e <= s || e <= w || s >= end)
        return std::nullopt;
    // A programme that started before the window is cut at its start, so a show from 10 minutes
    // before to 30 minutes after the window start gets left = c and the width of 30 minutes minus
    // the gap.
    const qint64 v = std::max(s, w);
    Geometry g;
    g.left = c + qreal(v - w) / 60000.0 * kPxPerMinute;
    g.width = qreal(std::min(e, end) - v) / 60000.0 * kPxPerMinute - kCellGap;
    // Cells too narrow to draw once the gap is taken off are dropped, so a very short programme
    // has no cell.
    if (g.width < kMinCellWidth)
        return std::nullopt;
    return g;
}

QVariantList EpgGuideController::categoriesForQml() const
{
    QVariantList out;
    out.reserve(m_categories.size() + 1);
    // The all entry comes first, with an empty name, and is never locked.
    out.append(QVariantMap{{QStringLiteral("id"), kAll},
                           {QStringLiteral("name"), QString()},
                           {QStringLiteral("locked"), false}});
    AppState *appState = state();
    for (const MediaCategory &c : m_categories) {
        out.append(QVariantMap{{QStringLiteral("id"), c.categoryId},
                               {QStringLiteral("name"), clampLine(c.name, kTitleMax)},
                               {QStringLiteral("locked"), appState && appState->isCategoryLocked(c)}});
    }
    return out;
}

QList<bool> EpgGuideController::lockFlags() const
{
    // Compared with m_lockFlags on state changes to notice parental changes without a reload; it
    // is empty without a state.
    QList<bool> flags;
    if (AppState *appState = state()) {
        for (const MediaCategory &c : m_categories)
            flags.append(appState->isCategoryLocked(c));
    }
    return flags;
}

void EpgGuideController::setWindowWidth(qreal width)
{
    if (width == m_windowWidth)
        return;
    // The channel column's width depends on the window width. If it moved and a load already
    // happened, the grid is rebuilt, because every cell's left includes the column.
    const int column = channelColumnWidth();
    m_windowWidth = width;
    if (column != channelColumnWidth() && m_loadedOnce)
        build();
    emit geometryChanged();
}

qreal EpgGuideController::nowX() const
{
    // m_nowMs is refreshed only by start and build, so the line moves when the grid is rebuilt.
    return channelColumnWidth() + qreal(m_nowMs - m_windowStartMs) / 60000.0 * kPxPerMinute;
}

QStringList EpgGuideController::headerLabels() const
{
    QStringList labels;
    // One label per half hour: 48 labels cover 24 hours from the window start.
    labels.reserve(48);
    for (int i = 0; i < 48; ++i)
        labels.append(formatClock(m_windowStartMs + qint64(i) * 30 * 60 * 1000));
    return labels;
}

QString EpgGuideController::focusText() const
{
    const GuideRow *row = m_rows->at(m_focusRow);
    if (!row)
        return {};
    // A focused channel cell (-1) or a stale cell index reads out the channel name; a programme
    // reads as its title and time range.
    if (m_focusCell < 0 || m_focusCell >= row->cells->cells().size())
        return clampLine(row->channel.name, kTitleMax);
    const GuideCell &cell = row->cells->cells()[m_focusCell];
    return cell.title + QStringLiteral(", ") + cell.timeText;
}

void EpgGuideController::start(const QString &categoryId)
{
    // Runs once, and only when a state exists; later calls do nothing.
    if (m_started || !state())
        return;
    m_started = true;
    // The first load checks it against the categories and locks.
    if (!categoryId.isEmpty() && categoryId != u"__fav__")
        m_selectedCategoryId = categoryId;
    // Recorded now, so onStateChanged does not take its first call for a source switch and reset
    // the category passed in.
    m_seenSourceId = state()->activeSourceId();
    // The window start is fixed here; every later load and build reuses it.
    m_windowStartMs = windowStartFor(now());
    m_nowMs = toEpochMs(now());
    emit windowChanged();
    connect(state(), &AppState::changed, this, &EpgGuideController::onStateChanged);
    // m_loadedOnce is still false, so this first call always loads.
    onStateChanged();
}

void EpgGuideController::onStateChanged()
{
    AppState *appState = state();
    // Another playlist starts at all, even where it has a category of the same id.
    if (appState->activeSourceId() != m_seenSourceId) {
        m_seenSourceId = appState->activeSourceId();
        // Only a selection other than all is reset, so switching sources with all selected emits
        // nothing.
        if (m_selectedCategoryId != kAll) {
            m_selectedCategoryId = kAll;
            emit selectionChanged();
        }
    }
    // With both revisions unchanged since the last load, only the lock flags are compared.
    if (m_loadedOnce && appState->catalogRevision() == m_seenCatalogRevision &&
        appState->epgRevision() == m_seenEpgRevision) {
        // Lock icons follow the parental settings without a reload.
        if (lockFlags() != m_lockFlags) {
            m_lockFlags = lockFlags();
            emit categoriesChanged();
        }
        return;
    }
    // Revisions are recorded before loading, so further state changes start another load only if a
    // revision moves again.
    m_loadedOnce = true;
    m_seenCatalogRevision = appState->catalogRevision();
    m_seenEpgRevision = appState->epgRevision();
    detach(load());
}

void EpgGuideController::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    emit loadingChanged();
}

QCoro::Task<void> EpgGuideController::load()
{
    QPointer<EpgGuideController> self = this;
    // Each load takes a new generation. A load that finds a newer one after its last await returns
    // without storing anything, so an older result never overwrites a newer one.
    const int generation = ++m_generation;
    ++m_loads;
    AppState *appState = state();
    const std::optional<QString> sourceId = appState->activeSourceId();
    // Without an active source the grid is emptied at once, without touching the database.
    if (!sourceId) {
        m_channels.clear();
        m_programs.clear();
        m_categories.clear();
        m_lockFlags.clear();
        emit categoriesChanged();
        build();
        setLoading(false);
        emit loaded();
        co_return;
    }
    setLoading(true);
    AppDatabase &db = appState->database();
    try {
        auto categoriesFuture = db.getCategories(*sourceId, CatalogKind::live);
        QList<MediaCategory> categories = co_await categoriesFuture;
        if (!self)
            co_return;
        // The same locked list is handed to the channel query below.
        const QStringList locked = state()->lockedCategoryIds(categories);
        // A selection that is now locked, or that the last sync removed, falls back to all.
        const bool known =
            m_selectedCategoryId == kAll ||
            std::any_of(categories.cbegin(), categories.cend(),
                        [this](const MediaCategory &c) { return c.categoryId == m_selectedCategoryId; });
        // Only the newest load may reset the selection.
        if (generation == m_generation && (!known || locked.contains(m_selectedCategoryId))) {
            m_selectedCategoryId = kAll;
            emit selectionChanged();
        }
        // Any category other than all narrows the channel query; all passes none.
        const std::optional<QString> category =
            m_selectedCategoryId == kAll ? std::nullopt : std::optional<QString>(m_selectedCategoryId);
        const qint64 nowMs = toEpochMs(now());
        auto channelsFuture = db.getLiveChannelsWithEpg(*sourceId, category, locked, nowMs);
        QList<ChannelItem> channels = co_await channelsFuture;
        if (!self)
            co_return;
        QStringList ids;
        for (const ChannelItem &channel : std::as_const(channels)) {
            // Programmes are looked up by normalized EPG id. Channels without one are skipped, and
            // an id shared by several channels is requested once.
            const QString id = EpgProgram::normalizeId(channel.epgChannelId.value_or(QString()));
            if (!id.isEmpty() && !ids.contains(id))
                ids.append(id);
        }
        auto programsFuture = db.getPrograms(*sourceId, ids, m_windowStartMs, windowEndMs());
        QHash<QString, QList<EpgProgram>> programs = co_await programsFuture;
        // Categories, channels and programmes are stored together only after this check, so a
        // superseded load changes none of them.
        if (!self || generation != m_generation)
            co_return;
        m_categories = std::move(categories);
        m_lockFlags = lockFlags();
        emit categoriesChanged();
        m_channels = std::move(channels);
        m_programs = std::move(programs);
    } catch (...) {
        // The grid keeps what it showed.
        if (self && generation == m_generation)
            setLoading(false);
        co_return;
    }
    // Reached only by a load that stored its results.
    build();
    setLoading(false);
    // Queued, so the view receives it after build's synchronous rowsChanged and after this call
    // returns; it keeps being sent until takeInitialReveal marks the reveal done.
    if (!m_revealed && rowCount() > 0)
        QMetaObject::invokeMethod(this, &EpgGuideController::revealRequested, Qt::QueuedConnection);
    emit loaded();
}

void EpgGuideController::build()
{
    // The time of the now line and the on-air marks, taken once per build.
    m_nowMs = toEpochMs(now());
    // Read once per build; every cell's left is offset by it.
    const qreal column = channelColumnWidth();
    QList<GuideRow> rows;
    rows.reserve(m_channels.size());
    for (const ChannelItem &channel : std::as_const(m_channels)) {
        GuideRow row;
        row.channel = channel;
        row.normalizedId = EpgProgram::normalizeId(channel.epgChannelId.value_or(QString()));
        QList<GuideCell> cells;
        const auto programs = m_programs.constFind(row.normalizedId);
        // Keyed by the same normalized id used when requesting programmes; a channel without an id
        // gets an empty row.
        if (!row.normalizedId.isEmpty() && programs != m_programs.cend()) {
            for (const EpgProgram &program : *programs) {
                const auto geometry = cellGeometry(program.startMs, program.stopMs, m_windowStartMs, column);
                if (!geometry)
                    continue;
                GuideCell cell;
                cell.program = program;
                cell.title = clampLine(program.title, kTitleMax);
                cell.left = geometry->left;
                cell.width = geometry->width;
                cell.onAir = program.startMs <= m_nowMs && m_nowMs < program.stopMs;
                cell.timeText = formatClockRange(program);
                cells.append(std::move(cell));
            }
        }
        // Focus indexes refer to this left-to-right order; stable_sort keeps database order for
        // cells with equal left.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const GuideCell &a, const GuideCell &b) { return a.left < b.left; });
        // Each row's cell model is parented to m_rows and starts with the last reported range, so
        // new rows follow the current viewport.
        row.cells = new GuideRowCells(m_rows);
        row.cells->setCells(std::move(cells), m_rangeFrom, m_rangeTo);
        rows.append(std::move(row));
    }
    m_rows->replace(std::move(rows));
    // A redraw keeps the focused cell when it still exists (a narrower column, a guide refresh).
    const int focusRow = m_focusRow;
    const int focusCell = m_focusCell;
    // Focus is cleared first so setFocus below does not return early on an unchanged position and
    // does not touch a row of the replaced list.
    m_focusRow = -1;
    m_focusCell = -1;
    const GuideRow *row = m_rows->at(focusRow);
    // A cell index beyond the row's new cells drops the focus; cell -1, the channel, is kept while
    // the row exists.
    if (row && focusCell < row->cells->cells().size())
        setFocus(focusRow, focusCell);
    else
        emit focusChanged();
    emit rowsChanged();
}

void EpgGuideController::categoryTapped(const QString &id, bool needsUnlock)
{
    detach(onCategoryTap(id, needsUnlock));
}

QCoro::Task<void> EpgGuideController::onCategoryTap(QString id, bool needsUnlock)
{
    QPointer<EpgGuideController> self = this;
    if (needsUnlock) {
        // A refused unlock or a destroyed controller ends the tap with the selection unchanged.
        const bool unlocked = co_await gate()->ensureParentalUnlocked();
        if (!self || !unlocked)
            co_return;
    }
    if (id != m_selectedCategoryId) {
        m_selectedCategoryId = id;
        emit selectionChanged();
    }
    // Loads even when the category was already selected, so tapping it again reloads.
    co_await load();
}

void EpgGuideController::syncEpg()
{
    if (AppState *appState = state())
        detach(appState->syncEpgForActive());
}

PlaybackRequest EpgGuideController::requestFor(int row) const
{
    const GuideRow *guideRow = m_rows->at(row);
    // The request gets the grid's full channel list together with the chosen channel; an invalid
    // row gives a default request.
    return guideRow ? PlaybackRequest::forChannel(guideRow->channel, m_channels) : PlaybackRequest();
}

void EpgGuideController::playChannel(int row)
{
    if (!m_rows->at(row))
        return;
    detach(PlaybackLauncher::open(this, requestFor(row), state()));
}

QVariantMap EpgGuideController::programDetails(int row, int cell) const
{
    const GuideRow *guideRow = m_rows->at(row);
    if (!guideRow || cell < 0 || cell >= guideRow->cells->cells().size())
        return {};
    const EpgProgram &program = guideRow->cells->cells()[cell].program;
    const qint64 nowMs = toEpochMs(now());
    // Unlike the cells' on-air marks, this is computed against the current time, not the time of
    // the last build. The title is cut at 1000 and the description at 8000 characters.
    return {{QStringLiteral("onAir"), program.startMs <= nowMs && nowMs < program.stopMs},
            {QStringLiteral("title"), clampLine(program.title, 1000)},
            {QStringLiteral("line"), formatClockRange(program) + QStringLiteral("  \u00b7  ") +
                                         clampLine(guideRow->channel.name, kTitleMax)},
            {QStringLiteral("description"), program.description.value_or(QString()).left(8000)}};
}

qreal EpgGuideController::initialRevealX(qreal viewWidth, qreal viewHeight) const
{
    const qreal column = channelColumnWidth();
    // The starting candidate is now's offset from the window start, in pixels.
    const qreal nowOffset = qreal(toEpochMs(now()) - m_windowStartMs) / 60000.0 * kPxPerMinute;
    qreal x = nowOffset;
    // Rows that fit in the view height, rounded up: a view 2.5 rows tall counts 3.
    const int shownRows = std::min(rowCount(), int(std::ceil(std::max(0.0, viewHeight) / kRowHeight)));
    for (int row = 0; row < shownRows; ++row) {
        for (const GuideCell &cell : m_rows->at(row)->cells->cells()) {
            // Moves left to the earliest on-air start among those rows, minus the column, so their
            // titles show.
            if (cell.onAir)
                x = std::min(x, cell.left - column);
        }
    }
    // Snapped down to a half-hour mark.
    x = std::floor(x / kHalfHourPx) * kHalfHourPx;
    // A programme on air for hours does not push the current time out of sight: then from the mark that
    // keeps it in the first three quarters of the timeline.
    const qreal latest = nowOffset - (viewWidth - column) * 0.75;
    if (x < latest)
        x = std::min(std::ceil(latest / kHalfHourPx), std::floor(nowOffset / kHalfHourPx)) * kHalfHourPx;
    // Kept within the scrollable range, from 0 to the content width minus the view width.
    return std::clamp(x, 0.0, std::max(0.0, contentWidth() - viewWidth));
}

qreal EpgGuideController::takeInitialReveal(qreal viewWidth, qreal viewHeight)
{
    // -1 means no reveal; the reveal happens once per controller, on the first call with rows.
    if (m_revealed || rowCount() == 0)
        return -1;
    m_revealed = true;
    return initialRevealX(viewWidth, viewHeight);
}

qreal EpgGuideController::revealProgramX(qreal left, qreal scrollX) const
{
    const qreal column = channelColumnWidth();
    // A programme whose left edge is already right of the column keeps the scroll; otherwise its
    // left edge is placed 8 px right of the column.
    if (left >= scrollX + column)
        return scrollX;
    return std::max(0.0, left - column - 8);
}

void EpgGuideController::setViewport(qreal scrollX, qreal viewWidth)
{
    const qreal from = std::floor(scrollX / kRangeStep) * kRangeStep - kRangeStep;
    // Widens the visible span to multiples of kRangeStep plus one step on each side. With step S,
    // a scroll of 2.5S and a width of S give the range S to 5S, so small scrolls within a step
    // change nothing.
    const qreal to = std::ceil((scrollX + viewWidth) / kRangeStep) * kRangeStep + kRangeStep;
    if (from == m_rangeFrom && to == m_rangeTo)
        return;
    m_rangeFrom = from;
    m_rangeTo = to;
    applyRange();
}

void EpgGuideController::applyRange()
{
    // Rows built later get the range in build().
    for (const GuideRow &row : m_rows->rows())
        row.cells->setRange(m_rangeFrom, m_rangeTo);
}

void EpgGuideController::setFocus(int row, int cell)
{
    if (row == m_focusRow && cell == m_focusCell)
        return;
    // The previous row's highlight is cleared first; an invalid old row is skipped.
    if (const GuideRow *old = m_rows->at(m_focusRow))
        old->cells->setFocused(-1);
    m_focusRow = row;
    m_focusCell = cell;
    if (const GuideRow *next = m_rows->at(row))
        next->cells->setFocused(cell);
    // The channel highlight goes to the row only when its channel cell (-1) is focused; otherwise
    // it is cleared.
    m_rows->setChannelFocused(cell < 0 ? row : -1);
    emit focusChanged();
}

void EpgGuideController::focusAt(int row, int cell)
{
    const GuideRow *guideRow = m_rows->at(row);
    // Accepts -1 (the channel cell) up to the last cell; anything else is ignored.
    if (guideRow && cell >= -1 && cell < guideRow->cells->cells().size())
        setFocus(row, cell);
}

int EpgGuideController::firstShownCell(int row, qreal scrollX) const
{
    const GuideRow *guideRow = m_rows->at(row);
    if (!guideRow)
        return -1;
    const QList<GuideCell> &cells = guideRow->cells->cells();
    for (int i = 0; i < cells.size(); ++i) {
        // The first cell whose right edge passes the column's right edge at this scroll, that is,
        // partly visible; -1 if there is none.
        if (cells[i].right() > scrollX + channelColumnWidth())
            return i;
    }
    return -1;
}

int EpgGuideController::cellAt(int row, qreal x) const
{
    const GuideRow *guideRow = m_rows->at(row);
    if (!guideRow)
        return -1;
    const QList<GuideCell> &cells = guideRow->cells->cells();
    int best = -1;
    qreal bestDistance = 0;
    for (int i = 0; i < cells.size(); ++i) {
        // Distance is zero inside a cell or in the gap after it. The nearest cell wins, ties go to
        // the earlier one, and the loop stops at a hit.
        const qreal distance = x < cells[i].left                  ? cells[i].left - x
                               : x >= cells[i].right() + kCellGap ? x - cells[i].right()
                                                                  : 0;
        if (best < 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
        if (distance == 0)
            break;
    }
    return best;
}

qreal EpgGuideController::scrollFor(int row, int cell, qreal scrollX, qreal viewWidth) const
{
    const GuideRow *guideRow = m_rows->at(row);
    const qreal maxScroll = std::max(0.0, contentWidth() - viewWidth);
    // Without a valid cell, the current scroll is only clamped.
    if (!guideRow || cell < 0 || cell >= guideRow->cells->cells().size())
        return std::clamp(scrollX, 0.0, maxScroll);
    const GuideCell &c = guideRow->cells->cells()[cell];
    qreal x = scrollX;
    // Moving on to a programme ending past the right edge scrolls time forward.
    if (c.right() + 8 > x + viewWidth)
        x = c.right() + 8 - viewWidth;
    // A programme starting left of the visible area is then brought to the column edge, which wins
    // over the right-edge rule for programmes wider than the view.
    x = revealProgramX(c.left, std::clamp(x, 0.0, maxScroll));
    return std::clamp(x, 0.0, maxScroll);
}

qreal EpgGuideController::enterGrid(qreal scrollX, qreal viewWidth)
{
    if (rowCount() == 0)
        return scrollX;
    const GuideRow *row = m_rows->at(m_focusRow);
    if (!row || m_focusCell >= row->cells->cells().size()) {
        // Without a valid focus, row 0 gets the first partly visible cell, or a later visible
        // on-air one. If no cell shows, focus goes to cell -1, the channel.
        int cell = firstShownCell(0, scrollX);
        // Rather the programme on air, when it shows.
        const QList<GuideCell> &cells = m_rows->at(0)->cells->cells();
        for (int i = cell; i >= 0 && i < cells.size() && cells[i].left < scrollX + viewWidth; ++i) {
            if (cells[i].onAir) {
                cell = i;
                break;
            }
        }
        setFocus(0, cell);
    }
    return scrollFor(m_focusRow, m_focusCell, scrollX, viewWidth);
}

qreal EpgGuideController::moveFocus(int direction, qreal scrollX, qreal viewWidth)
{
    if (rowCount() == 0)
        return direction == Up ? -1 : scrollX;
    if (!m_rows->at(m_focusRow))
        return enterGrid(scrollX, viewWidth);
    const QList<GuideCell> &cells = m_rows->at(m_focusRow)->cells->cells();
    switch (direction) {
    case Left:
        // Left from the channel cell has nowhere to go.
        if (m_focusCell < 0)
            return scrollX;
        // The programme before, however long the gap before it (it is scrolled into view); from the first
        // programme the channel cell.
        setFocus(m_focusRow, m_focusCell - 1);
        break;
    case Right:
        if (m_focusCell < 0) {
            // Right from the channel cell goes to the first partly visible programme, not to the
            // row's first.
            const int first = firstShownCell(m_focusRow, scrollX);
            if (first >= 0)
                setFocus(m_focusRow, first);
        } else if (m_focusCell + 1 < cells.size()) {
            setFocus(m_focusRow, m_focusCell + 1);
        }
        break;
    case Up:
    case Down: {
        const int target = m_focusRow + (direction == Up ? -1 : 1);
        if (target < 0)
            return -1;
        // Down from the last row keeps both the focus and the scroll.
        if (target >= rowCount())
            return scrollX;
        focusRowAtSameTime(target, scrollX, viewWidth);
        break;
    }
    default:
        return scrollX;
    }
    return scrollFor(m_focusRow, m_focusCell, scrollX, viewWidth);
}

qreal EpgGuideController::moveRows(int rows, qreal scrollX, qreal viewWidth)
{
    if (rowCount() == 0)
        return scrollX;
    if (!m_rows->at(m_focusRow))
        return enterGrid(scrollX, viewWidth);
    // Summed in 64 bits so a large count cannot overflow before being clamped to the first or last
    // row.
    const int target = int(std::clamp(qint64(m_focusRow) + rows, qint64(0), qint64(rowCount() - 1)));
    if (target != m_focusRow)
        focusRowAtSameTime(target, scrollX, viewWidth);
    return scrollFor(m_focusRow, m_focusCell, scrollX, viewWidth);
}

void EpgGuideController::focusRowAtSameTime(int target, qreal scrollX, qreal viewWidth)
{
    const QList<GuideCell> &cells = m_rows->at(m_focusRow)->cells->cells();
    // A focused channel cell moves to the target row's channel cell.
    if (m_focusCell < 0) {
        setFocus(target, -1);
        return;
    }
    // Keep the time: the middle of what shows of the focused programme.
    const GuideCell &c = cells[m_focusCell];
    // The target time is the middle of the focused programme's visible part: a cell from 100 to
    // 500 with the visible area from 300 to 900 gives 400. If none of it shows, its left edge is
    // used.
    const qreal from = std::max(c.left, scrollX + channelColumnWidth());
    const qreal to = std::min(c.right(), scrollX + viewWidth);
    setFocus(target, cellAt(target, from < to ? (from + to) / 2 : c.left));
}

} // namespace orvane
