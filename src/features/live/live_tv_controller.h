#pragma once

#include "catalog_models.h"
#include "category_browser.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QTimer>
#include <qqmlintegration.h>

#include <functional>

namespace orvane {

// The channel rows of the Live TV list: the loaded pages in display order and the now/next of each row.
// Pages are inserted at the end; now/next and favourite changes reach the rows through dataChanged.
class LiveChannelModel : public QAbstractListModel
{
    Q_OBJECT

  public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        LogoUrlRole,
        NumberRole,
        StreamIdRole,
        IsFavoriteRole,
        HasNowRole,
        NowTitleRole,
        NowProgressRole,
        HasNextRole,
        NextTitleRole,
        NextStartRole,
    };
    // Longest text handed to a view: a single-line layout of a huge name is slow, and elided anyway.
    static constexpr int kShownChars = 200;

    using QAbstractListModel::QAbstractListModel;

    void setClock(std::function<qint64()> nowMs) { m_nowMs = std::move(nowMs); }
    void setFavoriteCheck(std::function<bool(const QString &streamId)> check)
    {
        m_isFavorite = std::move(check);
    }

    void replace(QList<ChannelItem> channels);
    void append(QList<ChannelItem> channels);
    // The answer for `asked` guide ids (an id missing from `found` has nothing now or next); rows
    // [fromRow, toRow) are redrawn.
    void mergeNowNext(const QStringList &asked, const QHash<QString, NowNext> &found, int fromRow, int toRow);
    void clearNowNext();

    const QList<ChannelItem> &channels() const { return m_channels; }
    const QHash<QString, NowNext> &nowNext() const { return m_nowNext; }
    // Normalised guide id of a row; empty when it has none.
    QString guideIdAt(int row) const { return m_guideIds.value(row); }
    // Now/next of a row, if its guide id has any.
    const NowNext *nowNextAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

  private:
    QList<ChannelItem> m_channels;
    QStringList m_guideIds; // normalised, per row; empty when the row has none
    QHash<QString, NowNext> m_nowNext;
    std::function<qint64()> m_nowMs;
    std::function<bool(const QString &)> m_isFavorite;
};

// The Live TV section: channels of the selected category page by page, favourites and playback. Now/next is
// asked only for rows that are new (a page just stored) or near the rows on screen: a list paged deep asks
// per page, never for everything loaded again. Each minute and on a new guide the rows near the screen are
// asked again; other rows are asked again when they come near it.
class LiveTvController : public orvane::CategoryBrowser
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *channels READ channelModel CONSTANT)

  public:
    explicit LiveTvController(QObject *parent = nullptr);
    ~LiveTvController() override;

    LiveChannelModel *channelModel() { return &m_model; }
    int itemCount() const override { return m_model.rowCount(); }

    Q_INVOKABLE void play(int row);
    Q_INVOKABLE void toggleFavorite(int row);
    Q_INVOKABLE void openGuide();

    // The rows on screen, from the view on every scroll; rows coming near them are asked for now/next.
    Q_INVOKABLE void setViewport(int firstRow, int lastRow);

    // Tests fix the time now/next is asked and drawn for.
    void setClock(std::function<qint64()> nowMs) { m_clock = std::move(nowMs); }
    // The minute's refresh: every row counts as not asked again, and those near the screen are asked.
    QCoro::Task<void> loadNowNext();
    // Now/next answers stored so far (an answer from before a newer guide or refresh is dropped, not
    // counted), and guide ids asked so far.
    int nowNextApplied() const { return m_nowNextApplied; }
    int nowNextIdsAsked() const { return m_nowNextIdsAsked; }

    static constexpr int kNowNextIntervalMs = 60 * 1000;
    // Rows either side of the screen whose now/next is kept current.
    static constexpr int kNowNextMargin = 100;

  signals:
    void nowNextStored();

  protected:
    QCoro::Task<Page> fetchPage(ListFilter filter, int offset, int limit) override;
    void clearItems() override;
    void afterPage(int offset, int length, int keptRow) override;
    bool watchesEpg() const override { return true; }
    void onEpgRevision() override;
    void onSourceChanged() override;
    void onShownChanged() override;

  private:
    qint64 nowMs() const;
    // Asks now/next for the guide ids of rows [fromRow, toRow) not asked since the last refresh.
    QCoro::Task<void> askNowNext(int fromRow, int toRow);
    // Starts a refresh, or, while the view is hidden, leaves it for when it is shown.
    void refreshOrDefer();

    std::function<qint64()> m_clock;
    LiveChannelModel m_model;
    QTimer m_nowNextTimer;
    int m_nowNextEpoch = 0;      // a refresh or a new guide: earlier answers are dropped
    QSet<QString> m_askedIds;    // since the last refresh
    bool m_nowNextStale = false; // a refresh was due while hidden
    int m_viewFirst = 0;
    int m_viewLast = 0;
    int m_nowNextApplied = 0;
    int m_nowNextIdsAsked = 0;
};

} // namespace orvane
