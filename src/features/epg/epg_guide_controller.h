#pragma once

#include "app_state.h"
#include "catalog_models.h"
#include "epg_guide_models.h"
#include "parental_gate.h"
#include "playback_request.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <qqmlintegration.h>

#include <functional>

namespace orvane {

// The programme guide page: a fixed 24-hour window, one row per channel with guide data (at most 150),
// programme cells laid out at 3 px a minute right of the channel column, and the focus walk of a remote
// over the grid. The grid is one focus stop: the controller holds the focused (row, cell), cell -1 being
// the channel cell, and answers the scroll offset each move needs. The view owns the controller and calls
// start() once; "the page is still shown" is "the controller is alive".
class EpgGuideController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *rows READ rowsModel CONSTANT)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY rowsChanged)
    // [{id, name, locked}]: "All" first, then every live category.
    Q_PROPERTY(QVariantList categories READ categoriesForQml NOTIFY categoriesChanged)
    Q_PROPERTY(QString selectedCategoryId READ selectedCategoryId NOTIFY selectionChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    // The application window's width; it picks the channel column width.
    Q_PROPERTY(qreal windowWidth READ windowWidth WRITE setWindowWidth NOTIFY geometryChanged)
    Q_PROPERTY(int channelColumnWidth READ channelColumnWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY geometryChanged)
    Q_PROPERTY(qreal nowX READ nowX NOTIFY rowsChanged)
    Q_PROPERTY(QStringList headerLabels READ headerLabels NOTIFY windowChanged)
    Q_PROPERTY(qint64 windowStartMs READ windowStartMs NOTIFY windowChanged)
    Q_PROPERTY(qint64 windowEndMs READ windowEndMs NOTIFY windowChanged)
    Q_PROPERTY(int focusRow READ focusRow NOTIFY focusChanged)
    Q_PROPERTY(int focusCell READ focusCell NOTIFY focusChanged)
    Q_PROPERTY(QString focusText READ focusText NOTIFY focusChanged)

  public:
    static constexpr qreal kPxPerMinute = 3;
    static constexpr qreal kHalfHourPx = 90;
    static constexpr qreal kTimelineWidth = 4320;
    static constexpr int kRowHeight = 64;
    static constexpr qreal kMinCellWidth = 8;
    static constexpr qreal kCellGap = 3;
    // The horizontal range of instantiated cells moves in steps of this many pixels.
    static constexpr qreal kRangeStep = 360;
    static constexpr int kTitleMax = 200;
    static constexpr qint64 kWindowMs = 24LL * 3600 * 1000;

    enum Direction { Left, Right, Up, Down };
    Q_ENUM(Direction)

    // `clock` defaults to the local time; tests pass their own before start().
    explicit EpgGuideController(QObject *parent = nullptr);
    ~EpgGuideController() override;

    void setState(AppState *state) { m_state = state; }
    void setGate(ParentalGate *gate) { m_gate = gate; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The window for a local time: seconds dropped, minutes down to 0 or 30, minus one hour.
    static qint64 windowStartFor(const QDateTime &localNow);
    // Cell geometry for programme [s, e) in window [w, w + 24 h) behind a column `c` wide; nothing when
    // the cell is not drawn.
    struct Geometry
    {
        qreal left = 0;
        qreal width = 0;
    };
    static std::optional<Geometry> cellGeometry(qint64 s, qint64 e, qint64 w, qreal c);

    QObject *rowsModel() const { return m_rows; }
    const GuideRowsModel &rows() const { return *m_rows; }
    int rowCount() const { return int(m_rows->rows().size()); }
    const QList<MediaCategory> &categories() const { return m_categories; }
    QVariantList categoriesForQml() const;
    QString selectedCategoryId() const { return m_selectedCategoryId; }
    bool loading() const { return m_loading; }
    qreal windowWidth() const { return m_windowWidth; }
    void setWindowWidth(qreal width);
    int channelColumnWidth() const { return m_windowWidth >= 720 ? 176 : 112; }
    qreal contentWidth() const { return channelColumnWidth() + kTimelineWidth; }
    qreal nowX() const;
    QStringList headerLabels() const;
    qint64 windowStartMs() const { return m_windowStartMs; }
    qint64 windowEndMs() const { return m_windowStartMs + kWindowMs; }
    qint64 builtNowMs() const { return m_nowMs; }
    int focusRow() const { return m_focusRow; }
    int focusCell() const { return m_focusCell; }
    QString focusText() const;
    // Loads started so far (tests count them).
    int loads() const { return m_loads; }

    // First display: fixes the window, loads, then follows the state's notifications. Idempotent.
    // `categoryId`: the category the page opens on (the one Live TV shows); "All" when empty, favourites,
    // locked or unknown.
    Q_INVOKABLE void start(const QString &categoryId = QString());
    Q_INVOKABLE void categoryTapped(const QString &id, bool needsUnlock);
    // The refresh button: the guide download when it is due.
    Q_INVOKABLE void syncEpg();
    Q_INVOKABLE void playChannel(int row);
    // {onAir, title, line, description} of a cell, the on-air flag taken now.
    Q_INVOKABLE QVariantMap programDetails(int row, int cell) const;

    // The scroll offset that shows whole the programmes on air in the rows a viewport `viewWidth` x
    // `viewHeight` shows first (as far as the current time stays in sight), from a half-hour mark so that
    // the first time label is not cut; once per page (-1 afterwards or without rows).
    Q_INVOKABLE qreal takeInitialReveal(qreal viewWidth, qreal viewHeight);
    Q_INVOKABLE qreal initialRevealX(qreal viewWidth, qreal viewHeight) const;
    // A programme at `left` whose start lies under the pinned column is shown 8 px right of it.
    Q_INVOKABLE qreal revealProgramX(qreal left, qreal scrollX) const;
    // The horizontal scroll moved: rows instantiate the cells around [scrollX, scrollX + viewWidth].
    Q_INVOKABLE void setViewport(qreal scrollX, qreal viewWidth);
    // The grid took the focus: keeps a focus still valid, else the programme on air in the first row when it
    // shows, else the first programme shown there. Answers the scroll offset to show it.
    Q_INVOKABLE qreal enterGrid(qreal scrollX, qreal viewWidth);
    // An arrow key inside the grid. Answers the new scroll offset, or -1 when the key leaves the grid (Up
    // from the first row).
    Q_INVOKABLE qreal moveFocus(int direction, qreal scrollX, qreal viewWidth);
    // Page and Home/End keys: `rows` rows down (up when negative), stopping at the first and last row and
    // keeping the time as Up and Down do. Answers the new scroll offset.
    Q_INVOKABLE qreal moveRows(int rows, qreal scrollX, qreal viewWidth);
    // A click on a cell (-1: the channel cell) moves the focus there.
    Q_INVOKABLE void focusAt(int row, int cell);

    // The steps as tasks, for tests.
    QCoro::Task<void> load();
    QCoro::Task<void> onCategoryTap(QString id, bool needsUnlock);
    PlaybackRequest requestFor(int row) const;

  signals:
    void rowsChanged();
    void categoriesChanged();
    void selectionChanged();
    void loadingChanged();
    void geometryChanged();
    // The window is fixed once, by start().
    void windowChanged();
    void focusChanged();
    // The first rows are there (sent a turn of the event loop later, once the view has laid them out): the
    // view scrolls to the current time.
    void revealRequested();
    // A load stored its result (tests wait on it).
    void loaded();

  private:
    AppState *state() const;
    ParentalGate *gate() const;
    QDateTime now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }
    void onStateChanged();
    void setLoading(bool loading);
    // Lays out every row's cells with the current column width and time.
    void build();
    void setFocus(int row, int cell);
    qreal scrollFor(int row, int cell, qreal scrollX, qreal viewWidth) const;
    // Focuses row `target` at the time of the focused programme.
    void focusRowAtSameTime(int target, qreal scrollX, qreal viewWidth);
    int firstShownCell(int row, qreal scrollX) const;
    int cellAt(int row, qreal x) const;
    void applyRange();
    QList<bool> lockFlags() const;

    QPointer<AppState> m_state;
    QPointer<ParentalGate> m_gate;
    std::function<QDateTime()> m_clock;
    GuideRowsModel *m_rows;
    bool m_started = false;
    bool m_loadedOnce = false;
    bool m_revealed = false;
    int m_seenCatalogRevision = -1;
    int m_seenEpgRevision = -1;
    std::optional<QString> m_seenSourceId;
    qint64 m_windowStartMs = 0;
    qint64 m_nowMs = 0;
    qreal m_windowWidth = 1280;
    QList<MediaCategory> m_categories;
    QList<bool> m_lockFlags;
    QString m_selectedCategoryId;
    QList<ChannelItem> m_channels;
    QHash<QString, QList<EpgProgram>> m_programs;
    bool m_loading = true;
    int m_generation = 0;
    int m_loads = 0;
    qreal m_rangeFrom = 0;
    qreal m_rangeTo = 2400;
    int m_focusRow = -1;
    int m_focusCell = -1;
};

} // namespace orvane
