// The video surface in a real window: needs an X server with OpenGL (CTest runs it under Xvfb,
// where Mesa's llvmpipe renders); skipped on the offscreen platform.

#include "app/app_context.h"
#include "platform/mpv_player.h"
#include "platform/video_surface.h"
#include "support/local_http_server.h"
#include "support/picture_compare.h"
#include "support/real_window.h"
#include "support/run_task.h"
#include "support/test_media.h"

#include <QDir>
#include <QImage>
#include <QQmlContext>
#include <QQuickView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace quenna;
using testing_support::brightShare;
using testing_support::differingShare;
using testing_support::LocalHttpServer;
using testing_support::runTask;

namespace {

// The black background keeps an empty surface dark, so brightness in a grab has to come from the
// video or the overlay. The overlay covers 60 x 12 of 320 x 240 pixels, under 1 % of the view, too
// little to pass for a picture.
const char* const kViewQml = R"(
import QtQuick
import Quenna

Rectangle {
    width: 320
    height: 240
    color: "black"
    VideoSurface {
        objectName: "surface"
        anchors.fill: parent
        player: thePlayer
        // The controls overlay lies over the picture as the surface's child.
        Rectangle {
            objectName: "overlay"
            anchors.left: parent.left
            anchors.bottom: parent.bottom
            width: 60
            height: 12
            color: "#ff00ff"
        }
    }
}
)";

QString artifact(const QString& name) {
    const QString dir = QStringLiteral(QUENNA_BINARY_DIR "/e2e-artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// Each test gets its own stream, server and QML file. Players and views are locals of the tests,
// so they are gone before the server and the media directory are.
class VideoSurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT in SetUp keeps the test body from running, so the tests need
        // not check for these conditions themselves.
        if (!testing_support::hasRealWindows())
            GTEST_SKIP() << "needs a window system with OpenGL (runs under xvfb-run)";
        testing_support::keepMesaLoaded();
        ASSERT_TRUE(testing_support::makeTestHls(m_media.path(), QStringLiteral("320x240"), 10, 2));
        m_server.server().set_mount_point("/", m_media.path().toStdString());
        m_server.start();
        // The surface renders through OpenGL; the scene graph must use it too.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QFile qml(m_media.filePath(QStringLiteral("view.qml")));
        ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
        qml.write(kViewQml);
    }

    // setSource() builds the local QML at once, so the module path and thePlayer must be in place
    // before it. The view only borrows the player. EXPECT is used because an ASSERT needs a
    // function returning void, so a view that was not exposed in time is still returned.
    std::unique_ptr<QQuickView> showView(MpvPlayer& player) {
        auto view = std::make_unique<QQuickView>();
        AppContext::addModuleImportPath(*view->engine());
        view->rootContext()->setContextProperty(QStringLiteral("thePlayer"), &player);
        view->setSource(QUrl::fromLocalFile(m_media.filePath(QStringLiteral("view.qml"))));
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }

    QString stream() const { return m_server.url(QStringLiteral("/index.m3u8")).toString(); }

    QTemporaryDir m_media;
    LocalHttpServer m_server;
};

TEST_F(VideoSurfaceTest, ShowsTheMovingPictureUnderItsOverlay) {
    MpvPlayer player(MpvPlayer::Output::ScreenWithoutSound);
    QStringList errors;
    QObject::connect(&player, &MpvPlayer::errorText, [&](const QString& text) { errors << text; });
    auto view = showView(player);
    ASSERT_EQ(view->status(), QQuickView::Ready);
    auto* surface = view->rootObject()->findChild<VideoSurface*>(QStringLiteral("surface"));
    ASSERT_NE(surface, nullptr);
    // Checked before open(): showing the surface is enough to keep the screen awake, and hiding
    // the view at the end must release it.
    EXPECT_TRUE(surface->isKeepingAwake());

    runTask(player.open(stream()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0; }, 20000))
        << errors.join(u" | ").toStdString();
    // Playing, and the surface shows a picture.
    QImage first;
    // A poll that gets past the position check replaces first, so it ends up holding the very grab
    // that passed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            if (player.position() < 500)
                return false;
            first = view->grabWindow();
            return brightShare(first) > 0.3;
        },
        20000))
        << "no picture while playing at " << player.position() << " ms";
    // A second later in the stream the picture is another.
    const qint64 firstAt = player.position();
    // firstAt is read after the first grab, so the second is at least 1000 ms of stream later,
    // however slow the rendering is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() >= firstAt + 1000; }, 10000))
        << "playback stopped at " << player.position() << " ms";
    const QImage second = view->grabWindow();
    // Saved before the checks below, so both pictures are there to look at when one of them fails.
    first.save(artifact(QStringLiteral("video_surface_first.png")));
    second.save(artifact(QStringLiteral("video_surface_second.png")));

    ASSERT_EQ(first.size(), second.size());
    EXPECT_GT(brightShare(first), 0.3) << "the picture is (nearly) black";
    EXPECT_GT(differingShare(first, second), 0.005) << "the picture does not move";
    // The overlay is drawn over the picture.
    const QPoint overlayPixel(5 * first.width() / 320, first.height() - 3);
    // The point scales with the grab: 320 x 240 gives (5, 237) and 640 x 480 gives (10, 477), both
    // inside the overlay.
    EXPECT_EQ(first.pixelColor(overlayPixel), QColor(QStringLiteral("#ff00ff")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(u" | ").toStdString();

    view->hide();
    EXPECT_FALSE(surface->isKeepingAwake());
}

// The reverse order of the first test: the player opens the stream with no surface to draw on. The
// duration is known before the view exists, so a dark view afterwards points to the late surface
// and not to loading.
TEST_F(VideoSurfaceTest, PictureAppearsWhenTheSurfaceComesAfterTheOpening) {
    MpvPlayer player(MpvPlayer::Output::ScreenWithoutSound);
    QStringList errors;
    QObject::connect(&player, &MpvPlayer::errorText, [&](const QString& text) { errors << text; });
    runTask(player.open(stream()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0; }, 20000))
        << errors.join(u" | ").toStdString();
    auto view = showView(player);
    QImage picture;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            picture = view->grabWindow();
            return brightShare(picture) > 0.3;
        },
        8000))
        << "no picture after the surface appeared";
    picture.save(artifact(QStringLiteral("video_surface_late.png")));
}

TEST_F(VideoSurfaceTest, DisposeWhileDrawingAndFullscreen) {
    // Held by pointer so that the test can destroy the player while the view and its surface live
    // on.
    auto player = std::make_unique<MpvPlayer>(MpvPlayer::Output::ScreenWithoutSound);
    auto view = showView(*player);
    auto* surface = view->rootObject()->findChild<VideoSurface*>(QStringLiteral("surface"));
    ASSERT_NE(surface, nullptr);
    runTask(player->open(stream()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() > 500; }, 20000));

    surface->enterFullscreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return surface->isFullscreen(); }, 3000));
    surface->exitFullscreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !surface->isFullscreen(); }, 3000));

    // Frames keep being drawn while the engine goes away, and after it is gone.
    QSignalSpy frames(view.get(), &QQuickWindow::frameSwapped);
    // The count is taken before update() asks for a repaint, so a frame swapped earlier does not
    // pass. Without update() a still scene might swap no frame at all once the video has stopped.
    const auto drawsAgain = [&] {
        const qsizetype drawn = frames.count();
        surface->update();
        return QTest::qWaitFor([&] { return frames.count() > drawn; }, 5000);
    };
    // dispose() ends the engine while the player object still exists; reset() then removes the
    // object too, and a frame is required after each step.
    player->dispose();
    EXPECT_TRUE(drawsAgain()) << "no frame after the engine was disposed";
    player.reset();
    EXPECT_TRUE(drawsAgain()) << "no frame after the engine was destroyed";
    view.reset();
}

} // namespace
