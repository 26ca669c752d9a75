#pragma once

#include "catalog_models.h"
#include "category_browser.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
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
    void setNowNext(QHash<QString, NowNext> nowNext);

    const QList<ChannelItem> &channels() const { return m_channels; }
    const QHash<QString, NowNext> &nowNext() const { return m_nowNext; }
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

// The Live TV section: channels of the selected category page by page, their now/next refreshed after every
// page, on a new guide and every minute, favourites and playback.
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

    // Tests fix the time now/next is asked and drawn for.
    void setClock(std::function<qint64()> nowMs) { m_clock = std::move(nowMs); }
    QCoro::Task<void> loadNowNext();
    // Now/next answers stored so far (an answer for an older request is dropped, not counted).
    int nowNextApplied() const { return m_nowNextApplied; }

    static constexpr int kNowNextIntervalMs = 60 * 1000;

  signals:
    void nowNextStored();

  protected:
    QCoro::Task<Page> queryPage(int offset) override;
    void clearItems() override;
    void afterPage() override;
    bool watchesEpg() const override { return true; }
    void onEpgRevision() override;

  private:
    qint64 nowMs() const;

    std::function<qint64()> m_clock;
    LiveChannelModel m_model;
    QTimer m_nowNextTimer;
    int m_nowNextGeneration = 0;
    int m_nowNextApplied = 0;
};

} // namespace orvane
