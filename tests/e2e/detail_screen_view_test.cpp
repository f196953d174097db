// The detail screen in a real window (Xvfb, Mesa's OpenGL): a title from a local catalog plays
// its ffmpeg-made HLS episode in the screen's video surface under the controls, and the Space key
// pauses it. Screenshots are kept under e2e-artifacts.

#include "app/app_context.h"
#include "app/app_services.h"
#include "screens/detail/detail_screen_state.h"
#include "services/endpoint_manager.h"
#include "support/local_http_server.h"
#include "support/picture_compare.h"
#include "support/real_window.h"
#include "support/run_task.h"
#include "support/temp_profile.h"
#include "support/test_catalog.h"
#include "support/test_media.h"
#include "views/player/orvane_lite_player_controls_state.h"

#include <QDir>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;

namespace {

const char* const kViewQml = R"(
import QtQuick
import Quenna

Item {
    width: theWidth
    height: theHeight
    DetailScreen {
        objectName: "screen"
        anchors.fill: parent
        services: theServices
        summary: theSummary
    }
}
)";

QString artifact(const QString& name) {
    const QString dir = QStringLiteral(QUENNA_BINARY_DIR "/e2e-artifacts");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

QObject* findNamed(QObject* root, const char* name) {
    return root->findChild<QObject*>(QString::fromLatin1(name));
}

class DetailScreenView : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing_support::hasRealWindows())
            GTEST_SKIP() << "needs a window system with OpenGL (runs under xvfb-run)";
        testing_support::keepMesaLoaded();
        ASSERT_TRUE(testing_support::makeTestHls(media.path(), QStringLiteral("320x180"), 12, 2));
        server.server().set_mount_point("/", media.path().toStdString());
        server.start();
        context = AppContext::create(profile.paths(), {.builtinApiLists = QStringList{catalog.directory()},
                                                       .launcher = [](const QUrl&) { return true; }});
        runTask(context->endpoints().initialize());
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QFile qml(media.filePath(QStringLiteral("view.qml")));
        ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
        qml.write(kViewQml);
    }

    // Closing the window disposes the screen, which saves the progress without waiting; the test
    // waits for that save to be durable, so nothing is still suspended when the test ends.
    void TearDown() override {
        m_view.reset();
        if (context)
            runTask(context->preferences().flush());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Shows the screen for the catalog's title in a window of this size.
    DetailScreenState* show(int width, int height) {
        // Made after the scene graph was told to use OpenGL.
        m_view = std::make_unique<QQuickView>();
        QQuickView& view = *m_view;
        AppContext::addModuleImportPath(*view.engine());
        view.rootContext()->setContextProperty(QStringLiteral("theServices"), &context->services());
        view.rootContext()->setContextProperty(QStringLiteral("theWidth"), width);
        VideoSummary opened;
        opened.source = "s";
        opened.id = "7";
        view.rootContext()->setContextProperty(QStringLiteral("theSummary"), QVariant::fromValue(opened));
        view.rootContext()->setContextProperty(QStringLiteral("theHeight"), height);
        view.setSource(QUrl::fromLocalFile(media.filePath(QStringLiteral("view.qml"))));
        EXPECT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        return view.rootObject() ? view.rootObject()->findChild<DetailScreenState*>() : nullptr;
    }

    QTemporaryDir media;
    testing_support::LocalHttpServer server;
    testing_support::TestCatalog catalog;
    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<QQuickView> m_view;
};

TEST_F(DetailScreenView, PlaysTheEpisodeUnderTheControlsAndSpacePauses) {
    catalog.setEpisodes({server.url(QStringLiteral("/index.m3u8")).toString()});
    auto* state = show(1000, 700);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return state->playback()->mediaReady() && state->playback()->player()->playing(); }, 30000))
        << state->playback()->phaseMessage().toStdString();
    // The picture above the controls' bar (its seek bar and times move by themselves) moves on
    // between two grabs a second of playback apart.
    auto* surface = qobject_cast<QQuickItem*>(findNamed(m_view->rootObject(), "playerSurface"));
    auto* seekBar = qobject_cast<QQuickItem*>(findNamed(m_view->rootObject(), "seekSlider"));
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(seekBar, nullptr);
    const qreal ratio = m_view->devicePixelRatio();
    const QRectF area = surface->mapRectToScene(
        QRectF(0, 0, surface->width(), surface->mapFromItem(seekBar, QPointF(0, 0)).y() - 4));
    ASSERT_GT(area.height(), surface->height() / 2);
    const QRect pixels(QRectF(area.topLeft() * ratio, area.size() * ratio).toAlignedRect());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->playback()->player()->position() >= 500; }, 10000));
    const qint64 firstAt = state->playback()->player()->position();
    const QImage first = m_view->grabWindow().copy(pixels);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state->playback()->player()->position() >= firstAt + 1000; }, 10000))
        << "playback stopped at " << state->playback()->player()->position() << " ms";
    const QImage window = m_view->grabWindow();
    window.save(artifact(QStringLiteral("detail_screen_playing.png")));
    const QImage second = window.copy(pixels);
    EXPECT_GT(testing_support::brightShare(first), 0.3) << "no picture above the controls";
    EXPECT_GT(testing_support::differingShare(first, second), 0.005) << "the picture does not move";
    QObject* playPause = findNamed(m_view->rootObject(), "playPauseButton");
    ASSERT_NE(playPause, nullptr);
    EXPECT_EQ(playPause->property("toolTip").toString(), QStringLiteral("暂停"));
    EXPECT_EQ(state->playback()->phaseMessage(), QStringLiteral("播放中"));
    EXPECT_EQ(state->videoName(), QStringLiteral("测试片"));

    // Once the bar has hidden itself, its seek bar stays still while the episode plays on (a
    // moving handle would redraw the window even unseen); shown again, it shows where playback is.
    auto* controls = m_view->rootObject()->findChild<OrvaneLitePlayerControlsState*>();
    QObject* bar = findNamed(m_view->rootObject(), "controlsBar");
    ASSERT_NE(controls, nullptr);
    ASSERT_NE(bar, nullptr);
    // The pointer rests away from the picture, which would otherwise keep the bar shown.
    QTest::mouseMove(m_view.get(), QPoint(4, m_view->height() - 4));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !bar->property("visible").toBool(); }, 10000));
    const double hiddenValue = seekBar->property("value").toDouble();
    const qint64 hiddenAt = state->playback()->player()->position();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return state->playback()->player()->position() >= hiddenAt + 1000; }, 10000));
    EXPECT_EQ(seekBar->property("value").toDouble(), hiddenValue);
    QTest::mouseMove(m_view.get(),
                     surface->mapToScene(QPointF(surface->width() / 2, surface->height() / 3)).toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->property("visible").toBool(); }, 5000));
    EXPECT_GT(controls->sliderValue(), 0);
    EXPECT_EQ(seekBar->property("value").toDouble(), controls->sliderValue());

    // The controls hold the keyboard focus: Space pauses.
    QTest::keyClick(m_view.get(), Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->playback()->player()->playing(); }, 5000));
    EXPECT_EQ(playPause->property("toolTip").toString(), QStringLiteral("播放"));
    QTest::qWait(300);
    m_view->grabWindow().save(artifact(QStringLiteral("detail_screen_paused.png")));
}

TEST_F(DetailScreenView, AMissingEpisodeShowsItsNoticeInTheNarrowLayout) {
    catalog.setEpisodes({server.url(QStringLiteral("/missing/index.m3u8")).toString(),
                         server.url(QStringLiteral("/index.m3u8")).toString()});
    auto* state = show(700, 700);
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->playback()->failureShown(); }, 30000))
        << state->playback()->phaseMessage().toStdString();
    QTest::qWait(300);
    m_view->grabWindow().save(artifact(QStringLiteral("detail_screen_failure_narrow.png")));
    QObject* reload = findNamed(m_view->rootObject(), "failureReload");
    ASSERT_NE(reload, nullptr);
    EXPECT_EQ(reload->property("text").toString(), QStringLiteral("重新加载"));
    EXPECT_TRUE(reload->property("visible").toBool());
    // Narrow: the player is the full width and 9/16 of it high, capped at 48 % of the height.
    auto* surface = qobject_cast<QQuickItem*>(findNamed(m_view->rootObject(), "playerSurface"));
    ASSERT_NE(surface, nullptr);
    EXPECT_DOUBLE_EQ(surface->width(), 700);
    EXPECT_DOUBLE_EQ(surface->height(), 336);
    EXPECT_TRUE(findNamed(m_view->rootObject(), "detailBottomBar")->property("visible").toBool());
}

} // namespace
