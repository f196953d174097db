/*
 * Makes the sample stream by running ffmpeg as a child process and blocking until it ends, and
 * judges success by how the process exited, without opening the files it wrote.
 */
#include "support/test_media.h"

#include <QDir>
#include <QProcess>

namespace testing_support {

// The key frame interval of 25 at 25 frames a second gives at least one key frame per second,
// which lets segments be cut at whole seconds: 6 seconds with segmentSeconds 2 gives seg00.ts to
// seg02.ts.
bool makeTestHls(const QString& dir, const QString& size, int seconds, int segmentSeconds) {
    // Creates missing parents too and accepts an existing folder. The result is not checked here;
    // a folder that could not be made shows up as a failed ffmpeg run.
    QDir().mkpath(dir);
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"),
                                            QStringLiteral("-loglevel"),
                                            QStringLiteral("error"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("testsrc=size=%1:rate=25").arg(size),
                                            QStringLiteral("-f"),
                                            QStringLiteral("lavfi"),
                                            QStringLiteral("-i"),
                                            QStringLiteral("sine=frequency=440:sample_rate=44100"),
                                            QStringLiteral("-t"),
                                            QString::number(seconds),
                                            QStringLiteral("-c:v"),
                                            QStringLiteral("libx264"),
                                            QStringLiteral("-preset"),
                                            QStringLiteral("ultrafast"),
                                            QStringLiteral("-g"),
                                            QStringLiteral("25"),
                                            QStringLiteral("-c:a"),
                                            QStringLiteral("aac"),
                                            QStringLiteral("-b:a"),
                                            QStringLiteral("64k"),
                                            QStringLiteral("-f"),
                                            QStringLiteral("hls"),
                                            QStringLiteral("-hls_time"),
                                            QString::number(segmentSeconds),
                                            QStringLiteral("-hls_playlist_type"),
                                            QStringLiteral("vod"),
                                            QStringLiteral("-hls_segment_filename"),
                                            dir + QStringLiteral("/seg%02d.ts"),
                                            dir + QStringLiteral("/index.m3u8")});
    // The wait returns false when ffmpeg never started or still runs after 120 seconds; the
    // QProcess destructor then kills it. The exit code means something only after a normal exit,
    // so that is tested first.
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

} // namespace testing_support
