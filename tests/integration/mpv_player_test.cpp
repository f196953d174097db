/*
 * Runs the player in its headless mode against a short stream made and served on this machine. The
 * media and its two servers are built before the first fixture test and shared; the tests make
 * their own players, open an address and wait, with a time limit, for the state to change. The
 * waits keep Qt's event loop running, which lets the player's signals arrive. A recorder connected
 * to those signals keeps them in order, so a test can check the path as well as the end state. The
 * table of log lines at the end needs neither media nor a player.
 */
#include "core/errors.h"
#include "platform/mpv_player.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/test_media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/inotify.h>
#include <unistd.h>

using namespace quenna;
using testing_support::LocalHttpServer;
using testing_support::runTask;

namespace {

// Keep this a whole number of seconds. The stream is made with kMediaMs / 1000, an integer
// division, so 3500 would still produce 3 seconds while the tests expected 3.5.
constexpr qint64 kMediaMs = 3000;

// True only for a program that ended by itself with code 0 within two minutes. A program that
// cannot be started also gives false, because waitForFinished then fails at once.
bool run(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    return process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Media made once for the whole program: a 3-second HLS stream of the moving test picture with a
// tone, served over plain HTTP and over HTTPS with a self-signed certificate.
class Media {
public:
    Media() {
        const QString hls = m_dir.filePath(QStringLiteral("hls"));
        QDir().mkpath(hls);
        // The && skips openssl when the stream could not be made. On failure both server pointers
        // stay null, so nothing may use http or https before ok has been checked; the fixture's
        // SetUp does that.
        ok = testing_support::makeTestHls(hls, QStringLiteral("160x120"), kMediaMs / 1000, 1) &&
             run(QStringLiteral("openssl"),
                 {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-days", "1",
                  "-keyout", m_dir.filePath("key.pem"), "-out", m_dir.filePath("cert.pem")});
        if (!ok)
            return;
        http = std::make_unique<LocalHttpServer>();
        // Both servers serve the same folder directly. A playlist written into it later, under a
        // name beginning with hls/, can therefore be fetched without any further setup.
        http->server().set_mount_point("/", hls.toStdString());
        http->start();
        https = std::make_unique<LocalHttpServer>(m_dir.filePath("cert.pem").toStdString(),
                                                  m_dir.filePath("key.pem").toStdString());
        https->server().set_mount_point("/", hls.toStdString());
        https->start();
    }

    QString stream() const { return http->url(QStringLiteral("/index.m3u8")).toString(); }
    // A local playlist whose segments are remote, like the prepared playlists of the client.
    QString localPlaylist(const QString& name, const QString& segmentBase) const {
        // Rewrites the generated playlist by putting the base in front of lines that begin with
        // seg. With base B, a line seg0.ts becomes B/seg0.ts; the tag lines stay as they are. The
        // name is relative to the temporary folder, so it also decides whether the servers offer
        // the result.
        QFile source(m_dir.filePath(QStringLiteral("hls/index.m3u8")));
        source.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(source.readAll());
        text.replace(QStringLiteral("\nseg"), QStringLiteral("\n") + segmentBase + QStringLiteral("/seg"));
        const QString path = m_dir.filePath(name);
        // The file is flushed and closed when this object goes out of scope, so the caller gets
        // the path of a finished playlist.
        QFile target(path);
        target.open(QIODevice::WriteOnly);
        target.write(text.toUtf8());
        return path;
    }

    bool ok = false;
    std::unique_ptr<LocalHttpServer> http;
    std::unique_ptr<LocalHttpServer> https;

private:
    QTemporaryDir m_dir;
};

Media* media = nullptr;

class MpvPlayerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media = new Media(); }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }
    // A fatal failure in SetUp makes GoogleTest skip the test body, which would otherwise follow
    // null server pointers.
    void SetUp() override { ASSERT_TRUE(media->ok) << "ffmpeg or openssl could not make the test media"; }
};

// Collects everything the player reports, in order.
struct Recorder {
    // The lambdas hold this, and the connections last as long as context. Declare a recorder after
    // its player: it is then destroyed first, the connections end with it, and signals sent while
    // the player is being destroyed no longer reach the lists.
    explicit Recorder(MpvPlayer& player) {
        QObject::connect(&player, &MpvPlayer::errorText, &context,
                         [this](const QString& text) { errors << text; });
        QObject::connect(&player, &MpvPlayer::durationChanged, &context,
                         [this](qint64 ms) { durations << ms; });
        QObject::connect(&player, &MpvPlayer::playingChanged, &context, [this](bool v) { playing << v; });
        QObject::connect(&player, &MpvPlayer::bufferingChanged, &context, [this](bool v) { buffering << v; });
        QObject::connect(&player, &MpvPlayer::completedChanged, &context, [this](bool v) { completed << v; });
        QObject::connect(&player, &MpvPlayer::volumeChanged, &context, [this](double v) { volumes << v; });
        QObject::connect(&player, &MpvPlayer::rateChanged, &context, [this](double v) { rates << v; });
        QObject::connect(&player, &MpvPlayer::playbackStateChanged, &context,
                         [this](MpvPlayer::PlaybackState v) { states << v; });
        QObject::connect(&player, &MpvPlayer::mediaStatusChanged, &context,
                         [this](MpvPlayer::MediaStatus v) { statuses << v; });
    }
    // Ignores case, so the needle "connection refused" also finds "Connection refused".
    bool errorContains(const QString& needle) const {
        for (const QString& text : errors)
            if (text.contains(needle, Qt::CaseInsensitive))
                return true;
        return false;
    }
    QString allErrors() const { return errors.join(QStringLiteral(" | ")); }

    QObject context;
    QStringList errors;
    QList<qint64> durations;
    QList<bool> playing, buffering, completed;
    QList<double> volumes, rates;
    QList<MpvPlayer::PlaybackState> states;
    QList<MpvPlayer::MediaStatus> statuses;
};

// Runs the task to its end and hands back the text of its StateError. A task that succeeds gives
// an empty text, so the callers' search for "disposed" fails; other exceptions pass through.
QString disposedFailure(QCoro::Task<void>&& task) {
    try {
        runTask(std::move(task));
    } catch (const StateError& error) {
        return error.text();
    }
    return {};
}

TEST_F(MpvPlayerTest, StreamReachesItsDurationAndPlaysToCompletion) {
    MpvPlayer player(MpvPlayer::Output::Headless);
    Recorder seen(player);
    runTask(player.open(media->stream()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0; }, 15000))
        << seen.allErrors().toStdString();
    // The length is measured from the stream and may differ by up to 150 ms from the requested
    // 3000.
    EXPECT_NEAR(player.duration(), kMediaMs, 150);
    EXPECT_EQ(seen.durations.last(), player.duration());
    EXPECT_TRUE(player.playing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.completed(); }, 15000));
    EXPECT_EQ(seen.completed.last(), true);
    EXPECT_FALSE(player.playing());
    EXPECT_FALSE(player.buffering());
    EXPECT_GT(player.position(), kMediaMs - 300);
    // Opening buffers until the first frame, then plays; the end pauses.
    EXPECT_EQ(seen.buffering.first(), true);
    EXPECT_EQ(seen.buffering.last(), false);
    EXPECT_EQ(seen.playing.first(), true);
    EXPECT_EQ(seen.playing.last(), false);
    EXPECT_TRUE(seen.errors.isEmpty()) << seen.allErrors().toStdString();
    // The same road as one state and one status: loading until the first frame, then loaded
    // and playing, at the end stopped.
    using Status = MpvPlayer::MediaStatus;
    using State = MpvPlayer::PlaybackState;
    // At least three reports are needed for the path checked below: Loading, Loaded and
    // EndOfMedia.
    ASSERT_GE(seen.statuses.size(), 3);
    EXPECT_EQ(seen.statuses.first(), Status::Loading);
    EXPECT_TRUE(seen.statuses.contains(Status::Loaded));
    EXPECT_EQ(seen.statuses.last(), Status::EndOfMedia);
    EXPECT_EQ(seen.states.first(), State::Playing);
    EXPECT_EQ(seen.states.last(), State::Stopped);
    EXPECT_EQ(player.mediaStatus(), Status::EndOfMedia);

    // An address opened at the end (the next episode) plays from its start: the end's pause
    // does not carry over.
    runTask(player.open(media->stream()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() > 500; }, 15000))
        << "the new address stayed paused at " << player.position() << " ms";
    EXPECT_TRUE(player.playing());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.completed(); }, 15000));

    // Seeking back after the end plays again.
    runTask(player.seek(0));
    runTask(player.play());
    // Both conditions belong in one wait: the player must have left the completed state and be
    // playing again, and the two are reported by separate signals.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.completed() && player.playing(); }, 5000));
}

TEST_F(MpvPlayerTest, CommandsTakeEffectAndAreReportedBack) {
    MpvPlayer player(MpvPlayer::Output::Headless);
    Recorder seen(player);
    runTask(player.open(media->stream()));
    // Waits for buffering to end as well, so that the pause below acts on a stream that is already
    // running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.duration() > 0 && !player.buffering(); }, 15000));

    runTask(player.pause());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.playing(); }, 3000));
    EXPECT_EQ(seen.playing.last(), false);
    EXPECT_EQ(player.playbackState(), MpvPlayer::PlaybackState::Paused);
    EXPECT_EQ(player.mediaStatus(), MpvPlayer::MediaStatus::Loaded);

    runTask(player.seek(2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.buffering(); }, 3000));
    // Gives the reported position time to settle after the seek. The value taken next is the
    // baseline for the standstill check, which demands exact equality 400 ms later, and for the
    // check that playing resumes.
    QTest::qWait(200);
    EXPECT_NEAR(player.position(), 2000, 100);
    const qint64 pausedAt = player.position();
    QTest::qWait(400);
    EXPECT_EQ(player.position(), pausedAt) << "a paused player does not move";

    struct VolumeCase {
        double asked;
        double reported;
    };
    // Values outside 0 to 100 are clamped: 150 is reported as 100 and -5 as 0. Neighbouring rows
    // report different volumes, so a wait cannot be satisfied by the value left over from the row
    // before.
    for (const VolumeCase& c :
         {VolumeCase{35, 35}, VolumeCase{150, 100}, VolumeCase{-5, 0}, VolumeCase{80, 80}}) {
        runTask(player.setVolume(c.asked));
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.volume() == c.reported; }, 3000)) << c.asked;
        EXPECT_EQ(seen.volumes.last(), c.reported);
    }

    runTask(player.setRate(1.5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.rate() == 1.5; }, 3000));
    EXPECT_EQ(seen.rates.last(), 1.5);
    // A rate of zero or below is refused with StateError, and the refusal must leave the earlier
    // 1.5 in force.
    for (double bad : {0.0, -1.0})
        EXPECT_THROW(runTask(player.setRate(bad)), StateError) << bad;
    EXPECT_EQ(player.rate(), 1.5);

    runTask(player.play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.playing(); }, 3000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() > pausedAt + 200; }, 3000));
    EXPECT_TRUE(seen.errors.isEmpty()) << seen.allErrors().toStdString();
}

TEST_F(MpvPlayerTest, FailuresNameTheirCause) {
    struct Case {
        const char* name;
        QString address;
        QString needle;
    };
    // Each needle is a fragment of the cause as it reaches errorText. The rows cover an HTTP
    // status, a port nobody listens on, a certificate that cannot be verified and a segment
    // address the demuxer rejects.
    const Case cases[] = {
        {"missing", media->http->url(QStringLiteral("/missing.m3u8")).toString(), QStringLiteral("404")},
        {"refused", QStringLiteral("http://127.0.0.1:%1/index.m3u8").arg(testing_support::closedPort()),
         QStringLiteral("connection refused")},
        {"self-signed", media->https->url(QStringLiteral("/index.m3u8")).toString(),
         QStringLiteral("certificate")},
        // A local playlist's segments resolve to local files, which the player never opens.
        {"local segment of a local playlist",
         media->localPlaylist(QStringLiteral("data.m3u8"), QStringLiteral("data:video/mp2t;base64,R0")),
         QStringLiteral("blocked for security reasons")},
    };
    for (const Case& c : cases) {
        // A fresh player and recorder for each row keep one row's errors from satisfying the next.
        MpvPlayer player(MpvPlayer::Output::Headless);
        Recorder seen(player);
        // The task of open completes normally even for a bad address; the failure arrives later
        // through errorText and the media status.
        runTask(player.open(c.address));
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen.errorContains(c.needle); }, 15000))
            << c.name << ": " << seen.allErrors().toStdString();
        EXPECT_EQ(player.duration(), 0) << c.name;
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return player.mediaStatus() == MpvPlayer::MediaStatus::NoMedia; }, 15000))
            << c.name;
        EXPECT_EQ(player.playbackState(), MpvPlayer::PlaybackState::Stopped) << c.name;
        // Log lines can end in a newline, so the player has to strip the text before reporting it.
        for (const QString& text : seen.errors)
            EXPECT_EQ(text, text.trimmed()) << c.name;
    }
}

TEST_F(MpvPlayerTest, LocalPlaylistWithRemoteSegmentsPlays) {
    MpvPlayer player(MpvPlayer::Output::Headless);
    Recorder seen(player);
    runTask(player.open(media->localPlaylist(QStringLiteral("prepared.m3u8"), media->http->base())));
    // Passing 1000 ms shows that the remote segments were fetched and played, not merely that the
    // playlist was parsed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() > 1000; }, 15000))
        << seen.allErrors().toStdString();
    EXPECT_NEAR(player.duration(), kMediaMs, 150);
    EXPECT_TRUE(seen.errors.isEmpty()) << seen.allErrors().toStdString();
}

namespace {

// Reports whether anything opened a file in a directory since it was made.
class OpenWatch {
public:
    // Non-blocking mode matters for opened(): without it, a read with no pending event would hang
    // the test. The watch covers the folder and the files directly in it, not subfolders. Listing
    // the folder counts as an open too, so the test must not do that while watching.
    explicit OpenWatch(const QString& dir) : m_fd(inotify_init1(IN_NONBLOCK)) {
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, QFile::encodeName(dir).constData(), IN_OPEN);
    }
    ~OpenWatch() {
        // Closing the descriptor also releases the watch.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0 && m_watch >= 0; }
    bool opened() const {
        // The buffer is aligned for the event records the kernel writes. 4096 bytes hold at least
        // one event with the longest file name; a buffer too small for the next event would make
        // the read fail and look like "nothing opened".
        alignas(inotify_event) char buffer[4096];
        // Reading takes events off the queue, so a second call would not report the same ones
        // again. Ask once, at the end.
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
    int m_watch = -1;
};

} // namespace

TEST_F(MpvPlayerTest, PlaylistsNeverOpenLocalMediaFiles) {
    // Real segments and a key file in a folder that no server reads from.
    QTemporaryDir local;
    const QString segments = local.filePath(QStringLiteral("segments"));
    ASSERT_TRUE(QDir().mkpath(segments));
    // (the media folder, found through a playlist written into it)
    const QString source = QFileInfo(media->localPlaylist(QStringLiteral("probe.m3u8"), QString())).path();
    // Uses copies of playable segments, so a refusal cannot be explained by missing or broken
    // files.
    for (const QString& name : QDir(source + QStringLiteral("/hls")).entryList({QStringLiteral("*.ts")}))
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("/hls/") + name, segments + u'/' + name));
    QFile key(segments + QStringLiteral("/key.bin"));
    ASSERT_TRUE(key.open(QIODevice::WriteOnly));
    // AES-128 takes a key of 16 bytes, so the length of this one gives no reason to reject it.
    key.write(QByteArray(16, 'k'));
    key.close();
    const QString fileBase = QUrl::fromLocalFile(segments).toString();
    const QString keyLine = QStringLiteral("#EXT-X-KEY:METHOD=AES-128,URI=\"") + fileBase +
                            QStringLiteral("/key.bin\",IV=0x0123456789abcdef0123456789abcdef");

    // A remote playlist that names local segments, and one that names a local key.
    media->localPlaylist(QStringLiteral("hls/file-segments.m3u8"), fileBase);
    QString remoteKeyText;
    {
        QFile f(media->localPlaylist(QStringLiteral("hls/file-key.m3u8"), media->http->base()));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        remoteKeyText = QString::fromUtf8(f.readAll());
        // Puts the key line before each segment's #EXTINF tag. The segments themselves stay remote
        // here, which leaves the key as the only local file the playlist names.
        remoteKeyText.replace(QStringLiteral("#EXTINF"), keyLine + QStringLiteral("\n#EXTINF"));
        // Empties the file before writing, so the new text replaces the old instead of following
        // it. The end of the block closes the file before a player asks for it.
        f.resize(0);
        f.write(remoteKeyText.toUtf8());
    }
    // Each is refused for what it is, in the demuxer's own words.
    const struct {
        // The refusals are matched word for word against FFmpeg's messages, so an FFmpeg with
        // other wording needs new texts here.
        const char* name;
        QString address;
        QString refusal;
    } cases[] = {
        {"remote playlist, local segments",
         media->http->url(QStringLiteral("/file-segments.m3u8")).toString(),
         QStringLiteral("file: Protocol 'file' not on whitelist")},
        {"remote playlist, local key", media->http->url(QStringLiteral("/file-key.m3u8")).toString(),
         QStringLiteral("key.bin' is not a common multimedia extension, blocked for security reasons")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created after the copies and the key were written, so the test's own file access is not
        // counted, and before the player exists, so none of its opens is missed.
        OpenWatch watch(segments);
        // Without a working watch, opened() would answer false and the check below would pass
        // without having observed anything.
        ASSERT_TRUE(watch.ok());
        MpvPlayer player(MpvPlayer::Output::Headless);
        Recorder seen(player);
        runTask(player.open(c.address));
        // The engine refuses the local files (or their key) and says so.
        EXPECT_TRUE(QTest::qWaitFor([&] { return seen.errorContains(c.refusal); }, 15000))
            << seen.allErrors().toStdString();
        // Ends the player before the watch is read, so the answer covers its whole life and not
        // just the time up to the error.
        player.dispose();
        EXPECT_FALSE(watch.opened()) << seen.allErrors().toStdString();
    }
}

TEST_F(MpvPlayerTest, ANewAddressStartsFromACleanState) {
    MpvPlayer player(MpvPlayer::Output::Headless);
    runTask(player.open(media->stream()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.position() > 500; }, 15000));
    // Connected only after the first stream has been playing, so the lists hold what is reported
    // from here on. A duration near 3000 among them would belong to the old stream.
    Recorder seen(player);
    runTask(player.open(media->http->url(QStringLiteral("/missing.m3u8")).toString()));
    // The old duration must be gone as soon as the open's task completes, before the 404 has been
    // seen.
    EXPECT_EQ(player.duration(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.errorContains(QStringLiteral("404")); }, 15000));
    // Nothing of the first stream leaks into the second opening.
    for (qint64 ms : seen.durations)
        EXPECT_EQ(ms, 0);
    EXPECT_EQ(player.duration(), 0);
    EXPECT_FALSE(player.playing());
}

TEST_F(MpvPlayerTest, DisposeDuringPlaybackAndDuringOpening) {
    {
        MpvPlayer player(MpvPlayer::Output::Headless);
        runTask(player.open(media->stream()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.playing() && player.position() > 200; }, 15000));
        QSignalSpy disposed(&player, &MpvPlayer::disposed);
        player.dispose();
        // There is no wait before this check: the signal has to be sent inside dispose() itself.
        EXPECT_EQ(disposed.count(), 1);
        EXPECT_TRUE(player.isDisposed());
        EXPECT_FALSE(player.playing());
        // Commands on a disposed player still return a task; it fails with a StateError instead of
        // reaching the engine.
        EXPECT_TRUE(disposedFailure(player.play()).contains(u"disposed"));
        EXPECT_TRUE(disposedFailure(player.open(media->stream())).contains(u"disposed"));
        player.dispose(); // a second dispose does nothing
    }
    {
        // The open is still waiting for the engine when the player goes away.
        MpvPlayer player(MpvPlayer::Output::Headless);
        auto opening = player.open(media->stream());
        player.dispose();
        EXPECT_TRUE(disposedFailure(std::move(opening)).contains(u"disposed"));
    }
    {
        auto player = std::make_unique<MpvPlayer>(MpvPlayer::Output::Headless);
        auto opening = player->open(media->https->url(QStringLiteral("/index.m3u8")).toString());
        // Two commands are pending when the player is destroyed. Their tasks outlive it, so they
        // must end with the "disposed" error instead of waiting forever or touching the deleted
        // object.
        auto seeking = player->seek(1000);
        player.reset();
        EXPECT_TRUE(disposedFailure(std::move(opening)).contains(u"disposed"));
        EXPECT_TRUE(disposedFailure(std::move(seeking)).contains(u"disposed"));
    }
    {
        // Deleted from inside one of its own signals.
        auto* player = new MpvPlayer(MpvPlayer::Output::Headless);
        // The QPointer turns null when the object is deleted, which lets the wait below notice the
        // deletion without touching freed memory.
        QPointer<MpvPlayer> alive(player);
        // A reported duration of 0 is passed over, so the deletion happens once the length is
        // known, in the middle of the player's own signal. The player must not use its members
        // after that signal returns.
        QObject::connect(player, &MpvPlayer::durationChanged, player, [player](qint64 ms) {
            if (ms > 0)
                delete player;
        });
        runTask(player->open(media->stream()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 15000));
    }
}

TEST(MpvPlayerLogLines, OnlyFailuresBecomeErrorTexts) {
    struct Case {
        const char* component;
        const char* level;
        const char* text;
        bool failure;
    };
    // Neither component nor level decides alone. The 404 line counts as a warning but not as info,
    // and an ffmpeg error counts for a refused connection but not for a hardware device that
    // cannot load its library. Trouble with the audio output, timing complaints and blank lines
    // are not failures, whatever their level here. When changing the filter, add a row for both
    // outcomes.
    const Case cases[] = {
        {"ffmpeg", "warn", "http: HTTP error 404 File not found\n", true},
        {"ffmpeg", "error", "tcp: Connection to tcp://127.0.0.1:1 failed: Connection refused\n", true},
        {"ffmpeg", "error", "tcp: Failed to resolve hostname no-such-host.invalid: Name or service not known",
         true},
        {"stream", "error", "Failed to open http://127.0.0.1:1/x.m3u8.", true},
        {"ffmpeg/demuxer", "warn", "hls: Failed to open segment 2 of playlist 0", true},
        {"ffmpeg", "error", "tls: Peer certificate failed verification", true},
        {"ffmpeg/demuxer", "warn", "mpegts: Packet corrupt (stream = 0, dts = 304490).", false},
        {"cplayer", "warn", "Audio/Video desynchronisation detected! Possible reasons include too slow",
         false},
        {"ad", "warn", "Invalid audio PTS: 2.043356 -> 3.041811", false},
        {"ao/alsa", "error", "Playback open error: No such file or directory", false},
        {"ao", "error", "Failed to initialize audio driver 'sdl'", false},
        {"vd", "error", "Could not open codec.", true},
        {"ffmpeg", "error", "AVHWDeviceContext: Cannot load libcuda.so.1", false},
        {"vaapi", "error", "libva: vaInitialize failed", false},
        {"cplayer", "warn", "   \n", false},
        {"ffmpeg", "info", "http: HTTP error 404 File not found", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MpvPlayer::isFailureLine(QString::fromLatin1(c.component), QString::fromLatin1(c.level),
                                           QString::fromLatin1(c.text)),
                  c.failure)
            << c.component << " " << c.level << " " << c.text;
}

} // namespace
