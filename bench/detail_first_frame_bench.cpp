// Tap on a title → its first video frame on screen, beside Debian's mpv program opening the raw
// episode address in a window. Runs against demo-server (started here on its own ports) in a real
// window, so it needs a display: run it under xvfb-run.
//
// Our span starts where a tap starts: the detail screen is made (as the home grid's card does)
// in a window that already shows; it ends with the first window swap after the engine has its
// first picture and plays. The profile has never fetched an ad pack, so there is no pre-roll.
// mpv's span starts at its own clock zero and ends with its playing message, printed at playback
// restart once the first frame is out; it follows the embed address's redirect and plays the
// playlist as served, inserted ads and all.

#include "../tests/support/run_task.h"
#include "app/app_context.h"
#include "app/app_services.h"
#include "mpv_reference.h"
#include "platform/paths.h"
#include "ratio_reporter.h"
#include "screens/detail/detail_screen_state.h"
#include "services/endpoint_manager.h"
#include "services/playback_preferences.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <clocale>
#include <httplib.h>
#include <memory>
#include <optional>

using namespace quenna;

namespace {

constexpr int kPortBase = 38500;
const char* const kSource = "lumen";
const char* const kTitle = "10101";

QString mediaHost() {
    return QStringLiteral("http://127.0.0.1:%1").arg(kPortBase + 90);
}

// demo-server on its own ports with its media kept in the build tree between runs.
class DemoServer {
public:
    DemoServer() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(QUENNA_DEMO_SERVER),
                        {QStringLiteral("--port-base"), QString::number(kPortBase),
                         QStringLiteral("--media-dir"), QStringLiteral(QUENNA_BINARY_DIR "/bench-media"),
                         QStringLiteral("--quiet")});
        httplib::Client admin("127.0.0.1", kPortBase);
        for (int i = 0; i < 600 && !ready; ++i) {
            if (auto answer = admin.Get("/__admin/state"); answer && answer->status == 200)
                ready = true;
            else
                QThread::msleep(200);
        }
    }
    ~DemoServer() {
        m_process.terminate();
        m_process.waitForFinished(10000);
    }
    bool ready = false;

private:
    QProcess m_process;
};

const char* const kScreenQml = R"(
import QtQuick
import Quenna

DetailScreen {
    width: 1280
    height: 800
    services: theServices
    summary: theSummary
}
)";

struct Window {
    Window() {
        AppContext::configureGraphics();
        context = AppContext::create(
            Paths(profile.path()),
            {.builtinApiLists =
                 QStringList{QStringLiteral("http://127.0.0.1:%1/api_list/").arg(kPortBase + 1)},
             .launcher = [](const QUrl&) { return true; }});
        // QUENNA_BENCH_HARDWARE_DECODING=1 or 0 measures with the decoding setting on or off;
        // unset, the setting's default for this machine holds.
        if (const QByteArray hardware = qgetenv("QUENNA_BENCH_HARDWARE_DECODING"); !hardware.isEmpty())
            context->services().playback().setHardwareDecoding(hardware == "1");
        testing_support::runTask(context->endpoints().initialize());
        testing_support::runTask(context->endpoints().selectSource(QString::fromLatin1(kSource)));
        view.resize(1280, 800);
        AppContext::addModuleImportPath(*view.engine());
        view.rootContext()->setContextProperty(QStringLiteral("theServices"), &context->services());
        VideoSummary opened;
        opened.source = QString::fromLatin1(kSource);
        opened.id = QString::fromLatin1(kTitle);
        view.rootContext()->setContextProperty(QStringLiteral("theSummary"), QVariant::fromValue(opened));
        view.show();
        component = std::make_unique<QQmlComponent>(view.engine());
        component->setData(kScreenQml, QUrl());
    }

    QTemporaryDir profile;
    std::unique_ptr<AppContext> context;
    QQuickView view;
    std::unique_ptr<QQmlComponent> component;
};

Window* window = nullptr;

bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

void BM_TapToFirstFrame(benchmark::State& state) {
    double sum = 0;
    for (auto _ : state) {
        QElapsedTimer sinceTap;
        sinceTap.start();
        std::unique_ptr<QObject> screen(window->component->beginCreate(window->view.rootContext()));
        if (!screen) {
            state.SkipWithError(window->component->errorString().toStdString().c_str());
            return;
        }
        auto* item = qobject_cast<QQuickItem*>(screen.get());
        item->setParentItem(window->view.contentItem());
        window->component->completeCreate();
        auto* detail = screen->findChild<DetailScreenState*>();
        std::optional<qint64> shownAt;
        bool pictureOut = false;
        const auto swapped = QObject::connect(&window->view, &QQuickWindow::frameSwapped, [&] {
            if (pictureOut && !shownAt)
                shownAt = sinceTap.nsecsElapsed();
        });
        const bool shown = waitUntil(
            [&] {
                pictureOut = detail && detail->playback()->mediaReady() && detail->playback()->player() &&
                             detail->playback()->player()->playing() &&
                             !detail->playback()->player()->buffering();
                if (pictureOut)
                    window->view.update();
                return shownAt.has_value();
            },
            30000);
        QObject::disconnect(swapped);
        if (!shown) {
            state.SkipWithError(detail ? detail->playback()->phaseMessage().toStdString().c_str()
                                       : "no detail state");
            return;
        }
        state.SetIterationTime(static_cast<double>(*shownAt) / 1e9);
        sum += static_cast<double>(*shownAt) / 1e6;
        state.PauseTiming();
        screen.reset();
        waitUntil([] { return false; }, 300);
        state.ResumeTiming();
    }
    state.counters["tap_to_first_frame_ms"] = sum / static_cast<double>(state.iterations());
}

std::optional<double> mpvProgramRun(const QString& url) {
    // Under Xvfb both sides draw with Mesa's software OpenGL, which mpv refuses unless told.
    const auto playing = bench_support::runMpvUntilPlaying(
        {"--vo=gpu", "--gpu-api=opengl", "--gpu-sw=yes", "--geometry=1280x800"}, url);
    if (!playing)
        return std::nullopt;
    return playing->ms;
}

void BM_MpvProgramReference(benchmark::State& state) {
    if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty()) {
        state.SkipWithError("Debian's mpv program is not installed");
        return;
    }
    const QString url = mediaHost() + QStringLiteral("/embed/%1/%2/1/index.m3u8").arg(kSource, kTitle);
    double sum = 0;
    for (auto _ : state) {
        const auto ms = mpvProgramRun(url);
        if (!ms) {
            state.SkipWithError("mpv did not print its playing message");
            return;
        }
        state.SetIterationTime(*ms / 1000.0);
        sum += *ms;
    }
    state.counters["tap_to_first_frame_ms"] = sum / static_cast<double>(state.iterations());
}

BENCHMARK(BM_TapToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(BM_MpvProgramReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    DemoServer demo;
    if (!demo.ready) {
        std::fprintf(stderr, "demo-server did not come up\n");
        return 1;
    }
    Window shared;
    window = &shared;
    bench_support::RatioReporter reporter({
        {"tap to first frame", "BM_TapToFirstFrame/iterations:8/manual_time",
         "BM_MpvProgramReference/iterations:8/manual_time",
         [](const benchmark::BenchmarkReporter::Run& run) {
             return double(run.counters.at("tap_to_first_frame_ms"));
         },
         "ms"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    window = nullptr;
    return 0;
}
