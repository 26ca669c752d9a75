#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

namespace orvane {

class AppState;

// Ends the parental session when the application is hidden or suspended or its main window is minimised,
// so that categories unlocked with the PIN are hidden again when the user comes back.
class ParentalLifecycle : public QObject
{
    Q_OBJECT
  public:
    explicit ParentalLifecycle(AppState &state, QObject *parent = nullptr);

    // Follows QGuiApplication::applicationStateChanged (when a QGuiApplication exists).
    void watchApplication();
    void watchWindow(QWindow *window);

    static bool locksFor(Qt::ApplicationState state);
    static bool locksFor(Qt::WindowState state);

  public slots:
    void onApplicationStateChanged(Qt::ApplicationState state);
    void onWindowStateChanged(Qt::WindowState state);

  private:
    AppState &m_state;
};

} // namespace orvane
