#include "platform/video_surface.h"

#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QQuickOpenGLUtils>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>
#include <QtQml>
#include <mutex>

namespace quenna {

struct VideoSurface::FrameAnnouncer {
    std::mutex mutex;
    VideoSurface* item = nullptr;

    // Called on one of mpv's threads; the item is told on its own thread.
    void announce() {
        const std::lock_guard lock(mutex);
        if (item)
            QMetaObject::invokeMethod(item, &QQuickItem::update, Qt::QueuedConnection);
    }
};

namespace {

void* glProcAddress(void*, const char* name) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void*>(context->getProcAddress(QByteArray(name))) : nullptr;
}

// Lives on the render thread with its frame renderer, so the render context is freed there.
class SurfaceRenderer : public QQuickFramebufferObject::Renderer {
public:
    explicit SurfaceRenderer(std::shared_ptr<VideoSurface::FrameAnnouncer> announcer)
        : m_announcer(std::move(announcer)) {}

    QOpenGLFramebufferObject* createFramebufferObject(const QSize& size) override {
        return new QOpenGLFramebufferObject(size);
    }

    // Runs while the GUI thread is blocked, so the item and its player can be read safely.
    void synchronize(QQuickFramebufferObject* item) override {
        MpvPlayer* player = static_cast<VideoSurface*>(item)->player();
        if (m_frames && m_frames->draws(player))
            return;
        m_frames.reset(); // another player, or the old one was disposed
        if (player)
            m_frames = player->createFrameRenderer(glProcAddress, nullptr,
                                                   [announcer = m_announcer] { announcer->announce(); });
    }

    void render() override {
        QOpenGLFramebufferObject* target = framebufferObject();
        if (m_frames) {
            m_frames->render(static_cast<int>(target->handle()), target->size());
        } else {
            QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
            gl->glClearColor(0, 0, 0, 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
        // mpv leaves its own GL state behind; the scene graph expects its own.
        QQuickOpenGLUtils::resetOpenGLState();
    }

private:
    std::shared_ptr<VideoSurface::FrameAnnouncer> m_announcer;
    std::unique_ptr<MpvPlayer::FrameRenderer> m_frames;
};

} // namespace

VideoSurface::VideoSurface(QQuickItem* parent)
    : QQuickFramebufferObject(parent)
    , m_announcer(std::make_shared<FrameAnnouncer>())
    , m_awake(QStringLiteral("Playing video")) {
    m_announcer->item = this;
}

VideoSurface::~VideoSurface() {
    const std::lock_guard lock(m_announcer->mutex);
    m_announcer->item = nullptr;
}

void VideoSurface::setPlayer(MpvPlayer* player) {
    if (player == m_player)
        return;
    if (m_player)
        disconnect(m_player, nullptr, this, nullptr);
    m_player = player;
    if (player) {
        // A disposed engine is let go at the next synchronisation.
        connect(player, &MpvPlayer::disposed, this, &QQuickItem::update);
        connect(player, &QObject::destroyed, this, &QQuickItem::update);
    }
    update();
    Q_EMIT playerChanged();
}

QQuickFramebufferObject::Renderer* VideoSurface::createRenderer() const {
    return new SurfaceRenderer(m_announcer);
}

QSGNode* VideoSurface::updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) {
    // The base class's node is a texture node. Its texture is said to have an alpha channel, so
    // the picture would be blended over what lies beneath, pixel by pixel, in every frame. mpv
    // fills the whole texture with opaque pixels, the bars beside the picture too.
    auto* picture = static_cast<QSGSimpleTextureNode*>(QQuickFramebufferObject::updatePaintNode(node, data));
    if (picture && picture->opaqueMaterial()->flags().testFlag(QSGMaterial::Blending)) {
        picture->opaqueMaterial()->setFlag(QSGMaterial::Blending, false);
        picture->markDirty(QSGNode::DirtyMaterial);
    }
    return picture;
}

void VideoSurface::enterFullscreen() {
    if (!m_window || m_fullscreen)
        return;
    m_visibilityBeforeFullscreen = m_window->visibility();
    m_windowReachedFullscreen = m_visibilityBeforeFullscreen == QWindow::FullScreen;
    setFullscreen(true);
    m_window->showFullScreen();
}

void VideoSurface::exitFullscreen() {
    if (!m_fullscreen)
        return;
    setFullscreen(false);
    if (!m_window || m_window->visibility() != QWindow::FullScreen)
        return;
    if (m_visibilityBeforeFullscreen == QWindow::Maximized)
        m_window->showMaximized();
    else
        m_window->showNormal();
}

void VideoSurface::setFullscreen(bool fullscreen) {
    if (fullscreen == m_fullscreen)
        return;
    m_fullscreen = fullscreen;
    Q_EMIT fullscreenChanged();
}

void VideoSurface::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickFramebufferObject::itemChange(change, value);
    if (change == ItemSceneChange)
        attachWindow(value.window);
    if (change == ItemSceneChange || change == ItemVisibleHasChanged)
        updateAwake();
}

void VideoSurface::attachWindow(QQuickWindow* window) {
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    m_window = window;
    if (window) {
        connect(window, &QWindow::visibilityChanged, this, [this](QWindow::Visibility visibility) {
            updateAwake();
            if (visibility == QWindow::FullScreen)
                m_windowReachedFullscreen = true;
            else if (m_fullscreen && m_windowReachedFullscreen)
                setFullscreen(false);
        });
    } else {
        setFullscreen(false);
    }
}

void VideoSurface::updateAwake() {
    // Really on screen: not hidden under another screen of the stack, not in a hidden or
    // minimised window.
    const bool shown =
        isVisible() && m_window && m_window->isVisible() && m_window->visibility() != QWindow::Minimized;
    if (shown == m_awake.isActive())
        return;
    m_awake.setActive(shown);
    Q_EMIT keepingAwakeChanged();
}

} // namespace quenna
