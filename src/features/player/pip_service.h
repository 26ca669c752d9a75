#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace orvane {

// Picture-in-picture. This desktop build has no floating player window: both requests answer false and
// nothing is sent to the platform; the window state still follows "onPipChanged" calls. UI thread only.
class PipService : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isInPipMode READ isInPipMode NOTIFY pipModeChanged)

  public:
    static constexpr auto kChannel = "zez.ivedodovuzor/pip";

    static PipService *instance();
    QCoro::Task<bool> isSupported();
    QCoro::Task<bool> enterPip(int width, int height);
    bool isInPipMode() const { return m_inPipMode; }
    // An incoming call on the channel; answers nothing.
    void handlePlatformCall(const QString &method, const QVariant &argument);
    int handlerInstallCount() const { return m_handlerInstalls; }

  signals:
    void pipModeChanged();

  private:
    using QObject::QObject;
    void ensureHandler();
    bool m_handlerInstalled = false;
    int m_handlerInstalls = 0;
    bool m_inPipMode = false;
};

// Where the TLS certificate bundle is; this build relies on the system's trust store and has none.
struct CaBundle
{
    static std::optional<QString> path();
};

} // namespace orvane
