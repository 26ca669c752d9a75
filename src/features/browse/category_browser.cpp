#include "category_browser.h"

#include "app_database.h"
#include "app_state_qml.h"
#include "detached_task.h"
#include "parental_gate.h"

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace orvane {

Q_LOGGING_CATEGORY(lcBrowse, "orvane.ui")

CategoryBrowser::CategoryBrowser(CatalogKind kind, int pageSize, QObject *parent)
    : QObject(parent), m_kind(kind), m_pageSize(pageSize)
{
}

CategoryBrowser::~CategoryBrowser() = default;

AppState *CategoryBrowser::state() const
{
    return m_state ? m_state.data() : AppStateForeign::instance;
}

ParentalGate *CategoryBrowser::gate() const
{
    return m_gate ? m_gate.data() : ParentalGate::instance();
}

void CategoryBrowser::storeCategories(QList<MediaCategory> categories, QHash<QString, qint64> counts)
{
    m_categories = std::move(categories);
    m_counts = std::move(counts);
    // Built once: a script walking the list reads the property again for every entry.
    m_categoriesForQml.clear();
    m_categoriesForQml.reserve(m_categories.size());
    for (const MediaCategory &c : std::as_const(m_categories))
        m_categoriesForQml.append(
            QVariantMap{{QStringLiteral("id"), c.categoryId}, {QStringLiteral("name"), c.name}});
    m_countsForQml.clear();
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        m_countsForQml.insert(it.key(), it.value());
    emit categoriesChanged();
}

QStringList CategoryBrowser::lockedIds() const
{
    QStringList out;
    if (AppState *appState = state()) {
        for (const MediaCategory &c : m_categories) {
            if (appState->isCategoryLocked(c))
                out.append(c.categoryId);
        }
    }
    return out;
}

void CategoryBrowser::setShowCategories(bool show)
{
    if (show == m_showCategories)
        return;
    m_showCategories = show;
    emit showCategoriesChanged();
}

std::optional<QString> ListFilter::categoryId() const
{
    if (selectedId == kAllCategoriesId || selectedId == kFavoritesId)
        return std::nullopt;
    return selectedId;
}

bool ListFilter::favoritesOnly() const
{
    return selectedId == kFavoritesId;
}

void CategoryBrowser::setCurrentRow(int row)
{
    if (row == m_currentRow)
        return;
    m_currentRow = row;
    emit currentRowChanged();
}

void CategoryBrowser::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    emit shownChanged();
    if (m_shown && m_reloadPending)
        detach(reloadAll());
    onShownChanged();
}

std::optional<QString> CategoryBrowser::activeSourceId() const
{
    AppState *appState = state();
    return appState ? appState->activeSourceId() : std::nullopt;
}

QStringList CategoryBrowser::excludedCategoryIds() const
{
    AppState *appState = state();
    return appState ? appState->lockedCategoryIds(m_categories) : QStringList();
}

ListFilter CategoryBrowser::currentFilter() const
{
    ListFilter filter;
    filter.sourceId = activeSourceId().value_or(QString());
    filter.selectedId = m_selectedCategoryId;
    filter.excluded = excludedCategoryIds();
    completeFilter(filter);
    return filter;
}

bool CategoryBrowser::selectionKnown() const
{
    if (m_selectedCategoryId == kAllCategoriesId || m_selectedCategoryId == kFavoritesId)
        return true;
    return std::any_of(m_categories.cbegin(), m_categories.cend(),
                       [this](const MediaCategory &c) { return c.categoryId == m_selectedCategoryId; });
}

void CategoryBrowser::start()
{
    if (m_started || !state())
        return;
    m_started = true;
    connect(state(), &AppState::changed, this, &CategoryBrowser::onStateChanged);
    onStateChanged();
}

void CategoryBrowser::onStateChanged()
{
    AppState *appState = state();
    const std::optional<QString> sourceId = appState->activeSourceId();
    if (sourceId == m_lastSourceId && appState->catalogRevision() == m_seenCatalogRevision) {
        if (watchesEpg() && appState->epgRevision() != m_seenEpgRevision) {
            m_seenEpgRevision = appState->epgRevision();
            onEpgRevision();
        }
        return;
    }
    const bool firstLoad = m_seenCatalogRevision < 0;
    const bool sourceChanged = sourceId != m_lastSourceId;
    if (sourceChanged) {
        setSelected(kAllCategoriesId);
        onSourceChanged();
    }
    m_lastSourceId = sourceId;
    m_seenCatalogRevision = appState->catalogRevision();
    m_seenEpgRevision = appState->epgRevision();
    // The shell builds every section at once, so each loads when it opens; afterwards only the one on
    // screen follows at once.
    if (!m_shown && !firstLoad) {
        deferReload(sourceChanged);
        return;
    }
    detach(reloadAll());
}

void CategoryBrowser::deferReload(bool sourceChanged)
{
    m_reloadPending = true;
    m_loadingCategories = false;
    ++m_reloadGeneration;
    beginGeneration();
    setLoading(false, false);
    // Rows of another playlist are never shown, not even for the moment the reload takes.
    if (sourceChanged) {
        clearItems();
        m_shownFilter.reset();
        emit itemsChanged();
    }
}

void CategoryBrowser::setLoading(bool loading, bool loadingMore)
{
    if (loading == m_loading && loadingMore == m_loadingMore)
        return;
    m_loading = loading;
    m_loadingMore = loadingMore;
    emit loadingChanged();
}

void CategoryBrowser::setSelected(const QString &id)
{
    if (id == m_selectedCategoryId)
        return;
    m_selectedCategoryId = id;
    emit selectionChanged();
}

int CategoryBrowser::beginGeneration()
{
    // A page still in flight for an older list is dropped when it arrives; paging may start again once
    // the new first page is stored.
    setLoading(m_loading, false);
    return ++m_generation;
}

QCoro::Task<void> CategoryBrowser::reloadAll()
{
    QPointer<CategoryBrowser> self = this;
    m_reloadPending = false;
    const int reload = ++m_reloadGeneration;
    int generation = beginGeneration();
    const std::optional<QString> sourceId = activeSourceId();
    if (!sourceId) {
        storeCategories({}, {});
        clearItems();
        m_shownFilter.reset();
        m_storedGeneration = generation;
        setLoading(false, false);
        emit itemsChanged();
        co_return;
    }
    setLoading(true, false);
    m_loadingCategories = true;
    AppDatabase &db = state()->database();
    QList<MediaCategory> categories;
    QHash<QString, qint64> counts;
    try {
        auto categoriesFuture = db.getCategories(*sourceId, m_kind);
        categories = co_await categoriesFuture;
        if (!self)
            co_return;
        auto countsFuture = db.getCategoryItemCounts(*sourceId, m_kind);
        counts = co_await countsFuture;
        if (!self)
            co_return;
    } catch (...) {
        qCWarning(lcBrowse) << "loading the categories failed";
        if (self && reload == m_reloadGeneration) {
            m_loadingCategories = false;
            setLoading(false, false);
        }
        co_return;
    }
    // A newer reload (a later notification, or one deferred while hidden) takes over.
    if (reload != m_reloadGeneration)
        co_return;
    m_loadingCategories = false;
    storeCategories(std::move(categories), std::move(counts));
    // A category that is now locked, or that the last sync removed, falls back to all, whatever search,
    // sort or category load started meanwhile.
    if (!selectionKnown() || excludedCategoryIds().contains(m_selectedCategoryId))
        setSelected(kAllCategoriesId);
    // A load started meanwhile (a category tapped before) was built on the old categories: this one
    // replaces it.
    if (generation != m_generation)
        generation = beginGeneration();
    setLoading(true, false);
    ListFilter filter = currentFilter();
    const int keepRow = m_shownFilter && m_shownFilter->sameList(filter) ? std::max(0, m_currentRow) : 0;
    co_await loadFirstPage(generation, std::move(filter), keepRow);
}

QCoro::Task<void> CategoryBrowser::loadFirstPage(int generation, ListFilter filter, int keepRow)
{
    QPointer<CategoryBrowser> self = this;
    // Every row through the kept one and half a page below it, in one read, rounded to whole pages so
    // that paging goes on at a page boundary.
    const int limit = (keepRow + m_pageSize / 2) / m_pageSize * m_pageSize + m_pageSize;
    ++m_pageQueries;
    m_lastQueryLimit = limit;
    Page page;
    try {
        auto fetch = fetchPage(filter, 0, limit);
        page = co_await std::move(fetch);
    } catch (...) {
        // The list stays as it was.
        qCWarning(lcBrowse) << "loading a list failed";
        if (self && generation == m_generation)
            setLoading(false, false);
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    page.store(false);
    m_storedGeneration = generation;
    m_shownFilter = std::move(filter);
    m_hasMore = page.length >= limit;
    m_loading = false;
    m_loadingMore = false;
    emit loadingChanged();
    emit itemsChanged();
    emit pageStored(0, page.length);
    const int row = page.length > 0 ? std::min(keepRow, page.length - 1) : -1;
    setCurrentRow(row);
    emit positionRestored(row);
    afterPage(0, page.length, row);
}

QCoro::Task<void> CategoryBrowser::selectCategory(QString id)
{
    if (!activeSourceId())
        co_return;
    setSelected(id);
    // A reload still loading the categories checks this selection against them and then loads it.
    if (m_loadingCategories)
        co_return;
    const int generation = beginGeneration();
    setLoading(true, false);
    co_await loadFirstPage(generation, currentFilter(), 0);
}

QCoro::Task<void> CategoryBrowser::reloadFirstPage()
{
    // A reload still loading the categories builds its list with the new text or order.
    if (!activeSourceId() || m_loadingCategories)
        co_return;
    const int generation = beginGeneration();
    co_await loadFirstPage(generation, currentFilter(), 0);
}

QCoro::Task<void> CategoryBrowser::onCategoryTap(QString id, bool needsUnlock)
{
    QPointer<CategoryBrowser> self = this;
    if (needsUnlock) {
        const bool unlocked = co_await gate()->ensureParentalUnlocked();
        if (!self || !unlocked)
            co_return;
    }
    co_await selectCategory(std::move(id));
}

QCoro::Task<void> CategoryBrowser::loadMoreItems()
{
    if (m_loadingMore || m_loading || !m_hasMore || !m_shownFilter || m_storedGeneration != m_generation)
        co_return;
    QPointer<CategoryBrowser> self = this;
    const int generation = m_generation;
    const int offset = itemCount();
    setLoading(false, true);
    ++m_pageQueries;
    m_lastQueryLimit = m_pageSize;
    Page page;
    try {
        // The list pages on with the filter of its rows, not with a search still waiting for its delay.
        auto fetch = fetchPage(*m_shownFilter, offset, m_pageSize);
        page = co_await std::move(fetch);
    } catch (...) {
        qCWarning(lcBrowse) << "loading a further page failed";
        if (self && generation == m_generation)
            setLoading(m_loading, false);
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    page.store(true);
    m_hasMore = page.length >= m_pageSize;
    m_loadingMore = false;
    emit loadingChanged();
    emit itemsChanged();
    emit pageStored(offset, page.length);
    afterPage(offset, page.length, -1);
}

void CategoryBrowser::categoryTapped(const QString &id, bool needsUnlock)
{
    detach(onCategoryTap(id, needsUnlock));
}

void CategoryBrowser::loadMore()
{
    detach(loadMoreItems());
}

void CategoryBrowser::refresh()
{
    if (AppState *appState = state())
        detach(appState->syncActivePlaylist(true));
}

} // namespace orvane
