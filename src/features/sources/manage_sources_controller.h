#pragma once

#include "app_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qqmlintegration.h>

namespace orvane {

// The playlist manager's verbs; the list itself is AppState.sources.
class ManageSourcesController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool deleting READ deleting NOTIFY deletingChanged)

  public:
    explicit ManageSourcesController(QObject *parent = nullptr);

    void setState(AppState *state) { m_state = state; }
    bool deleting() const { return m_deleting > 0; }

    // Makes a playlist source (Xtream, M3U address or file) active; any other source is ignored.
    Q_INVOKABLE bool activate(const QString &id);
    // Removes the source; `deleted` follows once it is gone, or `failed` when it could not be removed, if
    // this screen still lives.
    Q_INVOKABLE void remove(const QString &id);

  signals:
    void deletingChanged();
    void deleted();
    void failed();

  private:
    QCoro::Task<void> run(QString id);

    QPointer<AppState> m_state;
    int m_deleting = 0;
};

} // namespace orvane
