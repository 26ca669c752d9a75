#pragma once

#include "app_state.h"
#include "catalog_models.h"
#include "parental_gate.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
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

// The two fixed entries of the category column.
inline const QString kAllCategoriesId = QStringLiteral("__all__");
inline const QString kFavoritesId = QStringLiteral("__fav__");

// What the Live TV, Movies and Series sections share: the reaction to the application state, the category
// column (categories, counts, locks, the selection and its parental gate) and paging. A subclass runs the
// page query of its kind and stores the rows in its model.
//
// Every first-page load (reload, category, search, sort) takes a new generation; a page that arrives for an
// older generation is dropped, so a slow older query never overwrites a newer list. The view owns the
// controller and calls start() once; "the screen is still shown" is "the controller is alive".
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
    QVariantList categoriesForQml() const;
    QVariantMap countsForQml() const;
    QStringList lockedIds() const;
    QString selectedCategoryId() const { return m_selectedCategoryId; }
    bool loading() const { return m_loading; }
    bool loadingMore() const { return m_loadingMore; }
    bool hasMore() const { return m_hasMore; }
    virtual int itemCount() const = 0;
    bool showCategories() const { return m_showCategories; }
    void setShowCategories(bool show);
    // Page queries started so far (tests count them).
    int pageQueries() const { return m_pageQueries; }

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
    // A first page or a further page was stored (tests wait on it).
    void pageStored(int offset, int length);

  protected:
    // One page of rows, already fetched; `store` puts them into the model (append for offset > 0).
    struct Page
    {
        int length = 0;
        std::function<void(bool append)> store;
    };
    // Fetches the page at `offset` for the current selection (category filter, favourites, exclusions and
    // whatever the subclass adds: search, sort).
    virtual QCoro::Task<Page> queryPage(int offset) = 0;
    virtual void clearItems() = 0;
    // After every stored page (live: now/next).
    virtual void afterPage() {}
    // Live watches the guide revision too: same source and catalogue, new guide.
    virtual bool watchesEpg() const { return false; }
    virtual void onEpgRevision() {}
    // The selection was reset or the source changed (subclasses may reset their own state).
    virtual void onSourceChanged() {}

    // Query arguments for the current selection.
    std::optional<QString> categoryFilter() const;
    bool favoritesOnly() const { return m_selectedCategoryId == kFavoritesId; }
    QStringList excludedCategoryIds() const;
    std::optional<QString> activeSourceId() const;
    ParentalGate *gate() const;

  private:
    void onStateChanged();
    void setLoading(bool loading, bool loadingMore);
    void setSelected(const QString &id);
    // Starts a new list: pages of older lists still in flight are dropped when they arrive.
    int beginGeneration();
    // Fetches the first page for generation `generation` and stores it unless a newer one started.
    QCoro::Task<void> loadFirstPage(int generation);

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
    QString m_selectedCategoryId = kAllCategoriesId;
    bool m_loading = false;
    bool m_loadingMore = false;
    bool m_hasMore = true;
    bool m_showCategories = true;
    int m_generation = 0;
    int m_storedGeneration = -1; // generation of the rows in the model
    int m_pageQueries = 0;
};

} // namespace orvane
