// Memory and loading time of a window showing 120 posters of 1280 × 720 pictures in 240 × 135
// cells, through the project's image cache and through Qt Quick's own image loading.
//
// Without arguments this is the driver: it makes 120 distinct JPEG pictures, serves them from a
// local HTTP server (without freshness headers or validators) and runs itself once
// per window, scene-graph backend and run, each in a fresh process. The windows:
//   empty        the same window (its caption drawn) without posters (the floor),
//   cells        the posters through PosterImage, decoded by ImageCache at the cell's size,
//   bare         the same through PosterImageState and ImageView alone, without PosterImage's
//                placeholder, ring and fallback items: the image stack's own share,
//   image        the posters through plain Image items (asynchronous, sourceSize at the cell's
//                size, cache on) over a QNetworkDiskCache that a QQmlNetworkAccessManagerFactory
//                installs on Qt's own network manager,
//   image-tuned  the same over ImageNetworkManager, which serves what the disk cache holds
//                without asking the server and does not pipeline (see its header),
//   full         the posters through ImageCache decoded at full size (the memory reference).
// "cells" and both "image" windows run twice on one profile: with an empty disk cache (cold),
// then in a new process over the disk cache the first one filled (warm).
// The backends: "opengl", the desktop program's own (under Xvfb that is Mesa's llvmpipe, which
// keeps every texture and its compiled shaders in the process), and "software", Qt Quick's raster
// scene graph, where a picture lives in memory once.
// A window's time runs from loading its QML to the swap of the first frame that holds every
// poster; then it renders a few more frames, lets a second pass and reports its resident set size.
// The driver counts the server's answers per window, and prints the medians, each growth over the
// empty window (the cell-size one against the +60 MB budget) and the ratios of ImageCache's
// figures to Qt Quick's. Without a display it runs itself under xvfb-run.
//
// Usage: poster_window [--runs N]

#include "app/app_context.h"
#include "app/app_services.h"
#include "disk_cache_network_factory.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <httplib.h>
#include <map>
#include <numeric>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPosters = 120;
constexpr double kBudgetMb = 60.0;
constexpr int kFramesAfterReady = 3;
constexpr int kSettleMs = 1000;
// Every poster of a sound window is on screen within a few seconds; one that is still loading
// after this long is counted as stuck (Qt Quick's image loader has no time-out of its own).
constexpr int kWindowTimeoutMs = 20000;

qint64 statusBytes(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// What the driver tells a window process.
struct WindowOptions {
    QString mode;    // empty, cells, full or image
    QString backend; // opengl or software
    QString posterBase;
    QString profile;    // the profile directory, kept between a cold and a warm window
    bool tuned = false; // image: through ImageNetworkManager
};

// Qt Quick's disk cache as big as ImageCache's.
constexpr qint64 kDiskCacheBytes = 256LL * 1024 * 1024;

// One window of the given kind; prints {"mode","backend","rssBytes","peakBytes","onScreenMs",
// "ready","failed"} once it has settled, or with an onScreenMs of -1 once it has waited too long.
int runWindow(int argc, char* argv[], const WindowOptions& options) {
    if (options.backend == u"software")
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    else
        quenna::AppContext::configureGraphics();
    QGuiApplication application(argc, argv);
    quenna::AppContext::installFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const auto context = quenna::AppContext::create(quenna::Paths(options.profile));
    QQmlApplicationEngine engine;
    bench_support::DiskCacheNetworkFactory networkFactory(
        options.profile + QStringLiteral("/qml_network_cache"), kDiskCacheBytes, options.tuned);
    if (options.mode == u"image")
        engine.setNetworkAccessManagerFactory(&networkFactory);
    quenna::AppContext::addModuleImportPath(engine);
    engine.setInitialProperties({{QStringLiteral("services"), QVariant::fromValue(&context->services())},
                                 {QStringLiteral("mode"), options.mode},
                                 {QStringLiteral("posterBase"), options.posterBase}});
    QElapsedTimer clock;
    clock.start();
    engine.load(QUrl(QStringLiteral("qrc:/PosterWindow.qml")));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    window->show();

    const auto settledCount = [window] {
        return window->property("ready").toInt() + window->property("failed").toInt();
    };
    int status = 1;
    // Written on the render thread at the swap of the first frame synchronised with every poster.
    std::atomic<qint64> onScreenMs{-1};
    const auto report = [&] {
        const QJsonObject line{{QStringLiteral("mode"), options.mode},
                               {QStringLiteral("backend"), options.backend},
                               {QStringLiteral("rssBytes"), statusBytes("VmRSS:")},
                               {QStringLiteral("peakBytes"), statusBytes("VmHWM:")},
                               {QStringLiteral("onScreenMs"), onScreenMs.load()},
                               {QStringLiteral("ready"), window->property("ready").toInt()},
                               {QStringLiteral("failed"), window->property("failed").toInt()}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        status = 0;
        application.quit();
    };
    // Every poster that settles asks for a frame; afterAnimating precedes that frame's
    // synchronisation, so the first frame that sees them all settled is the one that shows them.
    std::atomic<bool> allSettledInFrame{false};
    bool allSettled = false;
    // The frames still to render once every poster is shown, then done (0).
    int framesLeft = -1;
    QObject::connect(
        window, &QQuickWindow::afterAnimating, window,
        [&] {
            if (allSettled || settledCount() != window->property("posterCount").toInt())
                return;
            allSettled = true;
            allSettledInFrame = true;
            framesLeft = kFramesAfterReady;
        },
        Qt::DirectConnection);
    // The render thread may still be swapping the frame before when afterAnimating runs; its own
    // synchronisation follows that swap.
    std::atomic<bool> allSettledSynced{false};
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [&] {
            if (allSettledInFrame)
                allSettledSynced = true;
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            qint64 unset = -1;
            if (allSettledSynced)
                onScreenMs.compare_exchange_strong(unset, clock.elapsed());
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (framesLeft <= 0)
                return;
            if (--framesLeft > 0) {
                window->update();
                return;
            }
            // Deferred deletions and the render thread's last uploads finish within this pause.
            QTimer::singleShot(kSettleMs, window, report);
        },
        Qt::QueuedConnection);
    QTimer::singleShot(kWindowTimeoutMs, window, [&] {
        if (!allSettled)
            report();
    });
    application.exec();
    return status;
}

// A distinct 1280 × 720 picture per index: a gradient, shapes and the number, as JPEG.
QByteArray makePicture(int index) {
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 1280, 720);
    gradient.setColorAt(0, QColor::fromHsv((index * 37) % 360, 160, 220));
    gradient.setColorAt(1, QColor::fromHsv((index * 37 + 140) % 360, 200, 90));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 24; ++i) {
        painter.setBrush(QColor::fromHsv((index * 11 + i * 29) % 360, 120, 240, 140));
        painter.drawEllipse(QPointF((i * 173 + index * 31) % 1280, (i * 97 + index * 53) % 720), 40 + i * 3,
                            30 + i * 2);
    }
    QFont font;
    font.setPixelSize(220);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(image.rect(), Qt::AlignCenter, QString::number(index));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Not a number for no values (a window that never showed all its posters has no time).
double median(std::vector<double> values) {
    if (values.empty())
        return std::nan("");
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int runDriver(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QUENNA_BENCH_IN_XVFB")) {
        // A screen big enough for the whole window, so that every poster is on it.
        setenv("QUENNA_BENCH_IN_XVFB", "1", 1);
        std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"),
                                const_cast<char*>("-s"),
                                const_cast<char*>("-screen 0 3000x1440x24 -nolisten tcp")};
        args.insert(args.end(), argv, argv + argc);
        args.push_back(nullptr);
        execvp("xvfb-run", args.data());
        std::perror("poster_window: xvfb-run");
        return 1;
    }
    // The driver only paints the pictures; the windows are the children's.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    int runs = 3;
    const QStringList arguments = application.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at > 0)
        runs = std::max(1, arguments.value(at + 1).toInt());

    std::vector<std::string> pictures;
    qint64 pictureBytes = 0;
    for (int index = 0; index < kPosters; ++index) {
        pictures.push_back(makePicture(index).toStdString());
        pictureBytes += static_cast<qint64>(pictures.back().size());
    }
    httplib::Server server;
    std::atomic<int> answers{0};
    server.Get(R"(/posters/(\d+)\.jpg)", [&](const httplib::Request& request, httplib::Response& response) {
        ++answers;
        const size_t index = std::stoul(request.matches[1]);
        if (index >= pictures.size()) {
            response.status = 404;
            return;
        }
        response.set_content(pictures[index], "image/jpeg");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    const QString posterBase = QStringLiteral("http://127.0.0.1:%1/posters/").arg(port);

    const QStringList backends{QStringLiteral("opengl"), QStringLiteral("software")};
    // One profile per group, so that a warm window finds what the cold one cached.
    struct Window {
        QString name; // the figures' key
        QString mode;
        bool tuned;
    };
    const std::vector<std::vector<Window>> groups{
        {{QStringLiteral("empty"), QStringLiteral("empty"), false}},
        {{QStringLiteral("cells cold"), QStringLiteral("cells"), false},
         {QStringLiteral("cells warm"), QStringLiteral("cells"), false}},
        {{QStringLiteral("bare cold"), QStringLiteral("bare"), false}},
        {{QStringLiteral("image cold"), QStringLiteral("image"), false},
         {QStringLiteral("image warm"), QStringLiteral("image"), false}},
        {{QStringLiteral("image-tuned cold"), QStringLiteral("image"), true},
         {QStringLiteral("image-tuned warm"), QStringLiteral("image"), true}},
        {{QStringLiteral("full cold"), QStringLiteral("full"), false}},
    };
    // By backend + "/" + window name, one value per run.
    std::map<QString, std::vector<double>> megabytes;
    std::map<QString, std::vector<double>> milliseconds;
    std::map<QString, std::vector<double>> fetches;
    // Posters given up (the fallback, or Image's error) and posters still loading at the time-out.
    std::map<QString, std::vector<double>> failures;
    std::map<QString, std::vector<double>> stuck;
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run) {
        for (const QString& backend : backends) {
            for (const std::vector<Window>& group : groups) {
                QTemporaryDir profile;
                for (const Window& kind : group) {
                    QProcess window;
                    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
                    window.setProcessEnvironment(environment);
                    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                    const int answersBefore = answers.load();
                    window.start(QGuiApplication::applicationFilePath(),
                                 {QStringLiteral("--window"), kind.mode, QStringLiteral("--backend"), backend,
                                  QStringLiteral("--poster-base"), posterBase, QStringLiteral("--profile"),
                                  profile.path(), QStringLiteral("--tuned"),
                                  kind.tuned ? QStringLiteral("1") : QStringLiteral("0")});
                    window.waitForFinished(kWindowTimeoutMs + 60000);
                    const QJsonObject line =
                        QJsonDocument::fromJson(window.readAllStandardOutput().trimmed().split('\n').last())
                            .object();
                    if (window.exitCode() != 0 || !line.contains(QStringLiteral("rssBytes"))) {
                        std::fprintf(stderr, "poster_window: the %s %s window failed\n", qPrintable(backend),
                                     qPrintable(kind.name));
                        ok = false;
                        break;
                    }
                    const int expected = kind.mode == u"empty" ? 0 : kPosters;
                    const int ready = line.value(QStringLiteral("ready")).toInt();
                    const int failed = line.value(QStringLiteral("failed")).toInt();
                    const QString key = backend + u'/' + kind.name;
                    megabytes[key].push_back(line.value(QStringLiteral("rssBytes")).toDouble() / 1e6);
                    if (const double shown = line.value(QStringLiteral("onScreenMs")).toDouble(); shown >= 0)
                        milliseconds[key].push_back(shown);
                    failures[key].push_back(failed);
                    stuck[key].push_back(expected - ready - failed);
                    if (ready != expected)
                        std::fprintf(stderr,
                                     "poster_window: run %d, %s %s: %d failed, %d still loading after %d s\n",
                                     run + 1, qPrintable(backend), qPrintable(kind.name), failed,
                                     expected - ready - failed, kWindowTimeoutMs / 1000);
                    fetches[key].push_back(answers.load() - answersBefore);
                }
                if (!ok)
                    break;
            }
            if (!ok)
                break;
        }
    }
    server.stop();
    serving.join();
    if (!ok)
        return 1;

    std::printf("%d posters of 1280x720 (%.1f MB of JPEG) in 240x135 cells; medians over %d runs, each run's "
                "value in brackets (1 MB = 10^6 bytes; time: QML load to the first frame holding every "
                "poster)\n",
                kPosters, static_cast<double>(pictureBytes) / 1e6, runs);
    const auto each = [](const std::vector<double>& values, const char* format) {
        QString text;
        for (const double value : values)
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + QString::asprintf(format, value);
        return text;
    };
    const std::vector<std::pair<QString, const char*>> rows{
        {QStringLiteral("cells cold"), "ImageCache at cell size, cold"},
        {QStringLiteral("cells warm"), "ImageCache at cell size, warm"},
        {QStringLiteral("bare cold"), "ImageCache, state + view, cold"},
        {QStringLiteral("image cold"), "Qt Image, Qt's manager, cold"},
        {QStringLiteral("image warm"), "Qt Image, Qt's manager, warm"},
        {QStringLiteral("image-tuned cold"), "Qt Image, tuned manager, cold"},
        {QStringLiteral("image-tuned warm"), "Qt Image, tuned manager, warm"},
        {QStringLiteral("full cold"), "ImageCache at full size, cold"},
    };
    for (const QString& backend : backends) {
        const auto growth = [&](const QString& name) {
            return median(megabytes[backend + u'/' + name]) -
                   median(megabytes[backend + QStringLiteral("/empty")]);
        };
        const auto time = [&](const QString& name) { return median(milliseconds[backend + u'/' + name]); };
        std::printf("\n%s scene graph%s\n", qPrintable(backend),
                    backend == u"opengl" ? " (the program's own; under Xvfb: Mesa llvmpipe)" : "");
        std::printf("  %-31s %8.1f MB resident [%s]; %4.0f ms [%s]\n", "empty window",
                    median(megabytes[backend + QStringLiteral("/empty")]),
                    qPrintable(each(megabytes[backend + QStringLiteral("/empty")], "%.1f")),
                    time(QStringLiteral("empty")),
                    qPrintable(each(milliseconds[backend + QStringLiteral("/empty")], "%.0f")));
        for (const auto& [name, label] : rows) {
            const QString key = backend + u'/' + name;
            const auto total = [](const std::vector<double>& values) {
                return std::accumulate(values.begin(), values.end(), 0.0);
            };
            std::printf("  %-31s %+8.1f MB over empty [%s]; %4.0f ms [%s]; %.0f fetches", label, growth(name),
                        qPrintable(each(megabytes[key], "%.1f")), time(name),
                        qPrintable(each(milliseconds[key], "%.0f")), median(fetches[key]));
            if (total(failures[key]) > 0 || total(stuck[key]) > 0)
                std::printf(
                    "; over all runs %.0f posters failed, %.0f still loading after %d s (%zu of %zu windows "
                    "timed)",
                    total(failures[key]), total(stuck[key]), kWindowTimeoutMs / 1000,
                    milliseconds[key].size(), megabytes[key].size());
            std::printf("\n");
        }
        std::printf("  cell-size growth %s the +%.0f MB budget\n",
                    growth(QStringLiteral("cells cold")) <= kBudgetMb ? "within" : "OVER", kBudgetMb);

        struct Ratio {
            const char* label;
            double figure;
            double reference;
            const char* unit;
        };
        const std::vector<Ratio> ratios{
            {"memory, cold: ImageCache / tuned", growth(QStringLiteral("cells cold")),
             growth(QStringLiteral("image-tuned cold")), "MB"},
            {"memory, warm: ImageCache / tuned", growth(QStringLiteral("cells warm")),
             growth(QStringLiteral("image-tuned warm")), "MB"},
            {"time, cold: ImageCache / tuned", time(QStringLiteral("cells cold")),
             time(QStringLiteral("image-tuned cold")), "ms"},
            {"time, warm: ImageCache / tuned", time(QStringLiteral("cells warm")),
             time(QStringLiteral("image-tuned warm")), "ms"},
            {"memory, cold: state + view / tuned", growth(QStringLiteral("bare cold")),
             growth(QStringLiteral("image-tuned cold")), "MB"},
            {"time, cold: state + view / tuned", time(QStringLiteral("bare cold")),
             time(QStringLiteral("image-tuned cold")), "ms"},
            {"time, warm: ImageCache / Qt's mgr", time(QStringLiteral("cells warm")),
             time(QStringLiteral("image warm")), "ms"},
            {"memory: cell size / full size", growth(QStringLiteral("cells cold")),
             growth(QStringLiteral("full cold")), "MB"},
        };
        std::printf("\n  %-34s %14s %14s %8s\n", "figure vs reference", "figure", "reference", "ratio");
        for (const Ratio& ratio : ratios)
            std::printf("  %-34s %11.1f %-2s %11.1f %-2s %8.3f\n", ratio.label, ratio.figure, ratio.unit,
                        ratio.reference, ratio.unit,
                        ratio.reference != 0 ? ratio.figure / ratio.reference : 0.0);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // The driver starts each window as:
    //   poster_window --window KIND --backend NAME --poster-base URL --profile DIR --tuned 0|1
    if (argc == 11 && std::string_view(argv[1]) == "--window" && std::string_view(argv[3]) == "--backend" &&
        std::string_view(argv[5]) == "--poster-base" && std::string_view(argv[7]) == "--profile" &&
        std::string_view(argv[9]) == "--tuned")
        return runWindow(argc, argv,
                         {QString::fromUtf8(argv[2]), QString::fromUtf8(argv[4]), QString::fromUtf8(argv[6]),
                          QString::fromUtf8(argv[8]), std::string_view(argv[10]) == "1"});
    return runDriver(argc, argv);
}
