#pragma once

#include "app_state.h"
#include "catalog_models.h"
#include "parental_gate.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <qqmlintegration.h>

#include <functional>
#include <optional>

namespace orvane {

Q_DECLARE_LOGGING_CATEGORY(lcBrowse)

// The two fixed entries of the category column.
inline const QString kAllCategoriesId = QStringLiteral("__all__");
inline const QString kFavoritesId = QStringLiteral("__fav__");

// The filter of one list: which rows a query returns. The rows on screen keep the filter they were loaded
// with, and further pages use that one, never a search still being typed or a selection still loading.
struct ListFilter
{
    QString sourceId;
    QString selectedId;   // the category column's entry
    QStringList excluded; // locked categories
    QString search;       // trimmed; grids only
    QString sort;         // grids only

    std::optional<QString> categoryId() const;
    bool favoritesOnly() const;
    // The same list: a favourite, a lock or a sync changed its rows, not what it lists, so its position is
    // kept.
    bool sameList(const ListFilter &other) const
    {
        return sourceId == other.sourceId && selectedId == other.selectedId && search == other.search &&
               sort == other.sort;
    }
};

// What the Live TV, Movies and Series sections share: the reaction to the application state, the category
// column (categories, counts, locks, the selection and its parental gate) and paging. A subclass fetches the
// rows of its kind and stores them in its model.
//
// Every first-page load (reload, category, search, sort) takes a new generation; a page that arrives for an
// older generation is dropped, so a slow older query never overwrites a newer list. A reload of the same list
// keeps the view's current row: the rows up to it come back in one read. While the view is hidden a reload
// waits until it is shown again. The view owns the controller and calls start() once; "the screen is still
// shown" is "the controller is alive".
class CategoryBrowser : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Base of the browsing controllers")
    // [{id, name}] in database order, for CategorySidebarColumn.
    Q_PROPERTY(QVariantList categories READ categoriesForQml NOTIFY categoriesChanged)
    Q_PROPERTY(QVariantMap counts READ countsForQml NOTIFY categoriesChanged)
    // Categories that carry a lock (shown with a lock icon; closed while the session is locked).
    Q_PROPERTY(QStringList lockedIds READ lockedIds NOTIFY categoriesChanged)
    Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY selectionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY loadingChanged)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY loadingChanged)
    Q_PROPERTY(int itemCount READ itemCount NOTIFY itemsChanged)
    // Narrow windows: whether the category column is shown.
    Q_PROPERTY(bool showCategories READ showCategories WRITE setShowCategories NOTIFY showCategoriesChanged)
    // The view's current row, kept across a reload of the same list.
    Q_PROPERTY(int currentRow READ currentRow WRITE setCurrentRow NOTIFY currentRowChanged)
    // Whether the view is on screen; a hidden section reloads once it is shown again.
    Q_PROPERTY(bool shown READ isShown WRITE setShown NOTIFY shownChanged)

  public:
    CategoryBrowser(CatalogKind kind, int pageSize, QObject *parent = nullptr);
    ~CategoryBrowser() override;

    // Tests pass their own state and gate; by default the QML AppState and the shared gate are used.
    void setState(AppState *state) { m_state = state; }
    void setGate(ParentalGate *gate) { m_gate = gate; }
    AppState *state() const;

    CatalogKind kind() const { return m_kind; }
    int pageSize() const { return m_pageSize; }
    const QList<MediaCategory> &categories() const { return m_categories; }
    const QHash<QString, qint64> &counts() const { return m_counts; }
    QVariantList categoriesForQml() const { return m_categoriesForQml; }
    QVariantMap countsForQml() const { return m_countsForQml; }
    QStringList lockedIds() const;
    QString selectedCategoryId() const { return m_selectedCategoryId; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    virtual int itemCount() const = 0;
    bool showCategories() const { return m_showCategories; }
    void setShowCategories(bool show);
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int row);
    bool isShown() const { return m_shown; }
    void setShown(bool shown);
    // Page queries started so far, and the rows the last one asked for (tests count them).
    int pageQueries() const { return m_pageQueries; }
    int lastQueryLimit() const { return m_lastQueryLimit; }
    // The filter of the rows in the model, if any.
    const std::optional<ListFilter> &shownFilter() const { return m_shownFilter; }

    // First display: loads, then follows the state's notifications. Idempotent.
    Q_INVOKABLE void start();
    // The category column's activation; `needsUnlock` asks for the PIN first.
    Q_INVOKABLE void categoryTapped(const QString &id, bool needsUnlock);
    // The view calls this on every scroll at or past 400 px before the end of the list.
    Q_INVOKABLE void loadMore();
    // Forced sync of the active playlist (the refresh button).
    Q_INVOKABLE void refresh();

    // The steps as tasks, for tests and subclasses.
    QCoro::Task<void> reloadAll();
    QCoro::Task<void> selectCategory(QString id);
    QCoro::Task<void> onCategoryTap(QString id, bool needsUnlock);
    QCoro::Task<void> loadMoreItems();
    // Replaces the list with a fresh first page without the loading flag (search, sort).
    QCoro::Task<void> reloadFirstPage();

  signals:
    void categoriesChanged();
    void selectionChanged();
    void loadingChanged();
    void itemsChanged();
    void showCategoriesChanged();
    void currentRowChanged();
    void shownChanged();
    // A first page or a further page was stored (tests wait on it).
    void pageStored(int offset, int length);
    // After a first page: the row the view makes current and shows (the kept one, or 0 for a new list).
    void positionRestored(int row);

  protected:
    // Rows already fetched; `store` puts them into the model (append for offset > 0). It is called only
    // while the controller is alive.
    struct Page
    {
        int length = 0;
        std::function<void(bool append)> store;
    };
    // Fetches at most `limit` rows at `offset` for `filter`. The controller may be gone when the database
    // answers: the task uses `this` only before its first await.
    virtual QCoro::Task<Page> fetchPage(ListFilter filter, int offset, int limit) = 0;
    virtual void clearItems() = 0;
    // After every stored page: rows [offset, offset + length) are new; `keptRow` is the row made current
    // after a first page (live: now/next).
    virtual void afterPage(int offset, int length, int keptRow)
    {
        Q_UNUSED(offset);
        Q_UNUSED(length);
        Q_UNUSED(keptRow);
    }
    // What the subclass adds to the filter of a new list (search, sort).
    virtual void completeFilter(ListFilter &filter) const { Q_UNUSED(filter); }
    // Live watches the guide revision too: same source and catalogue, new guide.
    virtual bool watchesEpg() const { return false; }
    virtual void onEpgRevision() {}
    // The selection was reset or the source changed (subclasses may reset their own state).
    virtual void onSourceChanged() {}
    // The view was shown or hidden.
    virtual void onShownChanged() {}

    QStringList excludedCategoryIds() const;
    std::optional<QString> activeSourceId() const;
    ParentalGate *gate() const;

  private:
    void onStateChanged();
    void setLoading(bool loading, bool loadingMore);
    void setSelected(const QString &id);
    void storeCategories(QList<MediaCategory> categories, QHash<QString, qint64> counts);
    // The filter for a new list from the current selection.
    ListFilter currentFilter() const;
    bool selectionKnown() const;
    // Starts a new list: pages of older lists still in flight are dropped when they arrive.
    int beginGeneration();
    // A reload while hidden: whatever is in flight is dropped, and the reload runs once the view is shown.
    void deferReload(bool sourceChanged);
    // Fetches the first rows of `filter` for generation `generation`, through `keepRow` and a margin below
    // it, and stores them unless a newer list started.
    QCoro::Task<void> loadFirstPage(int generation, ListFilter filter, int keepRow);

    const CatalogKind m_kind;
    const int m_pageSize;
    QPointer<AppState> m_state;
    QPointer<ParentalGate> m_gate;
    bool m_started = false;
    std::optional<QString> m_lastSourceId;
    int m_seenCatalogRevision = -1;
    int m_seenEpgRevision = -1;
    QList<MediaCategory> m_categories;
    QHash<QString, qint64> m_counts;
    QVariantList m_categoriesForQml;
    QVariantMap m_countsForQml;
    QString m_selectedCategoryId = kAllCategoriesId;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    bool m_showCategories = true;
    bool m_shown = true;
    bool m_reloadPending = false;
    bool m_loadingCategories = false; // a reload waits for the categories; a new list waits for it
    int m_currentRow = -1;
    int m_generation = 0;
    int m_reloadGeneration = 0;  // of the category loads: a newer reload takes over from an older one
    int m_storedGeneration = -1; // generation of the rows in the model
    std::optional<ListFilter> m_shownFilter; // filter of the rows in the model
    int m_pageQueries = 0;
    int m_lastQueryLimit = 0;
};

} // namespace orvane
