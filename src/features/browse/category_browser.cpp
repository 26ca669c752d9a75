#include "category_browser.h"

#include "app_database.h"
#include "app_state_qml.h"
#include "detached_task.h"
#include "parental_gate.h"

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace orvane {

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

QVariantList CategoryBrowser::categoriesForQml() const
{
    QVariantList out;
    out.reserve(m_categories.size());
    for (const MediaCategory &c : m_categories)
        out.append(QVariantMap{{QStringLiteral("id"), c.categoryId}, {QStringLiteral("name"), c.name}});
    return out;
}

QVariantMap CategoryBrowser::countsForQml() const
{
    QVariantMap out;
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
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

std::optional<QString> CategoryBrowser::activeSourceId() const
{
    AppState *appState = state();
    return appState ? appState->activeSourceId() : std::nullopt;
}

std::optional<QString> CategoryBrowser::categoryFilter() const
{
    if (m_selectedCategoryId == kAllCategoriesId || m_selectedCategoryId == kFavoritesId)
        return std::nullopt;
    return m_selectedCategoryId;
}

QStringList CategoryBrowser::excludedCategoryIds() const
{
    AppState *appState = state();
    return appState ? appState->lockedCategoryIds(m_categories) : QStringList();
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
    if (sourceId != m_lastSourceId) {
        setSelected(kAllCategoriesId);
        onSourceChanged();
    }
    m_lastSourceId = sourceId;
    m_seenCatalogRevision = appState->catalogRevision();
    m_seenEpgRevision = appState->epgRevision();
    detach(reloadAll());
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
    const int generation = beginGeneration();
    const std::optional<QString> sourceId = activeSourceId();
    if (!sourceId) {
        m_categories.clear();
        m_counts.clear();
        emit categoriesChanged();
        clearItems();
        m_storedGeneration = generation;
        setLoading(false, false);
        emit itemsChanged();
        co_return;
    }
    setLoading(true, false);
    AppDatabase &db = state()->database();
    try {
        auto categoriesFuture = db.getCategories(*sourceId, m_kind);
        QList<MediaCategory> categories = co_await categoriesFuture;
        if (!self)
            co_return;
        auto countsFuture = db.getCategoryItemCounts(*sourceId, m_kind);
        QHash<QString, qint64> counts = co_await countsFuture;
        if (!self)
            co_return;
        // Categories belong to the source, not to the selection: a newer category load keeps them too.
        if (activeSourceId() == sourceId) {
            m_categories = std::move(categories);
            m_counts = std::move(counts);
            emit categoriesChanged();
        }
        if (generation != m_generation)
            co_return;
        // A category that is now locked, or that the last sync removed, falls back to all.
        const QStringList excluded = excludedCategoryIds();
        const bool known =
            m_selectedCategoryId == kAllCategoriesId || m_selectedCategoryId == kFavoritesId ||
            std::any_of(m_categories.cbegin(), m_categories.cend(),
                        [this](const MediaCategory &c) { return c.categoryId == m_selectedCategoryId; });
        if (!known || excluded.contains(m_selectedCategoryId))
            setSelected(kAllCategoriesId);
    } catch (...) {
        if (self && generation == m_generation)
            setLoading(false, false);
        co_return;
    }
    co_await loadFirstPage(generation);
}

QCoro::Task<void> CategoryBrowser::loadFirstPage(int generation)
{
    QPointer<CategoryBrowser> self = this;
    ++m_pageQueries;
    Page page;
    try {
        page = co_await queryPage(0);
    } catch (...) {
        // The list stays as it was.
        if (self && generation == m_generation)
            setLoading(false, false);
        co_return;
    }
    if (!self || generation != m_generation)
        co_return;
    page.store(false);
    m_storedGeneration = generation;
    m_hasMore = page.length >= m_pageSize;
    m_loading = false;
    m_loadingMore = false;
    emit loadingChanged();
    emit itemsChanged();
    emit pageStored(0, page.length);
    afterPage();
}

QCoro::Task<void> CategoryBrowser::selectCategory(QString id)
{
    if (!activeSourceId())
        co_return;
    const int generation = beginGeneration();
    setSelected(id);
    setLoading(true, false);
    co_await loadFirstPage(generation);
}

QCoro::Task<void> CategoryBrowser::reloadFirstPage()
{
    if (!activeSourceId())
        co_return;
    const int generation = beginGeneration();
    co_await loadFirstPage(generation);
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
    if (m_loadingMore || m_loading || !m_hasMore || !activeSourceId() || m_storedGeneration != m_generation)
        co_return;
    QPointer<CategoryBrowser> self = this;
    const int generation = m_generation;
    const int offset = itemCount();
    setLoading(false, true);
    ++m_pageQueries;
    Page page;
    try {
        page = co_await queryPage(offset);
    } catch (...) {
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
    afterPage();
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
