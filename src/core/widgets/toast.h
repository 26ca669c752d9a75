#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <qqmlintegration.h>

namespace orvane {

// Transient messages (snack bars): screens call Toast.show(text); the root's SnackbarHost draws the current
// one until it times out or a newer one replaces it.
class Toast : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)

  public:
    static constexpr int kDefaultMs = 4000;

    explicit Toast(QObject *parent = nullptr);

    QString message() const { return m_message; }
    Q_INVOKABLE void show(const QString &text, int ms = kDefaultMs);
    Q_INVOKABLE void hide();

  signals:
    void messageChanged();

  private:
    QString m_message;
    QTimer m_timer;
};

} // namespace orvane
