// Time from open to a known duration and to the first frame, for a local HLS stream, beside the
// same two spans of Debian's mpv program (--vo=null --ao=null, same hardening) on the same stream.
// The first frame is the engine's playback restart: the first picture handed to the (null) output
// (mpv may report it just before the duration property).

#include "platform/mpv_player.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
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
    LocalStream() {
        QProcess ffmpeg;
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
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }
    ~LocalStream() {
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

LocalStream* stream = nullptr;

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

void report(benchmark::State& state, double durationSum, double frameSum) {
    const auto n = static_cast<double>(state.iterations());
    state.counters["open_to_duration_ms"] = durationSum / n;
    state.counters["open_to_first_frame_ms"] = frameSum / n;
}

void BM_MpvPlayer(benchmark::State& state) {
    double durationSum = 0, frameSum = 0;
    for (auto _ : state) {
        MpvPlayer player(MpvPlayer::Output::Headless);
        std::optional<qint64> durationAt, frameAt;
        QElapsedTimer sinceOpen;
        QObject::connect(&player, &MpvPlayer::durationChanged, [&](qint64 ms) {
            if (ms > 0 && !durationAt)
                durationAt = sinceOpen.nsecsElapsed();
        });
        QObject::connect(&player, &MpvPlayer::bufferingChanged, [&](bool buffering) {
            if (!buffering && !frameAt)
                frameAt = sinceOpen.nsecsElapsed();
        });
        sinceOpen.start();
        auto opening = player.open(stream->url());
        if (!waitUntil([&] { return frameAt.has_value() && durationAt.has_value(); }, 20000)) {
            state.SkipWithError("the stream never started");
            return;
        }
        state.SetIterationTime(static_cast<double>(*durationAt) / 1e9);
        durationSum += static_cast<double>(*durationAt) / 1e6;
        frameSum += static_cast<double>(*frameAt) / 1e6;
    }
    report(state, durationSum, frameSum);
}

// The same spans read from mpv's own time-stamped log: from the moment it starts loading the
// address ("Done loading scripts.") to "Opening done" (duration known) and to the first frame.
std::optional<Spans> mpvProgramRun(const QString& url) {
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::MergedChannels);
    mpv.start(QStringLiteral("mpv"),
              {"--no-config", "--load-scripts=no", "--ytdl=no", "--vo=null", "--ao=null", "--hwdec=auto-safe",
               "--cache=yes", "--msg-time", "--msg-level=all=v", "--frames=1", url});
    if (!mpv.waitForFinished(30000))
        return std::nullopt;
    const QString log = QString::fromUtf8(mpv.readAll());
    auto timeOf = [&](const QString& marker) -> std::optional<double> {
        const QRegularExpression line(QStringLiteral("\\[\\s*([0-9.]+)\\] ") +
                                      QRegularExpression::escape(marker));
        const auto match = line.match(log);
        return match.hasMatch() ? std::optional(match.captured(1).toDouble() * 1000.0) : std::nullopt;
    };
    const auto start = timeOf(QStringLiteral("[cplayer] Done loading scripts."));
    const auto opened = timeOf(QStringLiteral("[cplayer] Opening done:"));
    const auto frame = timeOf(QStringLiteral("[cplayer] first video frame after restart shown"));
    if (!start || !opened || !frame)
        return std::nullopt;
    return Spans{*opened - *start, *frame - *start};
}

void BM_MpvProgramReference(benchmark::State& state) {
    if (QStandardPaths::findExecutable(QStringLiteral("mpv")).isEmpty()) {
        state.SkipWithError("Debian's mpv program is not installed");
        return;
    }
    double durationSum = 0, frameSum = 0;
    for (auto _ : state) {
        const auto spans = mpvProgramRun(stream->url());
        if (!spans) {
            state.SkipWithError("mpv's log did not show the expected lines");
            return;
        }
        state.SetIterationTime(spans->durationMs / 1000.0);
        durationSum += spans->durationMs;
        frameSum += spans->firstFrameMs;
    }
    report(state, durationSum, frameSum);
}

BENCHMARK(BM_MpvPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_MpvProgramReference)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    LocalStream local;
    stream = &local;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    stream = nullptr;
    return 0;
}
