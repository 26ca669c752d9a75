#include "mpv_video_item.h"

#include "mpv_engine.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

#include <mpv/client.h>
#include <mpv/render.h>
#include <mpv/render_gl.h>

#include <cstdlib>

namespace orvane {

Q_LOGGING_CATEGORY(lcVideo, "orvane.video")

namespace {

// Asynchronous writes (a synchronous one waits while the player opens a slow stream), sent straight to the
// handle the item holds, which may outlive the engine object. A refused value changes nothing on screen.
void applyOptions(const std::shared_ptr<mpv_handle> &handle, const QList<QPair<QString, QString>> &options)
{
    if (!handle)
        return;
    for (const auto &[name, value] : options) {
        const QByteArray n = name.toUtf8();
        const QByteArray v = value.toUtf8();
        const char *args[] = {"set", n.constData(), v.constData(), nullptr};
        mpv_command_async(handle.get(), 0, args);
    }
}

int clampMode(int mode)
{
    return mode >= 0 && mode <= 3 ? mode : 0;
}

// A frame buffer aligned for libmpv's SIMD paths (pointer and stride multiples of 64 bytes); an unaligned
// target makes it copy the whole frame.
QImage alignedImage(QSize size)
{
    constexpr qsizetype kAlign = 64;
    const qsizetype stride = (qsizetype(size.width()) * 4 + kAlign - 1) / kAlign * kAlign;
    void *data = std::aligned_alloc(kAlign, std::size_t(stride * size.height()));
    if (!data)
        return {};
    return QImage(
        static_cast<uchar *>(data), size.width(), size.height(), stride, QImage::Format_RGBX8888,
        [](void *p) { std::free(p); }, data);
}

// Holds the image node and the texture it shows; the texture is replaced with every frame.
class FrameNode : public QSGNode
{
  public:
    explicit FrameNode(QSGImageNode *image) : m_image(image) { appendChildNode(image); }
    void show(QSGTexture *texture, const QRectF &rect)
    {
        m_image->setTexture(texture);
        m_texture.reset(texture);
        m_image->setRect(rect);
    }
    void setRect(const QRectF &rect) { m_image->setRect(rect); }

  private:
    QSGImageNode *m_image;
    std::unique_ptr<QSGTexture> m_texture;
};

} // namespace

QList<QPair<QString, QString>> VideoOptions::aspectOptions(int mode)
{
    // "-1" keeps the stream's own pixel aspect (anamorphic broadcasts); a forced ratio replaces it.
    QString ratio = QStringLiteral("-1");
    QString panscan = QStringLiteral("0");
    switch (clampMode(mode)) {
    case 1:
        panscan = QStringLiteral("1"); // crop to cover the whole item
        break;
    case 2:
        ratio = QStringLiteral("16:9");
        break;
    case 3:
        ratio = QStringLiteral("4:3");
        break;
    default:
        break;
    }
    return {{QStringLiteral("keepaspect"), QStringLiteral("yes")},
            {QStringLiteral("video-aspect-override"), ratio},
            {QStringLiteral("panscan"), panscan}};
}

QList<QPair<QString, QString>> VideoOptions::scalingOptions()
{
    return {{QStringLiteral("scale"), QStringLiteral("bilinear")},
            {QStringLiteral("dscale"), QStringLiteral("bilinear")},
            {QStringLiteral("cscale"), QStringLiteral("bilinear")},
            {QStringLiteral("zimg-scaler"), QStringLiteral("bilinear")},
            {QStringLiteral("zimg-scaler-chroma"), QStringLiteral("bilinear")},
            {QStringLiteral("sws-scaler"), QStringLiteral("bilinear")}};
}

QList<QPair<QString, QString>> VideoOptions::subtitleStyleOptions()
{
    return {
        {QStringLiteral("sub-font-size"), QStringLiteral("32")},
        {QStringLiteral("sub-color"), QStringLiteral("#FFFFFFFF")},
        {QStringLiteral("sub-bold"), QStringLiteral("no")},
        {QStringLiteral("sub-italic"), QStringLiteral("no")},
        // A non-transparent back colour gives each line an opaque box; the shadow offset pads it, which
        // stands in for the taller line box.
        {QStringLiteral("sub-back-color"), QStringLiteral("#AA000000")},
        {QStringLiteral("sub-shadow-offset"), QStringLiteral("4")},
        {QStringLiteral("sub-border-size"), QStringLiteral("0")},
        {QStringLiteral("sub-blur"), QStringLiteral("0")},
        {QStringLiteral("sub-align-x"), QStringLiteral("center")},
        {QStringLiteral("sub-align-y"), QStringLiteral("bottom")},
        {QStringLiteral("sub-justify"), QStringLiteral("center")},
        {QStringLiteral("sub-margin-x"), QStringLiteral("16")},
        {QStringLiteral("sub-margin-y"), QStringLiteral("24")},
    };
}

// ---- software path ----------------------------------------------------------------------------------

MpvSoftwareVideoItem::MpvSoftwareVideoItem(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
}

MpvSoftwareVideoItem::~MpvSoftwareVideoItem()
{
    release();
}

QObject *MpvSoftwareVideoItem::engine() const
{
    return m_engine.data();
}

void MpvSoftwareVideoItem::setEngine(QObject *engine)
{
    auto *typed = qobject_cast<media::MpvEngine *>(engine);
    if (typed == m_engine)
        return;
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    release();
    setRefused(false);
    m_engine = typed;
    if (m_engine) {
        // The engine's destructor has run by then; the context goes before our hold on the handle.
        connect(m_engine, &QObject::destroyed, this, [this] {
            release();
            m_image = QImage();
            update();
            emit engineChanged();
        });
        attach();
    }
    emit engineChanged();
}

void MpvSoftwareVideoItem::setAspectMode(int mode)
{
    mode = clampMode(mode);
    if (mode == m_aspectMode)
        return;
    m_aspectMode = mode;
    applyOptions(m_handle, VideoOptions::aspectOptions(mode));
    emit aspectModeChanged();
}

void MpvSoftwareVideoItem::attach()
{
    if (!m_engine || !m_engine->isValid())
        return;
    m_handle = m_engine->sharedHandle();
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_create(&m_context, m_handle.get(), params) < 0) {
        qCWarning(lcVideo) << "software render context refused (is vo=libmpv set?)";
        m_context = nullptr;
        m_handle.reset();
        setRefused(true);
        return;
    }
    mpv_render_context_set_update_callback(m_context, &MpvSoftwareVideoItem::onMpvUpdate, this);
    applyOptions(m_handle, VideoOptions::scalingOptions() + VideoOptions::aspectOptions(m_aspectMode));
    emit readyChanged();
}

void MpvSoftwareVideoItem::setRefused(bool refused)
{
    if (refused == m_refused)
        return;
    m_refused = refused;
    emit refusedChanged();
}

void MpvSoftwareVideoItem::release()
{
    // Returns once no update callback runs; posted calls to this item die with it.
    const bool wasReady = m_context != nullptr;
    if (m_context)
        mpv_render_context_free(m_context);
    m_context = nullptr;
    m_handle.reset();
    if (wasReady)
        emit readyChanged();
}

void MpvSoftwareVideoItem::onMpvUpdate(void *self)
{
    // An mpv thread: queue only, at most one call in flight.
    auto *item = static_cast<MpvSoftwareVideoItem *>(self);
    if (!item->m_updateQueued.exchange(true))
        QMetaObject::invokeMethod(
            item,
            [item] {
                item->m_updateQueued = false;
                item->renderFrame(false);
            },
            Qt::QueuedConnection);
}

void MpvSoftwareVideoItem::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size() && m_context)
        QMetaObject::invokeMethod(
            this, [this] { renderFrame(true); }, Qt::QueuedConnection);
}

void MpvSoftwareVideoItem::renderFrame(bool force)
{
    if (!m_context)
        return;
    const uint64_t flags = mpv_render_context_update(m_context);
    const bool newFrame = flags & MPV_RENDER_UPDATE_FRAME;
    if (!newFrame && !(force && !m_image.isNull()))
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize target = (size() * dpr).toSize().expandedTo(QSize(1, 1));
    // The scene graph may still hold the last frame: draw into a fresh buffer then.
    if (m_image.size() != target || !m_image.isDetached())
        m_image = alignedImage(target);
    if (m_image.isNull())
        return;
    int sizeParam[2] = {target.width(), target.height()};
    size_t stride = size_t(m_image.bytesPerLine());
    int block = 0; // never wait for the frame's display time on the GUI thread
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, sizeParam},
        {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("rgb0")},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride},
        {MPV_RENDER_PARAM_SW_POINTER, m_image.bits()},
        {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    if (mpv_render_context_render(m_context, params) < 0)
        return;
    m_imageChanged = true;
    update();
    if (newFrame) {
        ++m_frames;
        emit framesRenderedChanged();
    }
}

QSGNode *MpvSoftwareVideoItem::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    if (m_image.isNull() || !window()) {
        delete old;
        return nullptr;
    }
    auto *node = static_cast<FrameNode *>(old);
    if (!node) {
        QSGImageNode *image = window()->createImageNode();
        image->setOwnsTexture(false);
        image->setFiltering(QSGTexture::Linear);
        node = new FrameNode(image);
        m_imageChanged = true;
    }
    if (m_imageChanged) {
        node->show(window()->createTextureFromImage(m_image), boundingRect());
        m_imageChanged = false;
    } else {
        node->setRect(boundingRect());
    }
    return node;
}

// ---- OpenGL path ------------------------------------------------------------------------------------

namespace {

// What the mpv thread may touch: set once before the context exists, outlives the renderer.
struct UpdateSink
{
    QPointer<MpvOpenGlVideoItem> item;
    std::atomic<bool> queued{false};
};

void *glProcAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(name)) : nullptr;
}

// Lives on the render thread. The context is made there with its GL context current and freed there,
// before this renderer lets go of the handle.
class MpvGlRenderer : public QQuickFramebufferObject::Renderer
{
  public:
    explicit MpvGlRenderer(MpvOpenGlVideoItem *item)
        : m_sink(std::make_shared<UpdateSink>()), m_frames(item->frameCounter())
    {
        m_sink->item = item;
    }

    ~MpvGlRenderer() override { releaseContext(); }

    void synchronize(QQuickFramebufferObject *item) override
    {
        m_wanted = static_cast<MpvOpenGlVideoItem *>(item)->handleForRenderer();
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        return new QOpenGLFramebufferObject(size);
    }

    void render() override
    {
        if (m_handle != m_wanted) {
            releaseContext();
            m_handle = m_wanted;
            m_refused = false;
        }
        if (!m_context && m_handle && !m_refused)
            createContext();
        QOpenGLFramebufferObject *fbo = framebufferObject();
        if (!m_context) {
            QOpenGLFunctions *gl = QOpenGLContext::currentContext()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
            QQuickOpenGLUtils::resetOpenGLState();
            return;
        }
        const uint64_t flags = mpv_render_context_update(m_context);
        mpv_opengl_fbo target{static_cast<int>(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flip = 0; // the framebuffer object is shown upright as it is
        int block = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_OPENGL_FBO, &target},
            {MPV_RENDER_PARAM_FLIP_Y, &flip},
            {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(m_context, params);
        QQuickOpenGLUtils::resetOpenGLState();
        if (flags & MPV_RENDER_UPDATE_FRAME)
            m_frames->fetch_add(1);
    }

  private:
    static void onMpvUpdate(void *self)
    {
        // An mpv thread: queue to the GUI thread through the application object, since the item may go
        // before this renderer does. The weak pointer is only dereferenced there.
        std::shared_ptr<UpdateSink> sink = static_cast<MpvGlRenderer *>(self)->m_sink;
        if (sink->queued.exchange(true))
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [sink] {
                sink->queued = false;
                if (MpvOpenGlVideoItem *item = sink->item.data()) {
                    item->update();
                    emit item->framesRenderedChanged();
                }
            },
            Qt::QueuedConnection);
    }

    void createContext()
    {
        mpv_opengl_init_params init{&glProcAddress, nullptr};
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (mpv_render_context_create(&m_context, m_handle.get(), params) < 0) {
            qCWarning(lcVideo) << "OpenGL render context refused (is vo=libmpv set?)";
            m_context = nullptr;
            m_refused = true; // not again for this engine
            notifyItem(&MpvOpenGlVideoItem::renderContextRefused);
            return;
        }
        mpv_render_context_set_update_callback(m_context, &MpvGlRenderer::onMpvUpdate, this);
        notifyItem(&MpvOpenGlVideoItem::renderContextReady);
    }

    // Tells the item on the GUI thread, only while it still shows the engine of this context.
    void notifyItem(void (MpvOpenGlVideoItem::*what)())
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [sink = m_sink, handle = std::weak_ptr<mpv_handle>(m_handle), what] {
                MpvOpenGlVideoItem *item = sink->item.data();
                if (item && !handle.expired() && item->handleForRenderer() == handle.lock())
                    (item->*what)();
            },
            Qt::QueuedConnection);
    }

    void releaseContext()
    {
        if (m_context)
            mpv_render_context_free(m_context);
        m_context = nullptr;
        m_handle.reset(); // may destroy the handle, when the engine is already gone
    }

    std::shared_ptr<UpdateSink> m_sink;
    std::shared_ptr<std::atomic<int>> m_frames;
    std::shared_ptr<mpv_handle> m_wanted; // the item's engine, copied in synchronize
    std::shared_ptr<mpv_handle> m_handle; // the one m_context belongs to
    mpv_render_context *m_context = nullptr;
    bool m_refused = false;
};

} // namespace

MpvOpenGlVideoItem::MpvOpenGlVideoItem(QQuickItem *parent) : QQuickFramebufferObject(parent) {}

MpvOpenGlVideoItem::~MpvOpenGlVideoItem() = default;

QQuickFramebufferObject::Renderer *MpvOpenGlVideoItem::createRenderer() const
{
    return new MpvGlRenderer(const_cast<MpvOpenGlVideoItem *>(this));
}

QObject *MpvOpenGlVideoItem::engine() const
{
    return m_engine.data();
}

void MpvOpenGlVideoItem::setEngine(QObject *engine)
{
    auto *typed = qobject_cast<media::MpvEngine *>(engine);
    if (typed == m_engine)
        return;
    if (m_engine)
        disconnect(m_engine, nullptr, this, nullptr);
    setReady(false);
    setRefused(false);
    m_engine = typed;
    m_handle = m_engine && m_engine->isValid() ? m_engine->sharedHandle() : nullptr;
    if (m_engine) {
        connect(m_engine, &QObject::destroyed, this, &MpvOpenGlVideoItem::onEngineDestroyed);
        applyOptions(m_handle, VideoOptions::scalingOptions() + VideoOptions::aspectOptions(m_aspectMode));
    }
    update();
    emit engineChanged();
}

void MpvOpenGlVideoItem::renderContextReady()
{
    setReady(true);
}

void MpvOpenGlVideoItem::renderContextRefused()
{
    setRefused(true);
}

void MpvOpenGlVideoItem::setRefused(bool refused)
{
    if (refused == m_refused)
        return;
    m_refused = refused;
    emit refusedChanged();
}

void MpvOpenGlVideoItem::setReady(bool ready)
{
    if (ready == m_ready)
        return;
    m_ready = ready;
    emit readyChanged();
}

void MpvOpenGlVideoItem::onEngineDestroyed()
{
    setReady(false);
    // The renderer frees its context and drops its own hold on the handle at its next frame.
    m_handle.reset();
    update();
    emit engineChanged();
}

void MpvOpenGlVideoItem::setAspectMode(int mode)
{
    mode = clampMode(mode);
    if (mode == m_aspectMode)
        return;
    m_aspectMode = mode;
    applyOptions(m_handle, VideoOptions::aspectOptions(mode));
    emit aspectModeChanged();
}

} // namespace orvane
