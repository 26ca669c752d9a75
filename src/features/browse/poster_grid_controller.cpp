/*
 * Poster grid behind the Movies and Series sections, built on CategoryBrowser. Each new list's
 * filter gets the trimmed search text and the sort key through completeFilter. Pages are read from
 * AppDatabase by kind and handed back as a Page whose store closure fills the PagedListModel.
 * Typing restarts a single-shot timer whose timeout replaces the list; a sort change replaces it
 * at once; opening a card goes to its kind's detail screen.
 */
#include "poster_grid_controller.h"

#include "app_database.h"
#include "detached_task.h"
#include "navigator.h"

#include <QCoro/QCoroFuture>

namespace orvane {

namespace {

const QString kNewest = QStringLiteral("newest");

// Only these three keys are accepted, so changeSort ignores any other key and leaves the current
// order alone.
bool isSortKey(const QString &key)
{
    return key == kNewest || key == QLatin1String("rating") || key == QLatin1String("az");
}

QVariant optionalText(const OptText &text)
{
    return text ? QVariant(*text) : QVariant();
}

// Takes no controller pointer, so it can finish after the controller is gone. An empty search is
// passed as no search, and any kind other than movie reads series.
QCoro::Task<QList<PosterRow>> fetchPosterRows(AppDatabase *db, CatalogKind kind, ListFilter filter,
                                              int offset, int limit)
{
    const std::optional<QString> search =
        filter.search.isEmpty() ? std::nullopt : std::optional<QString>(filter.search);
    QList<PosterRow> rows;
    if (kind == CatalogKind::movie) {
        auto future = db->getVodItems(filter.sourceId, filter.categoryId(), filter.excluded,
                                      filter.favoritesOnly(), offset, search, filter.sort, limit);
        const QList<VodItem> items = co_await future;
        rows.reserve(items.size());
        for (const VodItem &item : items)
            rows.append({item, PosterGridController::clampTitle(item.name)});
    } else {
        auto future = db->getSeriesItems(filter.sourceId, filter.categoryId(), filter.excluded,
                                         filter.favoritesOnly(), offset, search, filter.sort, limit);
        const QList<SeriesItem> items = co_await future;
        rows.reserve(items.size());
        for (const SeriesItem &item : items)
            rows.append({item, PosterGridController::clampTitle(item.name)});
    }
    co_return rows;
}

} // namespace

QHash<int, QByteArray> PosterRoles::names()
{
    return {{Title, "title"}, {PosterUrl, "posterUrl"}, {Badge, "badge"}, {ItemId, "itemId"}};
}

// A row that does not hold a movie is read as a series.
QVariant PosterRoles::data(const PosterRow &row, int role)
{
    const auto *movie = std::get_if<VodItem>(&row.item);
    const auto *series = std::get_if<SeriesItem>(&row.item);
    switch (role) {
    case Title:
        return row.title;
    case PosterUrl:
        return (movie ? movie->posterUrl : series->posterUrl).value_or(QString());
    case Badge:
        // Missing: no chip; present but empty: an empty chip.
        return optionalText(movie ? movie->rating : series->rating);
    case ItemId:
        return movie ? movie->streamId : series->seriesId;
    default:
        return {};
    }
}

PosterGridController::PosterGridController(CatalogKind kind, QObject *parent)
    : CategoryBrowser(kind, AppDatabase::kVodPageSize, parent)
{
    m_searchDebounce.setSingleShot(true);
    // A coarse timer may fire up to 5 % early.
    m_searchDebounce.setTimerType(Qt::PreciseTimer);
    m_searchDebounce.setInterval(kSearchDebounceMs);
    connect(&m_searchDebounce, &QTimer::timeout, this, &PosterGridController::runSearch);
}

QString PosterGridController::kindName() const
{
    return catalogKindName(kind());
}

QString PosterGridController::clampTitle(const QString &name)
{
    return shortenForDisplay(name, kTitleLimit);
}

// The timer restarts even when the text is unchanged, so each call delays the search by the full
// interval.
void PosterGridController::setSearchText(const QString &text)
{
    if (text != m_searchText) {
        m_searchText = text;
        emit searchTextChanged();
    }
    m_searchDebounce.start();
}

void PosterGridController::runSearch()
{
    detach(reloadFirstPage());
}

// A new sort reloads from row 0, since sameList no longer matches and no row is kept.
void PosterGridController::changeSort(const QString &key)
{
    if (key == m_sortKey || !isSortKey(key))
        return;
    m_sortKey = key;
    emit sortKeyChanged();
    detach(reloadFirstPage());
}

// An out-of-range row gives a null card from at(), so the tap is ignored.
void PosterGridController::open(int row)
{
    const PosterRow *card = m_model.at(row);
    if (!card)
        return;
    if (const auto *movie = std::get_if<VodItem>(&card->item))
        Navigator::instance()->open(QStringLiteral("Details/MovieDetailScreen"),
                                    {{QStringLiteral("item"), movie->toMap()}});
    else
        Navigator::instance()->open(QStringLiteral("Details/SeriesDetailScreen"),
                                    {{QStringLiteral("item"), std::get<SeriesItem>(card->item).toMap()}});
}

void PosterGridController::completeFilter(ListFilter &filter) const
{
    filter.search = m_searchText.trimmed();
    filter.sort = m_sortKey;
}

// The generation check in the base drops a page that arrives for an older list, so a late page
// never reaches the model.
QCoro::Task<CategoryBrowser::Page> PosterGridController::fetchPage(ListFilter filter, int offset, int limit)
{
    // Everything the fetch needs is taken before the await; the controller may be gone when the database
    // answers, and the model is touched only by `store`, which the base calls while it is alive.
    PosterGridModel *model = &m_model;
    AppDatabase *db = &state()->database();
    const CatalogKind kind = this->kind();
    auto fetch = fetchPosterRows(db, kind, std::move(filter), offset, limit);
    QList<PosterRow> rows = co_await std::move(fetch);
    const int length = int(rows.size());
    // The closure owns the rows and is mutable so they can be moved into the model; append adds
    // them after the existing rows, and replace resets the model to them.
    co_return Page{length, [model, rows = std::move(rows)](bool append) mutable {
                       if (append)
                           model->append(std::move(rows));
                       else
                           model->replace(std::move(rows));
                   }};
}

} // namespace orvane
