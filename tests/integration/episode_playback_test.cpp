// The episode playback on its real parts, and the parts that follow its episodes' ends and resumes:
// a media server on 127.0.0.1, the HLS preparation, and a real engine (headless) playing an
// ffmpeg-made stream. Its timers run on a hand-driven scheduler, so the retry delay, the watchdogs
// and the count-downs take no real time.

#include "app/app_context.h"
#include "app/app_services.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/preference_store.h"
#include "screens/detail/episode_playback.h"
#include "screens/detail/next_episode_countdown.h"
#include "screens/detail/restart_offer.h"
#include "services/local_library_service.h"
#include "services/playback_error_mapper.h"
#include "services/playback_log.h"
#include "services/playback_preferences.h"
#include "services/progress_key.h"
#include "support/local_http_server.h"
#include "support/media_host.h"
#include "support/run_task.h"
#include "support/temp_profile.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::MediaHost;
using testing_support::runTask;

namespace {

constexpr qint64 kMinute = MediaHost::kMinute;

MediaHost* media = nullptr;

class EpisodePlaybackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media = new MediaHost(); }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(media->ok) << "ffmpeg could not make the test media";
        context = AppContext::create(profile.paths(), {.builtinApiLists = QStringList{},
                                                       .launcher = [](const QUrl&) { return true; }});
        PlaybackLog::setSink([this](const QString& line) { log << line; });
        timers.setManual(true);
    }

    void TearDown() override {
        playback.reset();
        PlaybackLog::setSink({});
    }

    // Title 7 of source "s" with these episodes; the first (or the given one) is opened.
    void play(const QStringList& addresses, int index = 0) {
        playback = std::make_unique<EpisodePlayback>(timers);
        playback->setPlayerOutput(MpvPlayer::Output::Headless);
        playback->start(context->services());
        QList<Episode> episodes;
        for (const QString& address : addresses)
            episodes << Episode{QStringLiteral("第%1集").arg(episodes.size() + 1), address};
        VideoSummary title;
        title.source = QStringLiteral("s");
        title.id = QStringLiteral("7");
        playback->setTitle(title, episodes);
        playback->openEpisode(index);
    }

    bool waitFor(const std::function<bool()>& condition, int ms = 15000) {
        return QTest::qWaitFor(condition, ms);
    }
    // Waits until the slow embed has answered once more than `before` times (the media host counts
    // a request once its answer is written) and that answer has had time to reach the client: one
    // more exchange with the host, begun after the answer left, has completed.
    void waitForSlowAnswer(int before) {
        ASSERT_TRUE(waitFor([&] { return media->count("/embed/slow/") > before; }));
        HttpClient http;
        EXPECT_EQ(runTask(http.send(HttpRequest::get(QUrl(media->url("/hls/index.m3u8")), 5s))).status, 200);
        QCoreApplication::processEvents();
    }
    QString failureCode() const {
        return playback->shownFailure() ? playback->shownFailure()->code : QString();
    }
    int linesWith(const QString& needle) const {
        return int(std::count_if(log.begin(), log.end(),
                                 [&](const QString& line) { return line.contains(needle); }));
    }
    QStringList playlistFiles() const {
        return QDir(profile.paths().privateTempDir() + "/streaming-client/hls").entryList(QDir::Files);
    }

    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
    // Declared before the playback, which uses it until it is gone.
    TimerScheduler timers;
    std::unique_ptr<EpisodePlayback> playback;
    QStringList log;
};

TEST_F(EpisodePlaybackTest, ProgressIsSavedAtMostEveryTenSecondsWhilePlaying) {
    Clock& clock = context->services().clock();
    clock.setNowMs(1'700'000'000'000);
    const QString key = progressKey("s", "7", 0);
    context->preferences().setInt(key, 40 * kMinute);
    play({media->url("/embed/good/1/index.m3u8")});
    ASSERT_TRUE(waitFor([&] { return playback->phase() == EpisodePlayback::PlaybackPhase::ready; }));
    ASSERT_TRUE(waitFor([&] { return playback->player()->position() > 40 * kMinute + 500; }));
    // Whatever the first save wrote, the next waits for ten seconds of clock time.
    context->preferences().setInt(key, 33 * kMinute);
    QTest::qWait(1500);
    EXPECT_EQ(context->preferences().getInt(key), 33 * kMinute);
    clock.advanceMs(10'000);
    ASSERT_TRUE(waitFor([&] { return context->preferences().getInt(key) > 40 * kMinute; }));
}

TEST_F(EpisodePlaybackTest, ASecondOpeningDiscardsTheFirstOnesLateResult) {
    const int slowAnswers = media->count("/embed/slow/");
    play({media->url("/embed/slow/index.m3u8"), media->url("/embed/good/2/index.m3u8")});
    ASSERT_TRUE(waitFor([&] { return playback->generation() == 1; }));
    playback->openEpisode(1);
    ASSERT_TRUE(waitFor([&] { return playback->mediaReady(); })) << log.join('\n').toStdString();
    EXPECT_EQ(playback->episodeIndex(), 1);
    // The slow embed finally answers 404; its opening is over and leaves no trace.
    waitForSlowAnswer(slowAnswers);
    EXPECT_FALSE(playback->failureShown());
    EXPECT_EQ(linesWith("[HLS_PREPARE] generation=1"), 0);
    EXPECT_EQ(linesWith("[PLAY][ERROR]"), 0);
    EXPECT_TRUE(playback->mediaReady());
}

TEST_F(EpisodePlaybackTest, ARefusedConnectionIsRetriedOnceThenShown) {
    // One failed load arrives as several engine lines ("Connection refused", "Failed to open …",
    // "loading failed"); together they spend one retry, and the most specific one is shown.
    play({QStringLiteral("http://127.0.0.1:%1/index.m3u8").arg(testing_support::closedPort())});
    ASSERT_TRUE(waitFor([&] { return playback->retryPending(); })) << log.join('\n').toStdString();
    EXPECT_EQ(playback->phaseMessage(), QStringLiteral("网络波动，正在自动重试…"));
    EXPECT_FALSE(playback->failureShown());
    // The rest of the engine's lines for this load: its refusal, its failure to open and its end.
    const auto logged = [&](const char* code) {
        return std::any_of(log.begin(), log.end(), [&](const QString& line) {
            return line.contains(u"[PLAY][ERROR]") && line.contains(u"generation=1 ") &&
                   line.contains(QLatin1StringView(code));
        });
    };
    ASSERT_TRUE(waitFor([&] { return logged("P206") && logged("P301") && logged("P901"); }))
        << log.join('\n').toStdString();
    EXPECT_TRUE(playback->retryPending());
    EXPECT_EQ(playback->primaryFailure()->code, QStringLiteral("P206"));
    const int generation = playback->generation();
    timers.advance(1199ms);
    EXPECT_EQ(playback->generation(), generation);
    timers.advance(1ms);
    EXPECT_EQ(playback->generation(), generation + 1);
    ASSERT_TRUE(waitFor([&] { return playback->failureShown(); })) << log.join('\n').toStdString();
    EXPECT_EQ(playback->failureMessage(), QStringLiteral("播放服务连接失败，请稍后再试（P206）"));
    EXPECT_EQ(playback->phaseMessage(), QStringLiteral("播放异常"));
    EXPECT_EQ(playback->autoRetryCount(), 1);
    EXPECT_FALSE(playback->retryPending());
    EXPECT_EQ(linesWith("[OPEN] generation=" + QString::number(generation + 1)), 1);
    // "关闭提示" hides the card but keeps the failure.
    playback->dismissFailure();
    EXPECT_FALSE(playback->failureCardVisible());
    EXPECT_TRUE(playback->failureShown());
}

TEST_F(EpisodePlaybackTest, TheMetadataWatchdogShowsTheMoreSpecificPendingFailure) {
    play({media->url("/silent/index.m3u8")});
    ASSERT_TRUE(
        waitFor([&] { return playback->phase() == EpisodePlayback::PlaybackPhase::loadingMetadata; }));
    timers.advance(10s);
    EXPECT_EQ(playback->phaseMessage(), QStringLiteral("视频加载较慢，请稍候…"));
    timers.advance(9s);
    // A time-out reported by the engine just before the 20-second mark schedules the retry...
    const PlaybackFailure timedOut =
        PlaybackErrorMapper::fromNative(QStringLiteral("tcp: Connection timed out"), playback->generation(),
                                        playback->currentHost(), "media_open");
    ASSERT_EQ(timedOut.code, QStringLiteral("P215"));
    playback->handleEngineError(QStringLiteral("tcp: Connection timed out"));
    ASSERT_TRUE(playback->retryPending());
    // ...and the watchdog then shows that failure, not its own, and cancels the retry.
    timers.advance(1s);
    ASSERT_TRUE(playback->failureShown());
    EXPECT_EQ(failureCode(), QStringLiteral("P215"));
    EXPECT_FALSE(playback->retryPending());
    EXPECT_EQ(linesWith("[ERROR][P215]"), 2);
    EXPECT_EQ(linesWith("secondary=P502"), 1);
    timers.advance(5s);
    EXPECT_EQ(playback->generation(), 1);
}

TEST_F(EpisodePlaybackTest, ANonRetryableFailureIsShownAtOnce) {
    play({media->url("/missing/index.m3u8"), "ftp://127.0.0.1/x.m3u8"});
    ASSERT_TRUE(waitFor([&] { return playback->failureShown(); })) << log.join('\n').toStdString();
    EXPECT_EQ(failureCode(), QStringLiteral("P220"));
    // Shown without a retry opening, whatever the order of the engine's lines.
    EXPECT_FALSE(playback->retryPending());
    timers.advance(5s);
    EXPECT_EQ(playback->generation(), 1);
    // "重新加载" shows at once that it is trying again: the notice goes, the reading message comes,
    // until the failure is met again.
    playback->reloadEpisode();
    EXPECT_FALSE(playback->failureCardVisible());
    EXPECT_EQ(playback->phaseMessage(), QStringLiteral("正在读取视频信息…"));
    EXPECT_EQ(playback->generation(), 2);
    ASSERT_TRUE(waitFor([&] { return playback->failureShown(); }));
    EXPECT_EQ(failureCode(), QStringLiteral("P220"));
    // An address that is not http(s) is refused before anything is opened.
    playback->openEpisode(1);
    ASSERT_TRUE(waitFor([&] { return failureCode() == QStringLiteral("P114"); }));
    EXPECT_EQ(playback->episodeIndex(), 0);
}

TEST_F(EpisodePlaybackTest, ResumesOnlyFromAUsefulPositionInsideTheVideo) {
    const struct {
        qint64 storedMs;
        bool resumes;
    } cases[] = {{25'000, false}, {40 * kMinute, true}, {50 * kMinute, false}};
    for (const auto& c : cases) {
        // Written as stored, so that the screen's own threshold is what decides.
        context->preferences().setInt(progressKey("s", "7", 0), c.storedMs);
        play({media->url("/embed/good/1/index.m3u8")});
        QSignalSpy resumed(playback.get(), &EpisodePlayback::resumed);
        // Every position the time could show: each one reported, and the one current when the
        // length became known (the time appears then).
        QList<qint64> shown;
        MpvPlayer* player = playback->player();
        QObject::connect(player, &MpvPlayer::positionChanged, playback.get(),
                         [&](qint64 position) { shown << position; });
        QObject::connect(player, &MpvPlayer::durationChanged, playback.get(), [&](qint64 duration) {
            if (duration > 0)
                shown << player->position();
        });
        ASSERT_TRUE(waitFor([&] { return playback->mediaReady(); })) << c.storedMs;
        ASSERT_TRUE(waitFor([&] { return playback->phase() == EpisodePlayback::PlaybackPhase::ready; }))
            << c.storedMs;
        if (c.resumes) {
            EXPECT_TRUE(waitFor([&] { return playback->player()->position() >= c.storedMs - 1000; }))
                << c.storedMs << ": at " << playback->player()->position();
            // Opened there: neither the picture nor the time ever showed the beginning first.
            ASSERT_FALSE(shown.isEmpty());
            EXPECT_GE(*std::min_element(shown.begin(), shown.end()), c.storedMs - 1000)
                << "first shown " << shown.first();
            ASSERT_EQ(resumed.size(), 1);
            EXPECT_EQ(resumed.first().first().toLongLong(), c.storedMs);
        } else {
            EXPECT_TRUE(resumed.isEmpty()) << c.storedMs;
            // Played from the start: once the picture has moved on by a frame, it is still within
            // the first seconds.
            ASSERT_TRUE(waitFor([&] { return playback->player()->position() >= 1000; })) << c.storedMs;
            EXPECT_LT(playback->player()->position(), 3000) << c.storedMs;
        }
        const qint64 leftAt = playback->player()->position();
        playback.reset();
        if (c.resumes) {
            // Closing saved where the title was left, in the history too.
            ASSERT_TRUE(waitFor([&] {
                const auto history = context->services().library().history("s");
                return !history.isEmpty() && history.first().positionMs >= leftAt;
            })) << c.storedMs;
            EXPECT_GE(*context->services().playback().progress("s", "7", 0),
                      std::chrono::milliseconds(leftAt));
        }
    }
}

TEST_F(EpisodePlaybackTest, ClosingDuringAPreparationLeavesNoPlaylistBehind) {
    const int slowAnswers = media->count("/embed/slow/");
    play({media->url("/embed/good/1/index.m3u8"), media->url("/embed/slow/index.m3u8")});
    ASSERT_TRUE(waitFor([&] { return playback->mediaReady(); }));
    EXPECT_EQ(playlistFiles().size(), 1);
    playback->openEpisode(1);
    ASSERT_TRUE(waitFor([&] { return playback->generation() == 2; }));
    playback->dispose();
    EXPECT_TRUE(playback->player()->isDisposed());
    EXPECT_TRUE(playlistFiles().isEmpty());
    // The late answer of the slow embed changes nothing.
    waitForSlowAnswer(slowAnswers);
    EXPECT_TRUE(playlistFiles().isEmpty());
    EXPECT_FALSE(playback->failureShown());
}

// Tells whether a file was opened, by anyone in this process (the engine's threads included),
// since it started watching: the kernel reports every open.
class OpenWatch {
public:
    explicit OpenWatch(const QString& path)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
        , m_watch(inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN)) {}
    ~OpenWatch() { ::close(m_fd); }
    bool watching() const { return m_fd >= 0 && m_watch >= 0; }
    bool opened() const {
        alignas(inotify_event) char events[4096];
        return ::read(m_fd, events, sizeof events) > 0;
    }

private:
    int m_fd;
    int m_watch;
};

TEST_F(EpisodePlaybackTest, HostileEpisodeAddressesEndInAFailureAndLeaveNothingBehind) {
    OpenWatch watch(media->sentinel);
    ASSERT_TRUE(watch.watching());
    const QString cases[] = {
        media->url("/hostile/variants.m3u8"), // 500 variants, none of them there
        media->url("/hostile/loop.m3u8"),     // redirects to itself
        media->url("/hostile/stalling.m3u8"), // segments that never come
        media->url("/hostile/page.m3u8"),     // a web page
        media->url("/hostile/endless.m3u8"),  // a playlist without end
        media->url("/hostile/local.m3u8"),    // names a local file
        media->url("/hostile/changing.m3u8"), // a master at first, a page when read again
        QUrl::fromLocalFile(media->sentinel).toString(),
        "data:application/vnd.apple.mpegurl;base64,I0VYVE0zVQo=",
    };
    for (const QString& address : cases) {
        SCOPED_TRACE(address.left(80).toStdString());
        play({address});
        // The watchdogs' and the retry's time passes at once whenever the screen waits for them.
        bool ended = false;
        for (int round = 0; round < 6 && !ended; ++round) {
            ended = waitFor([&] { return playback->failureShown(); }, 5000);
            if (!ended)
                timers.advance(std::chrono::milliseconds(EpisodePlayback::kMetadataTimeoutMs +
                                                         EpisodePlayback::kRetryDelayMs));
        }
        ASSERT_TRUE(ended) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(failureCode().startsWith(u'P')) << failureCode().toStdString();
        std::printf("%s -> %s\n", qPrintable(address.left(60)), qPrintable(failureCode()));
        playback->dispose();
        EXPECT_TRUE(playlistFiles().isEmpty()) << playlistFiles().join(' ').toStdString();
        playback.reset();
    }
    EXPECT_FALSE(watch.opened()) << "a local file named by a remote address was opened";
}

// What follows the end of an episode and a resumed opening: the count-down to the next episode and
// the restart offer, on the same playback. Their seconds pass on the hand-driven scheduler; only
// the media plays in real time (an episode resumed two seconds before its end).
class SeriesPlaybackTest : public EpisodePlaybackTest {
protected:
    void TearDown() override {
        offer.reset();
        countdown.reset();
        EpisodePlaybackTest::TearDown();
    }

    PlaybackPreferences& preferences() { return context->services().playback(); }

    // Title 7 of source "s" with `count` episodes; `index` is opened, resumed from `resumeMs`.
    void play(int count, int index, std::optional<qint64> resumeMs) {
        const QString key = progressKey("s", "7", index);
        if (resumeMs)
            context->preferences().setInt(key, *resumeMs);
        else
            context->preferences().remove(key);
        QStringList addresses;
        for (int i = 1; i <= count; ++i)
            addresses << media->url(QStringLiteral("/embed/good/%1/index.m3u8").arg(i));
        // The media becomes ready asynchronously: the parts made now see its resume and its end.
        EpisodePlaybackTest::play(addresses, index);
        countdown = std::make_unique<NextEpisodeCountdown>(*playback, timers);
        countdown->start(preferences());
        offer = std::make_unique<RestartOffer>(*playback, timers);
    }

    // Opens `index` two seconds before its end and waits until the end is reached.
    void playToEnd(int count, int index) {
        play(count, index, MediaHost::kMediaMs - 2000);
        ASSERT_TRUE(waitFor([&] { return playback->player()->completed(); }, 20000));
    }

    std::unique_ptr<NextEpisodeCountdown> countdown;
    std::unique_ptr<RestartOffer> offer;
};

TEST_F(SeriesPlaybackTest, AnEpisodesEndCountsDownToTheNextOnlyWhenChosenAndOneFollows) {
    const struct {
        const char* name;
        bool chosen;
        int count;
        int index;
        bool counts;
    } cases[] = {
        {"chosen, a next episode", true, 3, 1, true},
        {"not chosen", false, 3, 1, false},
        {"chosen, the last episode", true, 3, 2, false},
        {"chosen, a single episode", true, 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        preferences().setAutoPlayNext(c.chosen);
        playToEnd(c.count, c.index);
        EXPECT_EQ(countdown->active(), c.counts);
        if (c.counts) {
            EXPECT_EQ(countdown->secondsLeft(), NextEpisodeCountdown::kSeconds);
            EXPECT_EQ(countdown->secondsText(), QStringLiteral("5 秒后播放"));
            timers.advance(4s);
            EXPECT_EQ(countdown->secondsLeft(), 1);
            EXPECT_EQ(playback->episodeIndex(), c.index);
        }
        timers.advance(1s);
        EXPECT_FALSE(countdown->active());
        if (c.counts) {
            // The next episode opens, and plays from its start.
            ASSERT_TRUE(waitFor([&] { return playback->episodeIndex() == c.index + 1; }));
            ASSERT_TRUE(
                waitFor([&] { return playback->mediaReady() && playback->player()->position() > 0; }));
            EXPECT_LT(playback->player()->position(), 5000);
        } else {
            // Stopped at the end, as it was.
            EXPECT_EQ(playback->episodeIndex(), c.index);
            EXPECT_TRUE(playback->player()->completed());
        }
        TearDown();
    }
}

TEST_F(SeriesPlaybackTest, TheCountDownIsCancelledOrCutShort) {
    preferences().setAutoPlayNext(true);
    const struct {
        const char* name;
        std::function<void(NextEpisodeCountdown&)> act;
        int episodeAfter;
    } cases[] = {
        {"取消 leaves the end as it is", [](NextEpisodeCountdown& c) { c.cancel(); }, 0},
        {"立即播放 opens the next one at once", [](NextEpisodeCountdown& c) { c.playNow(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        playToEnd(2, 0);
        ASSERT_TRUE(countdown->active());
        timers.advance(2s);
        const int generation = playback->generation();
        c.act(*countdown);
        EXPECT_FALSE(countdown->active());
        // Nothing is left counting.
        timers.advance(10s);
        if (c.episodeAfter > 0) {
            EXPECT_TRUE(waitFor([&] { return playback->episodeIndex() == c.episodeAfter; }));
        } else {
            // No opening follows (an opening begins once the finished episode's progress is saved).
            EXPECT_FALSE(waitFor([&] { return playback->generation() != generation; }, 2000));
            EXPECT_EQ(playback->episodeIndex(), 0);
            EXPECT_TRUE(playback->player()->completed());
        }
        TearDown();
    }
}

TEST_F(SeriesPlaybackTest, AResumedEpisodeOffersToStartOverForEightSeconds) {
    const struct {
        const char* name;
        std::optional<qint64> resumeMs;
        bool offered;
        bool clicked;
    } cases[] = {
        {"resumed, then left alone", 40 * kMinute, true, false},
        {"resumed, then 从头播放", 40 * kMinute, true, true},
        {"played from its start", std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        play(2, 0, c.resumeMs);
        // Resumed (or, from its start, a frame further on) and playing. The offer follows the
        // acknowledged seek, which may come after the engine's new position.
        const qint64 reached = c.resumeMs ? *c.resumeMs : 1000;
        ASSERT_TRUE(waitFor([&] { return playback->player()->position() >= reached; }));
        ASSERT_TRUE(waitFor([&] { return playback->phase() == EpisodePlayback::PlaybackPhase::ready; }));
        if (c.offered)
            ASSERT_TRUE(waitFor([&] { return offer->shown(); }));
        else
            EXPECT_FALSE(offer->shown());
        if (c.clicked) {
            offer->restart();
            EXPECT_FALSE(offer->shown());
            ASSERT_TRUE(waitFor([&] { return playback->player()->position() < 5000; }))
                << playback->player()->position();
        } else if (c.offered) {
            timers.advance(std::chrono::milliseconds(RestartOffer::kShownMs - 1));
            EXPECT_TRUE(offer->shown());
            timers.advance(1ms);
            EXPECT_FALSE(offer->shown());
            // Left alone, it keeps playing where it resumed.
            EXPECT_GT(playback->player()->position(), 40 * kMinute - 1000);
        }
        TearDown();
    }
}

} // namespace
