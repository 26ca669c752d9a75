#pragma once

#include "detail_controller.h"
#include "playback_request.h"

namespace orvane {

// The movie page: the row it was opened with, the extended detail of Xtream movies, Play and the
// favourite. Other sources (and a row whose playlist is gone) fetch nothing and show the row alone.
// The base is named in full: the QML type registrar matches the name as written.
class MovieDetailController : public orvane::DetailController
{
    Q_OBJECT
    QML_ELEMENT

  public:
    explicit MovieDetailController(QObject *parent = nullptr);

    const VodItem &movie() const { return m_movie; }
    const VodDetail &detail() const { return m_detail; }

    QString posterUrl() const override { return m_movie.posterUrl.value_or(QString()); }
    QString headerUrl() const override;
    QStringList metaPills() const override;
    QString plot() const override;
    QString director() const override;
    QString cast() const override;

    // What Play hands to the launcher: without a subtitle until the detail has a genre.
    PlaybackRequest playRequest() const;
    Q_INVOKABLE void play();

  protected:
    void readItem(const QVariantMap &item) override { m_movie = VodItem::fromMap(item); }
    QString itemName() const override { return m_movie.name; }
    QString itemId() const override { return m_movie.streamId; }
    QString favoriteStreamUrl() const override { return m_movie.streamUrl; }
    QCoro::Task<void> load() override;

  private:
    VodItem m_movie;
    VodDetail m_detail;
};

} // namespace orvane
