#pragma once
// Debian's mpv program as a benchmark's reference: one run on an address with the player's own
// hardening flags and a warnings-only log, timed by its playing message. mpv prints that message,
// stamped on its own clock (zero at process start), at playback restart, once the first frame is
// out; it also names the duration.

#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <optional>

namespace bench_support {

struct MpvPlaying {
    double ms = 0;       // from mpv's start to its first frame
    double duration = 0; // seconds, as mpv read it
};

// outputOptions chooses where the picture goes ("--vo=null", or a window).
inline std::optional<MpvPlaying> runMpvUntilPlaying(const QStringList& outputOptions, const QString& url) {
    QStringList arguments{"--no-config",
                          "--load-scripts=no",
                          "--ytdl=no",
                          "--ao=null",
                          "--hwdec=auto-safe",
                          "--cache=yes",
                          "--msg-level=all=warn,term-msg=info",
                          "--msg-time",
                          "--term-playing-msg=quenna-playing ${=duration}",
                          "--frames=1"};
    arguments << outputOptions << url;
    QProcess mpv;
    mpv.setProcessChannelMode(QProcess::MergedChannels);
    mpv.start(QStringLiteral("mpv"), arguments);
    if (!mpv.waitForFinished(30000))
        return std::nullopt;
    const auto match = QRegularExpression(QStringLiteral("\\[\\s*([0-9.]+)\\] quenna-playing ([0-9.]+)"))
                           .match(QString::fromUtf8(mpv.readAll()));
    if (!match.hasMatch())
        return std::nullopt;
    return MpvPlaying{match.captured(1).toDouble() * 1000.0, match.captured(2).toDouble()};
}

} // namespace bench_support
