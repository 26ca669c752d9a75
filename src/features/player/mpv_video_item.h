#pragma once

#include <QImage>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QQuickFramebufferObject>
#include <QQuickItem>
#include <QString>
#include <qqmlintegration.h>

#include <atomic>
#include <memory>

struct mpv_handle;
struct mpv_render_context;

namespace orvane {

namespace media {
class MpvEngine;
}

// Engine settings shared by both video items.
struct VideoOptions
{
    // Properties that draw an aspect mode (0 fit, 1 fill, 2 16:9, 3 4:3, as PlayerController::AspectMode)
    // into the whole item: libmpv letterboxes, crops or stretches, so the item never scales the picture.
    static QList<QPair<QString, QString>> aspectOptions(int mode);
    // Plain bilinear scaling on both paths: the picture is shown with low filter quality, which keeps the
    // software path's cost down (libmpv's default software scaler is lanczos).
    static QList<QPair<QString, QString>> scalingOptions();
    // Subtitle look, set when the engine is created. libmpv sizes text and margins for a 720-px-high
    // window and scales them with the window, so the pixel values hold at 720 px.
    static QList<QPair<QString, QString>> subtitleStyleOptions();
};

// Draws an engine's video with libmpv's software renderer into an image on the GUI thread, shown as an
// image node. Works on every scene graph backend, including the software one. The engine needs
// vo=libmpv.
class MpvSoftwareVideoItem : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(int aspectMode READ aspectMode WRITE setAspectMode NOTIFY aspectModeChanged)
    Q_PROPERTY(int framesRendered READ framesRendered NOTIFY framesRenderedChanged)
    // The render context for the engine exists. libmpv 0.35 ends a file with an error when its video
    // starts before that: open the first file once this is true.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    // libmpv refused the render context for the current engine: no picture will come.
    Q_PROPERTY(bool refused READ isRefused NOTIFY refusedChanged)

  public:
    explicit MpvSoftwareVideoItem(QQuickItem *parent = nullptr);
    ~MpvSoftwareVideoItem() override;

    QObject *engine() const;
    void setEngine(QObject *engine);
    int aspectMode() const { return m_aspectMode; }
    void setAspectMode(int mode);
    int framesRendered() const { return m_frames; }
    bool isReady() const { return m_context != nullptr; }
    bool isRefused() const { return m_refused; }

  signals:
    void engineChanged();
    void aspectModeChanged();
    void framesRenderedChanged();
    void readyChanged();
    void refusedChanged();

  protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

  private:
    static void onMpvUpdate(void *self);
    void attach();
    void release();
    void renderFrame(bool force);
    void setRefused(bool refused);

    QPointer<media::MpvEngine> m_engine;
    bool m_refused = false;
    std::shared_ptr<mpv_handle> m_handle; // keeps the handle alive until the context is freed
    mpv_render_context *m_context = nullptr;
    int m_aspectMode = 0;
    int m_frames = 0;
    QImage m_image;
    bool m_imageChanged = false;
    std::atomic<bool> m_updateQueued{false};
};

// Draws an engine's video with libmpv's OpenGL renderer into a framebuffer object on the scene graph's
// render thread. Needs the OpenGL scene graph. The engine needs vo=libmpv.
class MpvOpenGlVideoItem : public QQuickFramebufferObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(int aspectMode READ aspectMode WRITE setAspectMode NOTIFY aspectModeChanged)
    Q_PROPERTY(int framesRendered READ framesRendered NOTIFY framesRenderedChanged)
    // As MpvSoftwareVideoItem::ready; here the context is made at the item's next frame.
    Q_PROPERTY(bool ready READ isReady NOTIFY readyChanged)
    // As MpvSoftwareVideoItem::refused (the OpenGL context can be refused where software rendering works).
    Q_PROPERTY(bool refused READ isRefused NOTIFY refusedChanged)

  public:
    explicit MpvOpenGlVideoItem(QQuickItem *parent = nullptr);
    ~MpvOpenGlVideoItem() override;

    QObject *engine() const;
    void setEngine(QObject *engine);
    int aspectMode() const { return m_aspectMode; }
    void setAspectMode(int mode);
    int framesRendered() const { return m_frames->load(); }
    bool isReady() const { return m_ready; }
    bool isRefused() const { return m_refused; }

    Renderer *createRenderer() const override;
    // Called on the GUI thread once the renderer has made its render context for the current engine, or
    // libmpv refused it.
    void renderContextReady();
    void renderContextRefused();

    // Read by the renderer while the GUI thread is blocked (synchronize).
    std::shared_ptr<mpv_handle> handleForRenderer() const { return m_handle; }
    std::shared_ptr<std::atomic<int>> frameCounter() const { return m_frames; }

  signals:
    void engineChanged();
    void aspectModeChanged();
    void framesRenderedChanged();
    void readyChanged();
    void refusedChanged();

  private:
    void onEngineDestroyed();
    void setReady(bool ready);
    void setRefused(bool refused);

    QPointer<media::MpvEngine> m_engine;
    std::shared_ptr<mpv_handle> m_handle;
    int m_aspectMode = 0;
    bool m_ready = false;
    bool m_refused = false;
    std::shared_ptr<std::atomic<int>> m_frames = std::make_shared<std::atomic<int>>(0);
};

} // namespace orvane
