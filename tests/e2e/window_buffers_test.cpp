// The main window's buffers in a real window: needs an X server with OpenGL (CTest runs it under
// Xvfb, where Mesa's llvmpipe renders); skipped on the offscreen platform.

#include "app/app_context.h"
#include "support/real_window.h"

#include <QFile>
#include <QImage>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace quenna;

namespace {

// A white square and two opaque rectangles over it, each partly over the one before.
const char* const kOverlapQml = R"(
import QtQuick

Rectangle {
    width: 200
    height: 200
    color: "white"
    Rectangle { x: 20; y: 20; width: 120; height: 120; color: "red" }
    Rectangle { x: 60; y: 60; width: 120; height: 120; color: "blue" }
}
)";

TEST(WindowBuffers, AWindowWithoutDepthOrStencilStillDrawsWhatLiesInFrontOnTop) {
    if (!testing_support::hasRealWindows())
        GTEST_SKIP() << "needs a window system with OpenGL (runs under xvfb-run)";
    testing_support::keepMesaLoaded();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QTemporaryDir dir;
    QFile qml(dir.filePath(QStringLiteral("overlap.qml")));
    ASSERT_TRUE(qml.open(QIODevice::WriteOnly));
    qml.write(kOverlapQml);
    qml.close();

    QQuickView view;
    AppContext::omitDepthAndStencil(view);
    view.setSource(QUrl::fromLocalFile(qml.fileName()));
    ASSERT_EQ(view.status(), QQuickView::Ready);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    EXPECT_EQ(view.format().depthBufferSize(), 0);
    EXPECT_EQ(view.format().stencilBufferSize(), 0);
    const QImage picture = view.grabWindow();
    ASSERT_EQ(picture.size(), QSize(200, 200));
    const auto colourAt = [&](int x, int y) { return picture.pixelColor(x, y).name().toStdString(); };
    EXPECT_EQ(colourAt(10, 10), "#ffffff");
    EXPECT_EQ(colourAt(30, 30), "#ff0000");
    EXPECT_EQ(colourAt(100, 100), "#0000ff") << "the front rectangle is hidden";
    EXPECT_EQ(colourAt(190, 190), "#ffffff");
}

} // namespace
