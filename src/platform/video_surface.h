#pragma once
// A Qt Quick item that shows an MpvPlayer's picture (fitted inside, black around it, centred),
// hosts the controls overlay as its child, enters and leaves full screen through its window, and
// keeps the screen awake while it is shown.

#include "platform/mpv_player.h"
#include "platform/screen_awake.h"

#include <QPointer>
#include <QQuickFramebufferObject>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace quenna {

class VideoSurface : public QQuickFramebufferObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quenna::MpvPlayer* player READ player WRITE setPlayer NOTIFY playerChanged)
    Q_PROPERTY(bool fullscreen READ isFullscreen NOTIFY fullscreenChanged)
    Q_PROPERTY(bool keepingAwake READ isKeepingAwake NOTIFY keepingAwakeChanged)

public:
    explicit VideoSurface(QQuickItem* parent = nullptr);
    ~VideoSurface() override;

    MpvPlayer* player() const { return m_player; }
    void setPlayer(MpvPlayer* player);

    // Full screen as asked for here: the owner's layout shows only the picture while it holds,
    // also where no window manager puts the window itself in full screen. The window leaving full
    // screen by the desktop's own means (its key, another window) ends it too.
    bool isFullscreen() const { return m_fullscreen; }
    Q_INVOKABLE void enterFullscreen();
    Q_INVOKABLE void exitFullscreen();
    // Whether the surface asks the desktop to keep the screen on (it is visible in a window).
    bool isKeepingAwake() const { return m_awake.isActive(); }

    Renderer* createRenderer() const override;

    // Shared between the item (GUI thread) and mpv's update callback (mpv's thread): a new frame
    // is announced to the item only while it exists.
    struct FrameAnnouncer;

Q_SIGNALS:
    void playerChanged();
    void fullscreenChanged();
    void keepingAwakeChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QSGNode* updatePaintNode(QSGNode* node, UpdatePaintNodeData* data) override;

private:
    void attachWindow(QQuickWindow* window);
    void updateAwake();
    void setFullscreen(bool fullscreen);

    QPointer<MpvPlayer> m_player;
    std::shared_ptr<FrameAnnouncer> m_announcer;
    ScreenAwake m_awake;
    QPointer<QQuickWindow> m_window;
    QWindow::Visibility m_visibilityBeforeFullscreen = QWindow::Windowed;
    bool m_fullscreen = false;
    // Whether the window has been seen in full screen since it was asked for.
    bool m_windowReachedFullscreen = false;
};

} // namespace quenna
