// velmo: the desktop program. It creates the application and the QML engine, runs the
// application library's entry routine and owns the main window's frame.

#include "app/app_context.h"
#include "app/window_frame_store.h"
#include "platform/package_info.h"
#include "platform/paths.h"
#include "platform/process_heap.h"
#include "platform/single_instance.h"
#include "screens/home/home_screen_state.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <clocale>
#include <cstdio>
#include <memory>
#include <utility>

namespace {

// Test and benchmark hooks, read from the environment so that a user never meets them:
// QUENNA_REPORT_FIRST_FRAME=1 prints one JSON line when the first frame has been swapped;
// QUENNA_SCREENSHOT=FILE saves the window's content shortly after that frame (or just before a
// scheduled close);
// QUENNA_CLOSE_AFTER_MS=N closes the main window N ms after that frame, as a user would.
void installTestHooks(QQuickWindow* window, const QElapsedTimer& sinceStart) {
    const bool report = qEnvironmentVariableIntValue("QUENNA_REPORT_FIRST_FRAME") == 1;
    const QString screenshot = qEnvironmentVariable("QUENNA_SCREENSHOT");
    bool closeOk = false;
    const int closeAfter = qEnvironmentVariableIntValue("QUENNA_CLOSE_AFTER_MS", &closeOk);
    if (!report && !closeOk && screenshot.isEmpty())
        return;
    auto once = std::make_shared<QMetaObject::Connection>();
    // The render thread may swap again before the first queued call runs; only the first counts.
    auto seen = std::make_shared<bool>(false);
    *once = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [=, &sinceStart] {
            QObject::disconnect(*once);
            if (std::exchange(*seen, true))
                return;
            if (report) {
                const QJsonObject line{{QStringLiteral("event"), QStringLiteral("firstFrame")},
                                       {QStringLiteral("ms"), sinceStart.elapsed()},
                                       {QStringLiteral("title"), window->title()},
                                       {QStringLiteral("x"), window->x()},
                                       {QStringLiteral("y"), window->y()},
                                       {QStringLiteral("width"), window->width()},
                                       {QStringLiteral("height"), window->height()}};
                std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
                std::fflush(stdout);
            }
            // With a close scheduled the picture is taken just before it, once the page has settled.
            if (!screenshot.isEmpty() && !closeOk)
                QTimer::singleShot(500, window,
                                   [window, screenshot] { window->grabWindow().save(screenshot); });
            if (closeOk)
                QTimer::singleShot(closeAfter, window, [window, screenshot] {
                    if (screenshot.isEmpty()) {
                        window->close();
                        return;
                    }
                    window->grabWindow().save(screenshot);
                    // Closing in the same turn as a grab races the render thread's next frame.
                    QTimer::singleShot(200, window, &QWindow::close);
                });
        },
        Qt::QueuedConnection);
}

void printEvent(const char* event, qint64 ms) {
    const QJsonObject line{{QStringLiteral("event"), QLatin1String(event)}, {QStringLiteral("ms"), ms}};
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    std::fflush(stdout);
}

// QUENNA_REPORT_FIRST_TITLES=1 prints one JSON line when the home grid's first cards are on screen:
// the first frame swapped after a frame that found titles in the grid (the cards are made while
// that frame is prepared). QUENNA_CLOSE_AFTER_TITLES=1 then closes the window.
void installFirstTitlesHook(QQuickWindow* window, const QElapsedTimer& sinceStart) {
    if (qEnvironmentVariableIntValue("QUENNA_REPORT_FIRST_TITLES") != 1)
        return;
    const bool close = qEnvironmentVariableIntValue("QUENNA_CLOSE_AFTER_TITLES") == 1;
    auto connection = std::make_shared<QMetaObject::Connection>();
    auto home = std::make_shared<QPointer<quenna::HomeScreenState>>();
    auto titlesSeen = std::make_shared<bool>(false);
    *connection = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [=, &sinceStart] {
            if (*titlesSeen) {
                QObject::disconnect(*connection);
                printEvent("firstTitles", sinceStart.elapsed());
                if (close)
                    QTimer::singleShot(0, window, &QWindow::close);
                return;
            }
            if (!*home)
                *home = window->findChild<quenna::HomeScreenState*>();
            if (*home && (*home)->catalog()->grid()->count() > 0) {
                *titlesSeen = true;
                window->update();
            }
        },
        Qt::QueuedConnection);
}

void describeOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Quenna: browse video catalogs and watch their episodes."));
    parser.addHelpOption();
    parser.addVersionOption();
}

// --help and --version are answered without a display, so they work over ssh and in scripts;
// everything else is checked once the GUI application has taken its own options (-platform, ...).
void answerInformationOptions(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            return;
        if (argument == "-h" || argument == "--help" || argument == "--help-all" || argument == "-v" ||
            argument == "--version") {
            QCoreApplication application(argc, argv);
            QCommandLineParser parser;
            describeOptions(parser);
            parser.process(application); // prints and exits
            return;
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    quenna::ProcessHeap::tune();
    QGuiApplication::setApplicationName(QStringLiteral("quenna"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quenna"));
    QGuiApplication::setApplicationVersion(quenna::PackageInfo::version());
    // Also the Wayland app id, by which the compositor finds the desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(QUENNA_APP_ID));
    answerInformationOptions(argc, argv);
    quenna::AppContext::configureGraphics();
    QGuiApplication application(argc, argv);
    {
        // An unknown option or a stray argument prints the error and ends the program with 1.
        QCommandLineParser parser;
        describeOptions(parser);
        parser.process(application);
        if (!parser.positionalArguments().isEmpty()) {
            std::fprintf(stderr, "velmo: unexpected argument '%s'\n",
                         qPrintable(parser.positionalArguments().constFirst()));
            return 1;
        }
    }
    // A program already open on this profile comes to the front instead of a second window.
    const quenna::Paths paths;
    std::unique_ptr<quenna::SingleInstance> instance;
    try {
        instance = std::make_unique<quenna::SingleInstance>(quenna::SingleInstance::socketPathFor(paths));
        if (instance->handOver())
            return 0;
        instance->listen();
    } catch (const std::exception& error) {
        // No private folder for the socket: this program runs alone, as it would without the check.
        std::fprintf(stderr, "velmo: %s\n", error.what());
    }
    // Read as a PNG without format detection, which would load every image plugin to ask each
    // whether it reads PNG, before the first frame.
    QImageReader logo(QStringLiteral(":/assets/logo.png"), "png");
    logo.setAutoDetectImageFormat(false);
    application.setWindowIcon(QIcon(QPixmap::fromImage(logo.read())));
    // libmpv refuses to start under a numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");

    // The services outlive the engine, so no binding ever sees them gone while the views tear down.
    std::unique_ptr<quenna::AppContext> context;
    QQmlApplicationEngine engine;
    try {
        context = quenna::AppContext::start(engine, paths);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmo: cannot start: %s\n", error.what());
        return 1;
    }
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 1;

    using quenna::WindowFrameStore;
    const WindowFrameStore frames(context->paths().appDataDir() + QStringLiteral("/window-frame.json"));
    window->setMinimumSize(QSize(WindowFrameStore::kMinimumWidth, WindowFrameStore::kMinimumHeight));
    if (auto stored = frames.load()) {
        // A frame from another screen set-up (a screen gone, a damaged file) is brought back onto
        // the screens there are now: a window far larger than any screen cannot even be drawn.
        QList<QRect> areas;
        if (QScreen* primary = QGuiApplication::primaryScreen())
            areas.append(primary->availableGeometry());
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != QGuiApplication::primaryScreen())
                areas.append(screen->availableGeometry());
        window->setGeometry(WindowFrameStore::fitToScreens(*stored, areas));
    } else
        window->resize(WindowFrameStore::enforceMinimum(window->geometry()).size());
    QObject::connect(&application, &QGuiApplication::lastWindowClosed,
                     [&] { frames.save(window->geometry()); });
    if (instance)
        QObject::connect(instance.get(), &quenna::SingleInstance::activationRequested, window, [window] {
            window->show();
            window->raise();
            window->requestActivate();
        });
    installTestHooks(window, sinceStart);
    installFirstTitlesHook(window, sinceStart);
    window->show();
    return application.exec();
}
