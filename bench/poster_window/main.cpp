// Memory of a window showing 120 posters of 1280 × 720 pictures in 240 × 135 cells.
//
// Without arguments this is the driver: it makes 120 distinct JPEG pictures, serves them from a
// local HTTP server and runs itself once per window kind, scene-graph backend and run, each in a
// fresh process on a fresh profile. The window kinds:
//   empty  the same window (its caption drawn) without posters (the floor),
//   cells  the posters through PosterImage, decoded by the image cache at the cell's size,
//   full   the posters through the same image cache, decoded at full size (the reference).
// The backends: "opengl", the desktop program's own (under Xvfb that is Mesa's llvmpipe, which
// keeps every texture and its compiled shaders in the process), and "software", Qt Quick's raster
// scene graph, where a picture lives in memory once.
// Each window waits until every poster is drawn, renders a few more frames, lets a second pass
// and reports its resident set size. The driver prints the medians, each growth over the empty
// window against the +60 MB budget, and the ratio of the cell-size growth to the full-size one.
// Without a display it runs itself under xvfb-run.
//
// Usage: poster_window [--runs N]

#include "app/app_context.h"
#include "app/app_services.h"

#include <QBuffer>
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
#include <cstdio>
#include <httplib.h>
#include <map>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPosters = 120;
constexpr double kBudgetMb = 60.0;
constexpr int kFramesAfterReady = 3;
constexpr int kSettleMs = 1000;
constexpr int kWindowTimeoutMs = 180000;

qint64 statusBytes(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// One window of the given kind; prints {"mode","backend","rssBytes","peakBytes","ready","failed"}
// once it has settled.
int runWindow(int argc, char* argv[], const QString& mode, const QString& backend,
              const QString& posterBase) {
    if (backend == u"software")
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    else
        quenna::AppContext::configureGraphics();
    QGuiApplication application(argc, argv);
    QTemporaryDir profile;
    quenna::AppContext::installFonts();
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const auto context = quenna::AppContext::create(quenna::Paths(profile.path()));
    QQmlApplicationEngine engine;
    quenna::AppContext::addModuleImportPath(engine);
    engine.setInitialProperties({{QStringLiteral("services"), QVariant::fromValue(&context->services())},
                                 {QStringLiteral("mode"), mode},
                                 {QStringLiteral("posterBase"), posterBase}});
    engine.load(QUrl(QStringLiteral("qrc:/PosterWindow.qml")));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    if (!window)
        return 1;
    window->show();

    int status = 1;
    const auto report = [&] {
        const QJsonObject line{{QStringLiteral("mode"), mode},
                               {QStringLiteral("backend"), backend},
                               {QStringLiteral("rssBytes"), statusBytes("VmRSS:")},
                               {QStringLiteral("peakBytes"), statusBytes("VmHWM:")},
                               {QStringLiteral("ready"), window->property("ready").toInt()},
                               {QStringLiteral("failed"), window->property("failed").toInt()}};
        std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
        std::fflush(stdout);
        status = 0;
        application.quit();
    };
    // -1 until every poster has settled, then the frames still to render, then done (0).
    int framesLeft = -1;
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        const int settled = window->property("ready").toInt() + window->property("failed").toInt();
        if (settled == window->property("posterCount").toInt()) {
            poll.stop();
            framesLeft = kFramesAfterReady;
            window->update();
        }
    });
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
    QTimer::singleShot(kWindowTimeoutMs, &application, [&] {
        std::fprintf(stderr, "poster_window: %s did not settle (%d ready, %d failed)\n", qPrintable(mode),
                     window->property("ready").toInt(), window->property("failed").toInt());
        application.quit();
    });
    poll.start();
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

double median(std::vector<double> values) {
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
    server.Get(R"(/posters/(\d+)\.jpg)", [&](const httplib::Request& request, httplib::Response& response) {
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
    const QStringList modes{QStringLiteral("empty"), QStringLiteral("cells"), QStringLiteral("full")};
    std::map<QString, std::vector<double>> megabytes; // by backend + "/" + mode
    bool ok = true;
    for (int run = 0; run < runs && ok; ++run) {
        for (const QString& backend : backends) {
            for (const QString& mode : modes) {
                QProcess window;
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
                window.setProcessEnvironment(environment);
                window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
                window.start(QGuiApplication::applicationFilePath(),
                             {QStringLiteral("--mode"), mode, QStringLiteral("--backend"), backend,
                              QStringLiteral("--poster-base"), posterBase});
                window.waitForFinished(kWindowTimeoutMs + 30000);
                const QJsonObject line =
                    QJsonDocument::fromJson(window.readAllStandardOutput().trimmed().split('\n').last())
                        .object();
                const int expected = mode == u"empty" ? 0 : kPosters;
                if (window.exitCode() != 0 || line.value(QStringLiteral("ready")).toInt() != expected) {
                    std::fprintf(stderr, "poster_window: the %s %s window failed (%d of %d posters drawn)\n",
                                 qPrintable(backend), qPrintable(mode),
                                 line.value(QStringLiteral("ready")).toInt(), expected);
                    ok = false;
                    break;
                }
                megabytes[backend + u'/' + mode].push_back(line.value(QStringLiteral("rssBytes")).toDouble() /
                                                           1e6);
            }
            if (!ok)
                break;
        }
    }
    server.stop();
    serving.join();
    if (!ok)
        return 1;

    std::printf("%d posters of 1280x720 (%.1f MB of JPEG) in 240x135 cells; median resident set over %d runs "
                "(1 MB = 10^6 bytes)\n",
                kPosters, static_cast<double>(pictureBytes) / 1e6, runs);
    for (const QString& backend : backends) {
        const double empty = median(megabytes[backend + QStringLiteral("/empty")]);
        const double cells = median(megabytes[backend + QStringLiteral("/cells")]);
        const double full = median(megabytes[backend + QStringLiteral("/full")]);
        std::printf("\n%s scene graph%s\n", qPrintable(backend),
                    backend == u"opengl" ? " (the program's own; under Xvfb: Mesa llvmpipe)" : "");
        std::printf("  empty window:                  %7.1f MB\n", empty);
        std::printf(
            "  posters at cell size (project): %6.1f MB  +%.1f MB over empty -> %s the +%.0f MB budget\n",
            cells, cells - empty, cells - empty <= kBudgetMb ? "within" : "OVER", kBudgetMb);
        std::printf("  posters at full size (reference): %4.1f MB  +%.1f MB over empty\n", full,
                    full - empty);
        std::printf("  ratio project / reference growth: %.3f\n", (cells - empty) / (full - empty));
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // The driver starts each window as: poster_window --mode KIND --backend NAME --poster-base URL
    if (argc == 7 && std::string_view(argv[1]) == "--mode" && std::string_view(argv[3]) == "--backend" &&
        std::string_view(argv[5]) == "--poster-base")
        return runWindow(argc, argv, QString::fromUtf8(argv[2]), QString::fromUtf8(argv[4]),
                         QString::fromUtf8(argv[6]));
    return runDriver(argc, argv);
}
