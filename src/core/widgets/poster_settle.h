#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <qqmlintegration.h>

namespace orvane {

// Holds a poster's address back until it has stayed for `delay` ms, so a poster that only flies past
// while a key is held (created and destroyed within that time) starts no download, decode or texture
// upload. An empty address passes at once.
class PosterSettle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString address READ address WRITE setAddress NOTIFY addressChanged)
    Q_PROPERTY(QString settled READ settled NOTIFY settledChanged)
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)

  public:
    static constexpr int kDefaultDelayMs = 100;

    explicit PosterSettle(QObject *parent = nullptr);

    QString address() const { return m_address; }
    void setAddress(const QString &address);
    QString settled() const { return m_settled; }
    int delay() const { return m_timer.interval(); }
    void setDelay(int ms);

  signals:
    void addressChanged();
    void settledChanged();
    void delayChanged();

  private:
    void settle();

    QString m_address;
    QString m_settled;
    QTimer m_timer;
};

} // namespace orvane
