#pragma once

#include "app_state.h"
#include "catalog_models.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <qqmlintegration.h>

#include <optional>

namespace orvane {

// What the movie and series pages share: the catalogue row they were opened with, its source, the
// favourite flag and the loading flag. The page sets `item`, then calls start() once; "the page is still
// shown" is "the controller is alive", so a result that arrives after it is gone is dropped.
class DetailController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Base of the detail controllers")
    // The row's map form (snake_case columns), as the browsing screens pass it.
    Q_PROPERTY(QVariantMap item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(QString title READ title NOTIFY itemChanged)
    Q_PROPERTY(QString posterUrl READ posterUrl NOTIFY itemChanged)
    Q_PROPERTY(QString headerUrl READ headerUrl NOTIFY detailChanged)
    Q_PROPERTY(QStringList metaPills READ metaPills NOTIFY detailChanged)
    Q_PROPERTY(QString plot READ plot NOTIFY detailChanged)
    Q_PROPERTY(QString director READ director NOTIFY detailChanged)
    Q_PROPERTY(QString cast READ cast NOTIFY detailChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool isFavorite READ isFavorite NOTIFY favoriteChanged)
    Q_PROPERTY(QString favoriteLabelKey READ favoriteLabelKey NOTIFY favoriteChanged)

  public:
    // Longest texts laid out: catalogue text may be anything, a 64 KiB title must not stall the layout.
    static constexpr int kTitleLimit = 300;
    static constexpr int kLineLimit = 200;
    static constexpr int kPlotLimit = 4000;
    static constexpr int kCreditLimit = 1000;

    DetailController(CatalogKind kind, QObject *parent);

    // Tests pass their own state; by default the QML AppState is used.
    void setState(AppState *state) { m_state = state; }
    AppState *state() const;

    QVariantMap item() const { return m_item; }
    void setItem(const QVariantMap &item);
    QString title() const;
    virtual QString posterUrl() const = 0;
    virtual QString headerUrl() const = 0;
    virtual QStringList metaPills() const = 0;
    virtual QString plot() const { return {}; }
    virtual QString director() const { return {}; }
    virtual QString cast() const { return {}; }
    bool loading() const { return m_loading; }
    bool isFavorite() const { return m_favorite; }
    QString favoriteLabelKey() const;

    // Loads once and follows the state's favourites from then on. Idempotent.
    Q_INVOKABLE void start();
    Q_INVOKABLE void toggleFavorite();

    // The playlist the row belongs to, if it is still stored.
    std::optional<MediaSource> source() const;

    // `text` cut to at most `limit` characters (never inside a surrogate pair), with an ellipsis.
    static QString clamp(const QString &text, int limit);
    // "★ " and the rating, when a rating is stored at all (an empty one still gives the star).
    static std::optional<QString> ratingPill(const OptText &rating);

  signals:
    void itemChanged();
    void detailChanged();
    void loadingChanged();
    void favoriteChanged();

  protected:
    virtual void readItem(const QVariantMap &item) = 0;
    virtual QString itemName() const = 0;
    virtual QString itemId() const = 0;
    virtual QString favoriteStreamUrl() const { return {}; }
    // Fetches the detail; runs once, from start(). Must check that the controller lives after each await.
    virtual QCoro::Task<void> load() = 0;
    void finishLoading();

  private:
    void refreshFavorite();

    const CatalogKind m_kind;
    QPointer<AppState> m_state;
    QVariantMap m_item;
    bool m_started = false;
    bool m_loading = true;
    bool m_favorite = false;
};

} // namespace orvane
