// The detail screen's playback road with its real parts: a catalog node and a media server on
// 127.0.0.1, the HLS preparation, and a real engine (headless) playing an ffmpeg-made stream. The
// screen's timers run on a hand-driven scheduler, so the pre-roll, the retry delay and the
// watchdogs take no real time.

#include "app/app_context.h"
#include "app/app_services.h"
#include "core/json_text.h"
#include "platform/clock.h"
#include "platform/http_client.h"
#include "platform/mpv_player.h"
#include "platform/preference_store.h"
#include "screens/detail/detail_screen_state.h"
#include "services/ad_service.h"
#include "services/playback_error_mapper.h"
#include "services/playback_log.h"
#include "services/playback_preferences.h"
#include "support/local_http_server.h"
#include "support/run_task.h"
#include "support/temp_profile.h"
#include "support/test_catalog.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::LocalHttpServer;
using testing_support::runTask;

namespace {

constexpr qint64 kMinute = 60'000;
// A long, cheap stream (one frame a second, no sound), so that resume positions of tens of
// minutes exist.
constexpr qint64 kMediaMs = 45 * kMinute;

bool makeLongHls(const QString& dir) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner",
                                            "-loglevel",
                                            "error",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            "testsrc=size=64x48:rate=1",
                                            "-t",
                                            QString::number(kMediaMs / 1000),
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-g",
                                            "10",
                                            "-f",
                                            "hls",
                                            "-hls_time",
                                            "60",
                                            "-hls_playlist_type",
                                            "vod",
                                            "-hls_segment_filename",
                                            dir + "/seg%03d.ts",
                                            dir + "/index.m3u8"});
    return ffmpeg.waitForFinished(180000) && ffmpeg.exitCode() == 0;
}

// The media host: the stream under /hls/, embed addresses that redirect to it (one slow one that
// finally answers 404), and a count of what was asked.
class MediaHost {
public:
    MediaHost() {
        ok = makeLongHls(m_dir.path());
        if (!ok)
            return;
        sentinel = m_dir.path() + "/sentinel.m3u8";
        QFile local(sentinel);
        ok = local.open(QIODevice::WriteOnly) &&
             local.write("#EXTM3U\n#EXTINF:60,\nseg000.ts\n#EXT-X-ENDLIST\n") > 0;
        auto& server = m_http.server();
        server.set_mount_point("/hls", m_dir.path().toStdString());
        server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            std::lock_guard lock(m_mutex);
            m_paths.push_back(request.path);
        });
        server.Get(R"(/embed/good/(\d+)/index.m3u8)",
                   [](const httplib::Request&, httplib::Response& response) {
                       response.status = 302;
                       response.set_header("Location", "/hls/index.m3u8");
                   });
        server.Get("/embed/slow/index.m3u8", [this](const httplib::Request&, httplib::Response& response) {
            for (int i = 0; i < 150 && !m_released; ++i)
                std::this_thread::sleep_for(10ms);
            response.status = 404;
        });
        // Accepts and never answers (within a test's time).
        server.Get("/silent/index.m3u8", [this](const httplib::Request&, httplib::Response& response) {
            for (int i = 0; i < 800 && !m_released; ++i)
                std::this_thread::sleep_for(10ms);
            response.status = 504;
        });
        installHostileRoutes(server);
        m_http.start();
    }
    ~MediaHost() { m_released = true; }

    QString url(const QString& path) const { return m_http.base() + path; }
    int count(const std::string& prefix) {
        std::lock_guard lock(m_mutex);
        return int(std::count_if(m_paths.begin(), m_paths.end(),
                                 [&](const std::string& path) { return path.rfind(prefix, 0) == 0; }));
    }
    int segmentCount() {
        std::lock_guard lock(m_mutex);
        return int(std::count_if(m_paths.begin(), m_paths.end(),
                                 [](const std::string& path) { return path.ends_with(".ts"); }));
    }

    bool ok = false;

private:
    // Addresses under /hostile/ answer the way a broken or hostile media host does.
    void installHostileRoutes(httplib::Server& server) {
        server.Get("/hostile/variants.m3u8", [](const httplib::Request&, httplib::Response& response) {
            std::string master = "#EXTM3U\n";
            for (int n = 0; n < 500; ++n)
                master += "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(100000 + n) + "\n/missing/" +
                          std::to_string(n) + ".m3u8\n";
            response.set_content(master, "application/vnd.apple.mpegurl");
        });
        server.Get("/hostile/loop.m3u8", [](const httplib::Request&, httplib::Response& response) {
            response.status = 302;
            response.set_header("Location", "/hostile/loop.m3u8");
        });
        server.Get("/hostile/stalling.m3u8", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\n/stall/0.ts\n"
                                 "#EXTINF:10,\n/stall/1.ts\n#EXT-X-ENDLIST\n",
                                 "application/vnd.apple.mpegurl");
        });
        server.Get(R"(/stall/(\d+)\.ts)", [this](const httplib::Request&, httplib::Response& response) {
            while (!m_released)
                std::this_thread::sleep_for(10ms);
            response.status = 504;
        });
        // The first answer is a master naming the stream; every later one is a page.
        server.Get("/hostile/changing.m3u8", [this](const httplib::Request&, httplib::Response& response) {
            if (m_changingAnswers++ == 0)
                response.set_content("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=100000\n/hls/index.m3u8\n",
                                     "application/vnd.apple.mpegurl");
            else
                response.set_content("<html>已下架</html>", "text/html");
        });
        server.Get("/hostile/page.m3u8", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<!doctype html><html><body>请登录</body></html>", "text/html");
        });
        server.Get("/hostile/endless.m3u8", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "application/vnd.apple.mpegurl", [this](size_t offset, httplib::DataSink& sink) {
                    if (m_released)
                        return false;
                    std::this_thread::sleep_for(5ms);
                    const std::string line = offset == 0 ? "#EXTM3U\n" : "#EXT-X-PAD:0000000000\n";
                    return sink.write(line.data(), line.size());
                });
        });
        server.Get("/hostile/local.m3u8", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nfile://" +
                                     sentinel.toStdString() + "\n#EXT-X-ENDLIST\n",
                                 "application/vnd.apple.mpegurl");
        });
    }

public:
    // A local playlist no remote address may ever make the client open.
    QString sentinel;

private:
    std::atomic<int> m_changingAnswers{0};
    QTemporaryDir m_dir;
    // Declared before the server, whose handlers use them until its threads are joined.
    std::mutex m_mutex;
    std::vector<std::string> m_paths;
    std::atomic<bool> m_released{false};
    LocalHttpServer m_http;
};

MediaHost* media = nullptr;

class DetailScreenStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media = new MediaHost(); }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(media->ok) << "ffmpeg could not make the test media";
        context = AppContext::create(profile.paths(), {.builtinApiLists = QStringList{m_catalog.directory()},
                                                       .launcher = [](const QUrl&) { return true; }});
        runTask(context->endpoints().initialize());
        PlaybackLog::setSink([this](const QString& line) { log << line; });
    }

    void TearDown() override {
        state.reset();
        PlaybackLog::setSink({});
    }

    void episodes(const QStringList& addresses) { m_catalog.setEpisodes(addresses); }

    // A pre-roll ad with its picture in the ad cache.
    void cachePreRollAd() {
        AdService& ads = context->services().ads();
        const QString picture = profile.dir() + "/preroll.png";
        QImage image(64, 36, QImage::Format_RGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(picture));
        AdItem item;
        item.mark = "a101";
        item.status = "1";
        item.type = "image";
        item.title = "广告一";
        item.localPic = picture;
        runTask(ads._commit("tok", "http://127.0.0.1/ads.js", {item}));
        runTask(ads._loadTokenCache("tok"));
        ASSERT_EQ(ads.pick(AdGroup::preroll, 1).size(), 1);
    }

    void start(int initialEpisode = 0) {
        state = std::make_unique<DetailScreenState>();
        state->timers().setManual(true);
        state->setPlayerOutput(MpvPlayer::Output::Headless);
        state->setServices(&context->services());
        state->setSourceId("s");
        state->setVideoId("7");
        state->setInitialEpisode(initialEpisode);
        state->componentComplete();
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
    QString failureCode() const { return state->shownFailure() ? state->shownFailure()->code : QString(); }
    int linesWith(const QString& needle) const {
        return int(std::count_if(log.begin(), log.end(),
                                 [&](const QString& line) { return line.contains(needle); }));
    }
    QStringList playlistFiles() const {
        return QDir(profile.paths().privateTempDir() + "/streaming-client/hls").entryList(QDir::Files);
    }

    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<DetailScreenState> state;
    QStringList log;

private:
    testing_support::TestCatalog m_catalog;
};

TEST_F(DetailScreenStateTest, AnInitialEpisodeBeyondTheListStartsAtTheLastAndPlays) {
    episodes({media->url("/embed/good/1/index.m3u8"), media->url("/embed/good/2/index.m3u8"),
              media->url("/embed/good/3/index.m3u8")});
    start(7);
    ASSERT_TRUE(waitFor([&] { return state->mediaReady(); })) << log.join('\n').toStdString();
    EXPECT_EQ(state->episodeIndex(), 2);
    EXPECT_EQ(state->episodes()->names(), (QStringList{"第1集", "第2集", "第3集"}));
    EXPECT_EQ(state->episodes()->selected(), 2);
    EXPECT_FALSE(state->hasNext());
    ASSERT_TRUE(waitFor([&] { return state->phase() == DetailScreenState::PlaybackPhase::ready; }));
    EXPECT_EQ(state->phaseMessage(), QStringLiteral("播放中"));
    EXPECT_EQ(linesWith("[OPEN] generation=1 episode=2 host=127.0.0.1"), 1);
    EXPECT_EQ(linesWith("[HLS_PREPARE] generation=1 local=true status=302"), 1);
}

TEST_F(DetailScreenStateTest, ThePreRollRunsWhileTheEpisodeIsPreparedOnce) {
    cachePreRollAd();
    const int probesBefore = media->count("/embed/");
    const int segmentsBefore = media->segmentCount();
    episodes({media->url("/embed/good/1/index.m3u8")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->detailLoaded(); }));
    EXPECT_EQ(state->preRollSeconds(), 10);
    EXPECT_EQ(state->phaseMessage(), QStringLiteral("广告 10s"));
    EXPECT_TRUE(state->preRollVisible());
    // The preparation is already done during the count-down, and nothing is played yet.
    ASSERT_TRUE(waitFor([&] { return state->hls()->temporaryFiles().size() == 1; }));
    state->timers().advance(9s);
    EXPECT_EQ(state->phaseMessage(), QStringLiteral("广告 1s"));
    QTest::qWait(300);
    EXPECT_EQ(media->segmentCount(), segmentsBefore);
    EXPECT_EQ(state->generation(), 0);

    state->timers().advance(1s);
    EXPECT_EQ(state->preRollSeconds(), 0);
    ASSERT_TRUE(waitFor([&] { return state->mediaReady(); })) << log.join('\n').toStdString();
    EXPECT_EQ(media->count("/embed/") - probesBefore, 1);
    EXPECT_EQ(state->hls()->temporaryFiles().size(), 1);
    EXPECT_GT(media->segmentCount(), segmentsBefore);

    // A pause by the user shows the pause ad; closing it plays again.
    ASSERT_TRUE(waitFor([&] { return state->phase() == DetailScreenState::PlaybackPhase::ready; }));
    state->onUserPause();
    EXPECT_TRUE(state->pauseAdLayerVisible());
    runTask(state->player()->pause());
    state->closePauseAd();
    EXPECT_FALSE(state->pauseAdVisible());
    ASSERT_TRUE(waitFor([&] { return state->player()->playing(); }));
}

TEST_F(DetailScreenStateTest, AnEpisodeChosenDuringThePreRollOpensAtOnceAndTheCountDownGoesOn) {
    cachePreRollAd();
    const int probesBefore = media->count("/embed/good/1/");
    episodes({media->url("/embed/good/1/index.m3u8"), media->url("/embed/good/2/index.m3u8")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->detailLoaded(); }));
    state->timers().advance(3s);
    state->openEpisode(1);
    ASSERT_TRUE(waitFor([&] { return state->mediaReady(); })) << log.join('\n').toStdString();
    EXPECT_EQ(state->episodeIndex(), 1);
    EXPECT_EQ(state->preRollSeconds(), 7);
    EXPECT_EQ(state->preRollLabel(), QStringLiteral("广告 7s"));
    state->timers().advance(7s);
    // The episode the pre-roll was started for is opened again, from its own preparation.
    ASSERT_TRUE(waitFor([&] { return state->generation() == 2 && state->mediaReady(); }));
    EXPECT_EQ(state->episodeIndex(), 0);
    EXPECT_EQ(media->count("/embed/good/1/") - probesBefore, 1);
}

TEST_F(DetailScreenStateTest, ProgressIsSavedAtMostEveryTenSecondsWhilePlaying) {
    Clock& clock = context->services().clock();
    clock.setNowMs(1'700'000'000'000);
    const QString key = PlaybackPreferences::_progressKey("s", "7", 0);
    context->preferences().setInt(key, 40 * kMinute);
    episodes({media->url("/embed/good/1/index.m3u8")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->phase() == DetailScreenState::PlaybackPhase::ready; }));
    ASSERT_TRUE(waitFor([&] { return state->player()->position() > 40 * kMinute + 500; }));
    // Whatever the first save wrote, the next waits for ten seconds of clock time.
    context->preferences().setInt(key, 33 * kMinute);
    QTest::qWait(1500);
    EXPECT_EQ(context->preferences().getInt(key), 33 * kMinute);
    clock.advanceMs(10'000);
    ASSERT_TRUE(waitFor([&] { return context->preferences().getInt(key) > 40 * kMinute; }));
}

TEST_F(DetailScreenStateTest, NoPauseAdDuringThePreRollOrBuffering) {
    cachePreRollAd();
    episodes({media->url("/embed/good/1/index.m3u8")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->detailLoaded(); }));
    state->onUserPause();
    EXPECT_FALSE(state->pauseAdVisible()) << "during the pre-roll";
    state->finishPreRoll();
    state->onUserPause();
    EXPECT_FALSE(state->pauseAdVisible()) << "before the media is ready";
}

TEST_F(DetailScreenStateTest, ASecondOpeningDiscardsTheFirstOnesLateResult) {
    const int slowAnswers = media->count("/embed/slow/");
    episodes({media->url("/embed/slow/index.m3u8"), media->url("/embed/good/2/index.m3u8")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->generation() == 1; }));
    state->openEpisode(1);
    ASSERT_TRUE(waitFor([&] { return state->mediaReady(); })) << log.join('\n').toStdString();
    EXPECT_EQ(state->episodeIndex(), 1);
    // The slow embed finally answers 404; its opening is over and leaves no trace.
    waitForSlowAnswer(slowAnswers);
    EXPECT_FALSE(state->failureShown());
    EXPECT_EQ(linesWith("[HLS_PREPARE] generation=1"), 0);
    EXPECT_EQ(linesWith("[PLAY][ERROR]"), 0);
    EXPECT_TRUE(state->mediaReady());
}

TEST_F(DetailScreenStateTest, ARefusedConnectionIsRetriedOnceThenShown) {
    // One failed load arrives as several engine lines ("Connection refused", "Failed to open …",
    // "loading failed"); together they spend one retry, and the most specific one is shown.
    episodes({QStringLiteral("http://127.0.0.1:%1/index.m3u8").arg(testing_support::closedPort())});
    start();
    ASSERT_TRUE(waitFor([&] { return state->retryPending(); })) << log.join('\n').toStdString();
    EXPECT_EQ(state->phaseMessage(), QStringLiteral("网络波动，正在自动重试…"));
    EXPECT_FALSE(state->failureShown());
    // The rest of the engine's lines for this load: its refusal, its failure to open and its end.
    const auto logged = [&](const char* code) {
        return std::any_of(log.begin(), log.end(), [&](const QString& line) {
            return line.contains(u"[PLAY][ERROR]") && line.contains(u"generation=1 ") &&
                   line.contains(QLatin1StringView(code));
        });
    };
    ASSERT_TRUE(waitFor([&] { return logged("P206") && logged("P301") && logged("P901"); }))
        << log.join('\n').toStdString();
    EXPECT_TRUE(state->retryPending());
    EXPECT_EQ(state->primaryFailure()->code, QStringLiteral("P206"));
    const int generation = state->generation();
    state->timers().advance(1199ms);
    EXPECT_EQ(state->generation(), generation);
    state->timers().advance(1ms);
    EXPECT_EQ(state->generation(), generation + 1);
    ASSERT_TRUE(waitFor([&] { return state->failureShown(); })) << log.join('\n').toStdString();
    EXPECT_EQ(state->failureMessage(), QStringLiteral("播放服务连接失败，请稍后再试（P206）"));
    EXPECT_EQ(state->phaseMessage(), QStringLiteral("播放异常"));
    EXPECT_EQ(state->autoRetryCount(), 1);
    EXPECT_FALSE(state->retryPending());
    EXPECT_EQ(linesWith("[OPEN] generation=" + QString::number(generation + 1)), 1);
    // "关闭提示" hides the card but keeps the failure.
    state->dismissFailure();
    EXPECT_FALSE(state->failureCardVisible());
    EXPECT_TRUE(state->failureShown());
}

TEST_F(DetailScreenStateTest, TheMetadataWatchdogShowsTheMoreSpecificPendingFailure) {
    episodes({media->url("/silent/index.m3u8")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->phase() == DetailScreenState::PlaybackPhase::loadingMetadata; }));
    state->timers().advance(10s);
    EXPECT_EQ(state->phaseMessage(), QStringLiteral("视频加载较慢，请稍候…"));
    state->timers().advance(9s);
    // A time-out reported by the engine just before the 20-second mark schedules the retry...
    const PlaybackFailure timedOut =
        PlaybackErrorMapper::fromNative(QStringLiteral("tcp: Connection timed out"), state->generation(),
                                        state->_currentHost(), "media_open");
    ASSERT_EQ(timedOut.code, QStringLiteral("P215"));
    state->_recordFailure(timedOut);
    state->_handlePreReadyFailure(timedOut);
    ASSERT_TRUE(state->retryPending());
    // ...and the watchdog then shows that failure, not its own, and cancels the retry.
    state->timers().advance(1s);
    ASSERT_TRUE(state->failureShown());
    EXPECT_EQ(failureCode(), QStringLiteral("P215"));
    EXPECT_FALSE(state->retryPending());
    EXPECT_EQ(linesWith("[ERROR][P215]"), 2);
    EXPECT_EQ(linesWith("secondary=P502"), 1);
    state->timers().advance(5s);
    EXPECT_EQ(state->generation(), 1);
}

TEST_F(DetailScreenStateTest, ANonRetryableFailureIsShownAtOnce) {
    episodes({media->url("/missing/index.m3u8"), "ftp://127.0.0.1/x.m3u8"});
    start();
    ASSERT_TRUE(waitFor([&] { return state->failureShown(); })) << log.join('\n').toStdString();
    EXPECT_EQ(failureCode(), QStringLiteral("P220"));
    // Shown without a retry opening, whatever the order of the engine's lines.
    EXPECT_FALSE(state->retryPending());
    state->timers().advance(5s);
    EXPECT_EQ(state->generation(), 1);
    // An address that is not http(s) is refused before anything is opened.
    state->openEpisode(1);
    ASSERT_TRUE(waitFor([&] { return failureCode() == QStringLiteral("P114"); }));
    EXPECT_EQ(state->episodeIndex(), 0);
}

TEST_F(DetailScreenStateTest, ResumesOnlyFromAUsefulPositionInsideTheVideo) {
    const struct {
        qint64 storedMs;
        bool seeks;
    } cases[] = {{25'000, false}, {40 * kMinute, true}, {50 * kMinute, false}};
    for (const auto& c : cases) {
        // Written as stored, so that the screen's own threshold is what decides.
        context->preferences().setInt(PlaybackPreferences::_progressKey("s", "7", 0), c.storedMs);
        episodes({media->url("/embed/good/1/index.m3u8")});
        start();
        ASSERT_TRUE(waitFor([&] { return state->mediaReady(); })) << c.storedMs;
        ASSERT_TRUE(waitFor([&] { return state->phase() == DetailScreenState::PlaybackPhase::ready; }))
            << c.storedMs;
        if (c.seeks) {
            EXPECT_TRUE(waitFor([&] { return state->player()->position() >= c.storedMs - 1000; }))
                << c.storedMs << ": at " << state->player()->position();
        } else {
            // Played from the start: once the picture has moved on by a frame, it is still within
            // the first seconds.
            ASSERT_TRUE(waitFor([&] { return state->player()->position() >= 1000; })) << c.storedMs;
            EXPECT_LT(state->player()->position(), 3000) << c.storedMs;
        }
        const qint64 leftAt = state->player()->position();
        state.reset();
        if (c.seeks) {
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

TEST_F(DetailScreenStateTest, ClosingDuringAPreparationLeavesNoPlaylistBehind) {
    const int slowAnswers = media->count("/embed/slow/");
    episodes({media->url("/embed/good/1/index.m3u8"), media->url("/embed/slow/index.m3u8")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->mediaReady(); }));
    EXPECT_EQ(playlistFiles().size(), 1);
    state->openEpisode(1);
    ASSERT_TRUE(waitFor([&] { return state->generation() == 2; }));
    state->dispose();
    EXPECT_TRUE(state->player()->isDisposed());
    EXPECT_TRUE(playlistFiles().isEmpty());
    // The late answer of the slow embed changes nothing.
    waitForSlowAnswer(slowAnswers);
    EXPECT_TRUE(playlistFiles().isEmpty());
    EXPECT_FALSE(state->failureShown());
}

TEST_F(DetailScreenStateTest, AdsArrivingLaterAreChosenOnceAndKept) {
    episodes({media->url("/missing/index.m3u8")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->failureShown(); }));
    EXPECT_FALSE(state->hasPlayerAd());
    QSignalSpy changes(state.get(), &DetailScreenState::changed);
    cachePreRollAd();
    EXPECT_TRUE(state->hasPlayerAd());
    EXPECT_EQ(state->playerAd().mark, QStringLiteral("a101"));
    EXPECT_GE(changes.count(), 1);
    // A change that alters no choice rebuilds nothing.
    changes.clear();
    Q_EMIT context->services().ads().adsChanged();
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(DetailScreenStateTest, FavoriteAndReport) {
    episodes({media->url("/missing/index.m3u8")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->failureShown(); }));
    EXPECT_EQ(state->favoriteText(), QStringLiteral("收藏"));
    runTask(state->_toggleFavorite());
    EXPECT_TRUE(state->isFavorite());
    EXPECT_EQ(state->favoriteText(), QStringLiteral("已收藏"));
    EXPECT_TRUE(context->services().library().isFavorite(state->detail()->summary));

    // The catalog node has no report route: the answer is the failure notice.
    QString answer;
    QObject::connect(state.get(), &DetailScreenState::reportAnswered, state.get(),
                     [&](const QString& text, bool) { answer = text; });
    runTask(state->_submitReport(QStringLiteral("无法播放")));
    EXPECT_EQ(answer, QStringLiteral("提交失败，请稍后再试"));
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

TEST_F(DetailScreenStateTest, HostileEpisodeAddressesEndInAFailureAndLeaveNothingBehind) {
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
        episodes({address});
        start();
        // The watchdogs' and the retry's time passes at once whenever the screen waits for them.
        bool ended = false;
        for (int round = 0; round < 6 && !ended; ++round) {
            ended = waitFor([&] { return state->failureShown(); }, 5000);
            if (!ended)
                state->timers().advance(std::chrono::milliseconds(DetailScreenState::kMetadataTimeoutMs +
                                                                  DetailScreenState::kRetryDelayMs));
        }
        ASSERT_TRUE(ended) << log.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(failureCode().startsWith(u'P')) << failureCode().toStdString();
        std::printf("%s -> %s\n", qPrintable(address.left(60)), qPrintable(failureCode()));
        state->dispose();
        EXPECT_TRUE(playlistFiles().isEmpty()) << playlistFiles().join(' ').toStdString();
        state.reset();
    }
    EXPECT_FALSE(watch.opened()) << "a local file named by a remote address was opened";
}

} // namespace
