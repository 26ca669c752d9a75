#pragma once

#include <QObject>
#include <QString>

namespace orvane {

// Keeps the display awake for as long as the object lives (the player page holds one while it is open).
// Linux: the desktop's screen-saver inhibit over the session D-Bus (org.freedesktop.ScreenSaver), released
// on destruction; silently nothing where there is no session bus or no such service. Windows:
// SetThreadExecutionState. Never blocks the UI thread. UI thread only.
class KeepDisplayOn : public QObject
{
    Q_OBJECT

  public:
    // `reason` is shown by desktops that list inhibitors.
    explicit KeepDisplayOn(const QString &reason, QObject *parent = nullptr);
    ~KeepDisplayOn() override;

    // True once the platform confirmed the lock (Linux: the inhibit call answered with a cookie).
    bool isHeld() const;

  signals:
    void heldChanged();

  private:
    struct Impl;
    Impl *d;
};

} // namespace orvane
