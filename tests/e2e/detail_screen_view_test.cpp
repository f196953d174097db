// The detail screen in a real window (Xvfb, Mesa's OpenGL): a title from a local catalog plays
// its ffmpeg-made HLS episode in the screen's video surface under the controls, and the Space key
// pauses it. Screenshots are kept under e2e-artifacts.

#include "app/app_context.h"
#include "app/app_services.h"
#include "screens/detail/detail_screen_state.h"
#include "services/endpoint_manager.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_profile.h"
#include "support/test_catalog.h"
#include "support/test_media.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <dlfcn.h>
#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;

namespace {

const char* const kViewQml = R"(
import QtQuick
import Quenna

Item {
    width: 1000
    height: 700
    DetailScreen {
        objectName: "screen"
        anchors.fill: parent
        services: theServices
        sourceId: "s"
        videoId: "7"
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

TEST(DetailScreenView, PlaysTheEpisodeUnderTheControlsAndSpacePauses) {
    if (QGuiApplication::platformName() == u"offscreen" || QGuiApplication::platformName() == u"minimal")
        GTEST_SKIP() << "needs a window system with OpenGL (runs under xvfb-run)";
    // Mesa keeps allocations until it is unloaded at exit; keeping it loaded lets the leak checker
    // apply its suppressions.
    for (const char* library : {"libGLX_mesa.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
        dlopen(library, RTLD_LAZY | RTLD_NODELETE);

    QTemporaryDir media;
    ASSERT_TRUE(testing_support::makeTestHls(media.path(), QStringLiteral("320x180"), 12, 2));
    testing_support::LocalHttpServer server;
    server.server().set_mount_point("/", media.path().toStdString());
    server.start();
    testing_support::TestCatalog catalog;
    catalog.setEpisodes({server.url(QStringLiteral("/index.m3u8")).toString()});
    testing_support::TempProfile profile;
    auto context = AppContext::create(profile.paths(), {.builtinApiLists = QStringList{catalog.directory()},
                                                        .launcher = [](const QUrl&) { return true; }});
    runTask(context->endpoints().initialize());

    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QFile qml(media.filePath(QStringLiteral("view.qml")));
    ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
    qml.write(kViewQml);
    qml.close();
    QQuickView view;
    AppContext::addModuleImportPath(*view.engine());
    view.rootContext()->setContextProperty(QStringLiteral("theServices"), &context->services());
    view.setSource(QUrl::fromLocalFile(qml.fileName()));
    ASSERT_EQ(view.status(), QQuickView::Ready) << view.errors().value(0).toString().toStdString();
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    auto* state = view.rootObject()->findChild<DetailScreenState*>();
    ASSERT_NE(state, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->mediaReady() && state->player()->playing(); }, 30000))
        << state->phaseMessage().toStdString();
    QTest::qWait(1500);
    view.grabWindow().save(artifact(QStringLiteral("detail_screen_playing.png")));
    QObject* playPause = findNamed(view.rootObject(), "playPauseButton");
    ASSERT_NE(playPause, nullptr);
    EXPECT_EQ(playPause->property("toolTip").toString(), QStringLiteral("暂停"));
    EXPECT_EQ(state->phaseMessage(), QStringLiteral("播放中"));
    EXPECT_EQ(state->videoName(), QStringLiteral("测试片"));

    // The controls hold the keyboard focus: Space pauses.
    QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->player()->playing(); }, 5000));
    EXPECT_EQ(playPause->property("toolTip").toString(), QStringLiteral("播放"));
    QTest::qWait(300);
    view.grabWindow().save(artifact(QStringLiteral("detail_screen_paused.png")));
}

} // namespace
