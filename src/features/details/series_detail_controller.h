#pragma once

#include "detail_controller.h"
#include "paged_list_model.h"
#include "playback_request.h"

#include <QAbstractItemModel>
#include <QVariantList>

namespace orvane {

// One episode row of the page, with its texts already clamped and its picture chosen.
struct EpisodeRow
{
    qint64 episodeNum = 0;
    QString title;
    QString duration;
    QString thumbnailUrl;  // the episode's, else the series poster
    QString fallbackTitle; // "E7": the initials shown without any picture
};

struct EpisodeRoles
{
    enum { EpisodeNum = Qt::UserRole + 1, Title, Duration, ThumbnailUrl, FallbackTitle };
    static QHash<int, QByteArray> names();
    static QVariant data(const EpisodeRow &row, int role);
};

// The series page: the row it was opened with, its seasons (from the panel for Xtream accounts, from
// the stored episodes for playlists), the selected season's episodes and playback with the season
// attached, so the player can step to the next or previous episode.
// The base is named in full: the QML type registrar matches the name as written.
class SeriesDetailController : public orvane::DetailController
{
    Q_OBJECT
    QML_ELEMENT
    // Season numbers in the order shown.
    Q_PROPERTY(QVariantList seasons READ seasonsForQml NOTIFY detailChanged)
    // -1 while no season is selected.
    Q_PROPERTY(qint64 selectedSeason READ selectedSeason NOTIFY selectionChanged)
    // The selected season's rows (a list model; QObject for the QML tooling).
    Q_PROPERTY(QObject *episodes READ episodesObject CONSTANT)
    // Position of the selected season in `seasons`, -1 without one.
    Q_PROPERTY(int selectedSeasonIndex READ selectedSeasonIndex NOTIFY selectionChanged)
    // Loaded (or failed) with no season at all.
    Q_PROPERTY(bool noEpisodes READ noEpisodes NOTIFY detailChanged)

  public:
    explicit SeriesDetailController(QObject *parent = nullptr);

    const SeriesItem &series() const { return m_series; }
    const SeriesDetail &detail() const { return m_detail; }

    QString posterUrl() const override { return m_series.posterUrl.value_or(QString()); }
    QString headerUrl() const override;
    QStringList metaPills() const override;
    QString plot() const override;

    QVariantList seasonsForQml() const;
    qint64 selectedSeason() const { return m_selectedSeason ? *m_selectedSeason : -1; }
    QAbstractItemModel *episodes() { return &m_episodes; }
    QObject *episodesObject() { return &m_episodes; }
    int selectedSeasonIndex() const;
    const QList<EpisodeRow> &episodeRows() const { return m_episodes.rows(); }
    bool noEpisodes() const { return !loading() && m_detail.seasons.isEmpty(); }
    // The selected season's episodes, in order.
    QList<EpisodeItem> selectedEpisodes() const;

    // Panels number seasons as they like, past 32 bits too.
    Q_INVOKABLE void selectSeason(qint64 season);
    // The request for the episode at `index` of the selected season; nothing outside it.
    std::optional<PlaybackRequest> episodeRequest(int index) const;
    Q_INVOKABLE void playEpisode(int index);

  signals:
    void selectionChanged();

  protected:
    void readItem(const QVariantMap &item) override { m_series = SeriesItem::fromMap(item); }
    QString itemName() const override { return m_series.name; }
    QString itemId() const override { return m_series.seriesId; }
    QCoro::Task<void> load() override;

  private:
    void fillEpisodes();

    SeriesItem m_series;
    SeriesDetail m_detail;
    std::optional<qint64> m_selectedSeason;
    PagedListModel<EpisodeRow, EpisodeRoles> m_episodes;
};

} // namespace orvane
