#pragma once

#include "category_browser.h"
#include "paged_list_model.h"

#include <QTimer>
#include <qqmlintegration.h>

#include <variant>

namespace orvane {

// One card of the movie or series grid: the record it opens and the title as drawn.
struct PosterRow
{
    std::variant<VodItem, SeriesItem> item;
    QString title; // clamped: catalogue names can be any length
};

struct PosterRoles
{
    enum Role { Title = Qt::UserRole + 1, PosterUrl, Badge, ItemId };
    static QHash<int, QByteArray> names();
    static QVariant data(const PosterRow &row, int role);
};

// The grid's rows, appended page by page (a named type so that QML knows it).
class PosterGridModel : public PagedListModel<PosterRow, PosterRoles>
{
    Q_OBJECT
    QML_ANONYMOUS

  public:
    using PagedListModel::PagedListModel;
};

// The Movies and Series sections: the category browser with search (debounced), three sort orders and a
// grid model appended page by page. The two kinds differ only in their query and the detail page they
// open; the thin subclasses below fix the kind.
class PosterGridController : public orvane::CategoryBrowser
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Use MovieGridController or SeriesGridController")
    Q_PROPERTY(QString kind READ kindName CONSTANT)
    Q_PROPERTY(orvane::PosterGridModel *model READ model CONSTANT)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(QString sortKey READ sortKey NOTIFY sortKeyChanged)

  public:
    static constexpr int kSearchDebounceMs = 220;
    static constexpr int kTitleLimit = 200;

    PosterGridController(CatalogKind kind, QObject *parent = nullptr);

    QString kindName() const;
    PosterGridModel *model() { return &m_model; }
    const PosterGridModel &rows() const { return m_model; }
    int itemCount() const override { return int(m_model.size()); }

    QString searchText() const { return m_searchText; }
    // Every change restarts the debounce; the list follows 220 ms after the last one.
    void setSearchText(const QString &text);
    Q_INVOKABLE void clearSearch() { setSearchText(QString()); }
    bool searchPending() const { return m_searchDebounce.isActive(); }
    // Tests lengthen the delay to act inside it.
    void setSearchDelayMs(int ms) { m_searchDebounce.setInterval(ms); }

    QString sortKey() const { return m_sortKey; }
    // "newest", "rating" or "az"; the same key again does nothing.
    Q_INVOKABLE void changeSort(const QString &key);

    // Opens the detail page of the card at `row`.
    Q_INVOKABLE void open(int row);

    static QString clampTitle(const QString &name);

  signals:
    void searchTextChanged();
    void sortKeyChanged();

  protected:
    QCoro::Task<Page> fetchPage(ListFilter filter, int offset, int limit) override;
    void clearItems() override { m_model.clear(); }
    void completeFilter(ListFilter &filter) const override;

  private:
    void runSearch();

    PosterGridModel m_model;
    QString m_searchText;
    QString m_sortKey = QStringLiteral("newest");
    QTimer m_searchDebounce; // a member: it stops with the controller
};

class MovieGridController : public orvane::PosterGridController
{
    Q_OBJECT
    QML_ELEMENT

  public:
    explicit MovieGridController(QObject *parent = nullptr) : PosterGridController(CatalogKind::movie, parent)
    {
    }
};

class SeriesGridController : public orvane::PosterGridController
{
    Q_OBJECT
    QML_ELEMENT

  public:
    explicit SeriesGridController(QObject *parent = nullptr)
        : PosterGridController(CatalogKind::series, parent)
    {
    }
};

} // namespace orvane
