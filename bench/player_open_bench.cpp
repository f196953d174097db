// Time from starting the engine to a known duration and to the first frame, for a local HLS
// stream, beside Debian's mpv program (--vo=null --ao=null, same hardening) on the same stream.
// Both spans start where the engine starts (MpvPlayer's construction; mpv's own clock zero) and
// both sides log the same way: warnings only, nothing verbose. mpv's one extra line is its
// playing message, which it prints at playback restart, i.e. with the first frame out, and which
// carries the duration. The first frame is the engine's playback restart: the first picture handed
// to the (null) output.

#include "mpv_reference.h"
#include "platform/mpv_player.h"
#include "ratio_reporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <optional>
#include <thread>

using namespace quenna;

namespace {

// A 10-second HLS stream (2-second segments) of the moving test picture with a tone, on 127.0.0.1.
class LocalStream {
public:
    // The constructor blocks until the stream is encoded and its port is bound, so url() can be
    // used as soon as it returns and no encoding falls into a measured span.
    LocalStream() {
        QProcess ffmpeg;
        // At 25 frames a second, -g 50 puts a keyframe every 2 seconds, matching -hls_time 2. HLS
        // segments are cut at keyframes, so a longer keyframe interval would stretch the segments
        // past 2 seconds.
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner",
                                                "-loglevel",
                                                "error",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "testsrc=size=640x360:rate=25",
                                                "-f",
                                                "lavfi",
                                                "-i",
                                                "sine=frequency=440:sample_rate=44100",
                                                "-t",
                                                "10",
                                                "-c:v",
                                                "libx264",
                                                "-preset",
                                                "ultrafast",
                                                "-g",
                                                "50",
                                                "-c:a",
                                                "aac",
                                                "-b:a",
                                                "64k",
                                                "-f",
                                                "hls",
                                                "-hls_time",
                                                "2",
                                                "-hls_playlist_type",
                                                "vod",
                                                "-hls_segment_filename",
                                                m_dir.filePath("seg%02d.ts"),
                                                m_dir.filePath("index.m3u8")});
        ffmpeg.waitForFinished(120000);
        m_server.set_mount_point("/", m_dir.path().toStdString());
        // Binding happens here rather than on the thread, so m_port is set before anything can ask
        // for url(); only the blocking accept loop moves to the thread.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~LocalStream() {
        // stop() makes listen_after_bind() return, which lets join() finish; in the other order
        // join() would wait forever. The join must also come before the members go, because
        // destroying a joinable std::thread ends the program.
        m_server.stop();
        m_thread.join();
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/index.m3u8").arg(m_port); }

private:
    QTemporaryDir m_dir;
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
};

// Not owned: main points it at its LocalStream before the benchmarks run, since benchmark
// functions receive nothing but their State.
LocalStream* stream = nullptr;

// Runs the event loop between checks so that queued signals and timers are delivered meanwhile.
// The deadline is looked at only after done() has failed, so a condition met in the last round
// still counts.
bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

struct Spans {
    double durationMs = 0;
    double firstFrameMs = 0;
};

// Turns sums in milliseconds into means: 3000 ms over 20 iterations gives 150. Call it after the
// loop has run to its end; the skipping paths return before it. main looks a counter up by the
// name set here.
void report(benchmark::State& state, double durationSum, double frameSum) {
    const auto n = static_cast<double>(state.iterations());
    state.counters["start_to_duration_ms"] = durationSum / n;
    state.counters["start_to_first_frame_ms"] = frameSum / n;
}

void BM_MpvPlayer(benchmark::State& state) {
    double durationSum = 0, frameSum = 0;
    for (auto _ : state) {
        // Started before the player is constructed, so the engine's own start-up is part of both
        // spans.
        QElapsedTimer sinceStart;
        sinceStart.start();
        MpvPlayer player(MpvPlayer::Output::Headless);
        // Each optional keeps only the first matching signal; later duration or buffering changes
        // leave it alone.
        std::optional<qint64> durationAt, frameAt;
        QObject::connect(&player, &MpvPlayer::durationChanged, [&](qint64 ms) {
            // A duration of zero does not count as known.
            if (ms > 0 && !durationAt)
                durationAt = sinceStart.nsecsElapsed();
        });
        QObject::connect(&player, &MpvPlayer::bufferingChanged, [&](bool buffering) {
            if (!buffering && !frameAt)
                frameAt = sinceStart.nsecsElapsed();
        });
        // Called after both connections are made, so no signal sent during opening is missed. The
        // result stays in a local until the iteration ends, through the wait below.
        auto opening = player.open(stream->url());
        // Waits for both values, in whichever order they arrive, so the dereferences below are
        // valid.
        if (!waitUntil([&] { return frameAt.has_value() && durationAt.has_value(); }, 20000)) {
            state.SkipWithError("the stream never started");
            return;
        }
        // Google Benchmark takes seconds, the counters milliseconds: 150,000,000 ns becomes 0.15
        // here and 150 in the sum.
        state.SetIterationTime(static_cast<double>(*frameAt) / 1e9);
        durationSum += static_cast<double>(*durationAt) / 1e6;
        frameSum += static_cast<double>(*frameAt) / 1e6;
    }
    report(state, durationSum, frameSum);
}

// The playing message stands for both spans: it names the duration and comes with the first frame.
std::optional<Spans> mpvProgramRun(const QString& url) {
    const auto playing = bench_support::runMpvUntilPlaying({QStringLiteral("--vo=null")}, url);
    if (!playing || !(playing->duration > 0))
        return std::nullopt;
    return Spans{playing->ms, playing->ms};
}

void BM_MpvProgramReference(benchmark::State& state) {
    // Checked first because a program that can't be started would otherwise show up only as a
    // missing playing message.
    if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty()) {
        state.SkipWithError("Debian's mpv program is not installed");
        return;
    }
    double durationSum = 0, frameSum = 0;
    for (auto _ : state) {
        const auto spans = mpvProgramRun(stream->url());
        if (!spans) {
            state.SkipWithError("mpv did not print its playing message");
            return;
        }
        state.SetIterationTime(spans->firstFrameMs / 1000.0);
        durationSum += spans->durationMs;
        frameSum += spans->firstFrameMs;
    }
    report(state, durationSum, frameSum);
}

// The fixed count and manual time become part of the reported name, "/iterations:20/manual_time",
// which main's reporter spells out; change both together.
BENCHMARK(BM_MpvPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MpvProgramReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // Has to follow the application object, since Qt sets the locale from the environment on Unix,
    // and libmpv requires the "C" numeric locale.
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    LocalStream local;
    stream = &local;
    const auto counter = [](const char* name) {
        // Captures the pointer, not the text, so the name must outlive the reporter; a string
        // literal does. at() throws if the run has no such counter.
        return [name](const benchmark::BenchmarkReporter::Run& run) { return double(run.counters.at(name)); };
    };
    bench_support::RatioReporter reporter({
        {"start to first frame", "BM_MpvPlayer/iterations:20/manual_time",
         "BM_MpvProgramReference/iterations:20/manual_time", counter("start_to_first_frame_ms"), "ms"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Cleared while local still exists; its destructor stops the server when main returns.
    stream = nullptr;
    return 0;
}
