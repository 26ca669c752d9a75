#pragma once

#include <QAbstractNativeEventFilter>
#include <QWindow>

namespace orvane::host {

// Windows only: themes the window's title bar now and again whenever the system's colourisation changes.
class TitleBarWatch : public QAbstractNativeEventFilter
{
  public:
    explicit TitleBarWatch(QWindow *window);
    ~TitleBarWatch() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

  private:
    QWindow *m_window;
};

} // namespace orvane::host
