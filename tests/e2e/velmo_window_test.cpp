// The desktop program in a real window under Xvfb: title, minimum size, restored frame, closing.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Starts the built velmo program as a separate process on a temporary data directory and judges it
// from outside: by a JSON line on its standard output, its exit code, its error text and the files
// it leaves. A test first puts a window frame or a preference store into that directory if it
// needs one, then calls runVelmo, which blocks until the process has ended, and reads the
// VelmoRun. The directory object must outlive that call. exitedByItself is to be asserted first,
// because the other fields say little about a process that was killed.
struct VelmoRun {
    // Stays empty when no report arrived or the line was not a JSON object. Missing keys then read
    // as 0 or an empty string, so the size checks fail instead of crashing.
    QJsonObject firstFrame;
    int exitCode = -1;
    bool exitedByItself = false;
    QString stderrText;
};

// Starts velmo on a fresh profile, waits for its first frame report and for it to exit after the
// hook closes its window.
VelmoRun runVelmo(const QString& dataHome, const QString& screenshot = {}) {
    QProcess velmo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    env.insert(QStringLiteral("QUENNA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    // The X and GL drivers unload at exit and leave leaks with no module to suppress by name; the
    // client's own code is leak-checked by the in-process tests.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    env.insert(QStringLiteral("QUENNA_CLOSE_AFTER_MS"), QStringLiteral("1500"));
    if (!screenshot.isEmpty())
        env.insert(QStringLiteral("QUENNA_SCREENSHOT"), screenshot);
    velmo.setProcessEnvironment(env);
    velmo.start(QStringLiteral(QUENNA_VELMO), {});
    VelmoRun run;
    // False also when the program could not be started, not just after 60 seconds. A crash still
    // counts as finished, so it takes the exit code to notice one.
    run.exitedByItself = velmo.waitForFinished(60000);
    if (!run.exitedByItself)
        velmo.kill();
    run.exitCode = velmo.exitCode();
    run.stderrText = QString::fromUtf8(velmo.readAllStandardError());
    for (const QByteArray& line : velmo.readAllStandardOutput().split('\n'))
        if (line.contains("firstFrame"))
            run.firstFrame = QJsonDocument::fromJson(line).object();
    return run;
}

void writeFrame(const QString& dataHome, int x, int y, int width, int height) {
    QDir().mkpath(dataHome + QStringLiteral("/quenna"));
    QFile file(dataHome + QStringLiteral("/quenna/window-frame.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{QStringLiteral("x"), x},
                                         {QStringLiteral("y"), y},
                                         {QStringLiteral("width"), width},
                                         {QStringLiteral("height"), height}})
                   .toJson());
}

} // namespace

TEST(Velmo, OpensTitledWindowAndExitsWhenClosed) {
    QTemporaryDir dataHome;
    const QString artifacts = QStringLiteral(QUENNA_BINARY_DIR "/e2e");
    QDir().mkpath(artifacts);
    const QString screenshot = artifacts + QStringLiteral("/placeholder.png");
    // The artifacts directory outlives the test run, so a picture left by an earlier run would
    // pass for this one's.
    QFile::remove(screenshot);
    const VelmoRun run = runVelmo(dataHome.path(), screenshot);
    ASSERT_TRUE(run.exitedByItself) << "closing the main window must end the process";
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    EXPECT_EQ(run.firstFrame.value(QStringLiteral("title")).toString(), QStringLiteral("Quenna"));
    EXPECT_GE(run.firstFrame.value(QStringLiteral("width")).toInt(), 1024);
    EXPECT_GE(run.firstFrame.value(QStringLiteral("height")).toInt(), 600);

    // The placeholder page renders its Chinese text: the picture is not one flat colour.
    const QImage image(screenshot);
    ASSERT_FALSE(image.isNull()) << "no screenshot at " << screenshot.toStdString();
    QSet<QRgb> colours;
    // Every fourth pixel in both directions is enough: a 1024x600 window gives 256 * 150 = 38400
    // samples. A flat page would give one colour, while smoothed text edges give many.
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 10);

    // The frame it closed with is what the next start restores.
    QFile frame(dataHome.path() + QStringLiteral("/quenna/window-frame.json"));
    ASSERT_TRUE(frame.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(frame.readAll()).object().value(QStringLiteral("width")).toInt(),
              run.firstFrame.value(QStringLiteral("width")).toInt());
}

TEST(Velmo, RestoredFrameIsRaisedToTheMinimumPerDimension) {
    // The first case raises the height alone: 1400 is above the minimum of 1024 and stays, 500
    // becomes 600. Replacing the whole frame by the minimum size would pass the second case but
    // not this one.
    const struct {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {{1400, 500, 1400, 600}, {800, 500, 1024, 600}};
    for (const auto& c : cases) {
        QTemporaryDir dataHome;
        writeFrame(dataHome.path(), 60, 40, c.width, c.height);
        const VelmoRun run = runVelmo(dataHome.path());
        ASSERT_TRUE(run.exitedByItself);
        EXPECT_EQ(run.firstFrame.value(QStringLiteral("width")).toInt(), c.expectedWidth) << c.width;
        EXPECT_EQ(run.firstFrame.value(QStringLiteral("height")).toInt(), c.expectedHeight) << c.height;
        EXPECT_EQ(run.firstFrame.value(QStringLiteral("x")).toInt(), 60);
        EXPECT_EQ(run.firstFrame.value(QStringLiteral("y")).toInt(), 40);
    }
}

// A frame far larger than any screen and off it (once a crash on every start) opens on the screen.
TEST(Velmo, ExtremeStoredFrameOpensOnTheScreen) {
    QTemporaryDir dataHome;
    // The left edge lies far to the right of the screen and the bottom edge, at -70000 + 60000 =
    // -10000, above it. The values also exceed the 16-bit coordinates of X11.
    writeFrame(dataHome.path(), 70000, -70000, 60000, 60000);
    const VelmoRun run = runVelmo(dataHome.path());
    ASSERT_TRUE(run.exitedByItself);
    EXPECT_EQ(run.exitCode, 0) << run.stderrText.toStdString();
    const QRect opened(run.firstFrame.value(QStringLiteral("x")).toInt(),
                       run.firstFrame.value(QStringLiteral("y")).toInt(),
                       run.firstFrame.value(QStringLiteral("width")).toInt(),
                       run.firstFrame.value(QStringLiteral("height")).toInt());
    // Without a report this would be a null rectangle, which contains() refuses, so the check
    // cannot pass on missing data.
    EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(opened))
        << opened.x() << "," << opened.y() << " " << opened.width() << "x" << opened.height();
}

TEST(Velmo, UnusablePreferenceStoreStopsStartUpAndIsKept) {
    QTemporaryDir dataHome;
    QDir().mkpath(dataHome.path() + QStringLiteral("/quenna"));
    const QString path = dataHome.path() + QStringLiteral("/quenna/preferences.sqlite3");
    // The file must not be empty: SQLite takes an empty file for a new database, but refuses one
    // that lacks its header.
    const QByteArray garbage(4096, 'q');
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(garbage);
    }
    const VelmoRun run = runVelmo(dataHome.path());
    ASSERT_TRUE(run.exitedByItself);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.firstFrame.isEmpty()) << "no window may open";
    EXPECT_TRUE(run.stderrText.contains(path)) << run.stderrText.toStdString();
    EXPECT_TRUE(run.stderrText.contains(u"not a database")) << run.stderrText.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
}
