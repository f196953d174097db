// The detail screen's wiring of its parts with their real selves: a catalog node and a media server
// on 127.0.0.1, the HLS preparation, and a real engine (headless) playing an ffmpeg-made stream. The
// initial episode is clamped to the title's list and shown by the episode pager, the pre-roll runs
// while the first episode is prepared, and its end opens that episode. The screen's timers run on a
// hand-driven scheduler, so the pre-roll takes no real time.

#include "app/app_context.h"
#include "app/app_services.h"
#include "platform/mpv_player.h"
#include "screens/detail/detail_screen_state.h"
#include "services/playback_log.h"
#include "support/media_host.h"
#include "support/notify_watch.h"
#include "support/preroll_ad.h"
#include "support/run_task.h"
#include "support/temp_profile.h"
#include "support/test_catalog.h"

#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <vector>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::MediaHost;
using testing_support::runTask;

namespace {

// One host serves the whole suite, so the test streams are made once. Its request counters
// therefore run on from test to test, and tests compare against a count taken at their start.
MediaHost* media = nullptr;

class DetailScreenStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media = new MediaHost(); }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }

    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, though TearDown still runs.
        ASSERT_TRUE(media->ok) << "ffmpeg could not make the test media";
        // The test catalog is the only directory, and the launcher reports success without opening
        // anything.
        context = AppContext::create(profile.paths(), {.builtinApiLists = QStringList{m_catalog.directory()},
                                                       .launcher = [](const QUrl&) { return true; }});
        runTask(context->endpoints().initialize());
        // The sink captures this fixture, so TearDown has to replace it before the fixture goes
        // away.
        PlaybackLog::setSink([this](const QString& line) { log << line; });
    }

    void TearDown() override {
        // Every change signal of the screen and its parts came with a change of value.
        for (const auto& watch : watches)
            EXPECT_TRUE(watch->unchangedAnnouncements().isEmpty())
                << watch->objectName().toStdString() << ": "
                << watch->unchangedAnnouncements().join(", ").toStdString();
        // The watches refer to the screen state and its parts and must go first. The sink is
        // cleared last, so lines logged while the state is torn down still land in a live list.
        watches.clear();
        state.reset();
        PlaybackLog::setSink({});
    }

    void episodes(const QStringList& addresses) { m_catalog.setEpisodes(addresses); }

    void cachePreRollAd() { testing_support::cachePreRollAd(context->services().ads(), profile.dir()); }

    // Sets the state up in the order a declarative screen would: properties first, then
    // componentComplete. The timers are made manual and the player headless before anything can
    // start, and the watches are attached after the properties, so they see only what happens from
    // completion on.
    void start(int initialEpisode = 0) {
        state = std::make_unique<DetailScreenState>();
        state->timers().setManual(true);
        state->setPlayerOutput(MpvPlayer::Output::Headless);
        state->setServices(&context->services());
        VideoSummary opened;
        opened.source = "s";
        opened.id = "7";
        state->setSummary(opened);
        state->setInitialEpisode(initialEpisode);
        for (QObject* watched : std::initializer_list<QObject*>{state.get(), state->playback(), state->ads(),
                                                                state->actions()}) {
            watches.push_back(std::make_unique<testing_support::NotifyWatch>(*watched));
            // The class name identifies the part in TearDown's failure message.
            watches.back()->setObjectName(QString::fromLatin1(watched->metaObject()->className()));
        }
        state->componentComplete();
    }

    // This waits in real time for network and player work; the screen's own timers move only
    // through advance().
    bool waitFor(const std::function<bool()>& condition, int ms = 15000) {
        return QTest::qWaitFor(condition, ms);
    }
    int linesWith(const QString& needle) const {
        return int(std::count_if(log.begin(), log.end(),
                                 [&](const QString& line) { return line.contains(needle); }));
    }

    // Members are destroyed in reverse order. The state points at the context's services, so the
    // context is declared before it, and the profile that holds the files before both.
    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<DetailScreenState> state;
    std::vector<std::unique_ptr<testing_support::NotifyWatch>> watches;
    QStringList log;

private:
    testing_support::TestCatalog m_catalog;
};

TEST_F(DetailScreenStateTest, AnInitialEpisodeBeyondTheListStartsAtTheLastAndPlays) {
    episodes({media->url("/embed/good/1/index.m3u8"), media->url("/embed/good/2/index.m3u8"),
              media->url("/embed/good/3/index.m3u8")});
    // Index 7 in a list of three is clamped to 2, the last one.
    start(7);
    ASSERT_TRUE(waitFor([&] { return state->playback()->mediaReady(); })) << log.join('\n').toStdString();
    EXPECT_EQ(state->playback()->episodeIndex(), 2);
    EXPECT_EQ(state->episodes()->names(), (QStringList{"第1集", "第2集", "第3集"}));
    EXPECT_EQ(state->episodes()->selected(), 2);
    EXPECT_FALSE(state->playback()->hasNext());
    ASSERT_TRUE(waitFor([&] { return state->playback()->phase() == EpisodePlayback::PlaybackPhase::ready; }));
    EXPECT_EQ(state->playback()->phaseMessage(), QStringLiteral("播放中"));
    // The first opening already carries index 2, so the clamping took place before anything was
    // opened.
    EXPECT_EQ(linesWith("[OPEN] generation=1 episode=2 host=127.0.0.1"), 1);
    EXPECT_EQ(linesWith("[HLS_PREPARE] generation=1 local=true status=302"), 1);
}

TEST_F(DetailScreenStateTest, ThePreRollRunsWhileTheEpisodeIsPreparedOnce) {
    cachePreRollAd();
    // Both counts are baselines, since earlier tests used the same host.
    const int probesBefore = media->count("/embed/");
    const int segmentsBefore = media->segmentCount();
    episodes({media->url("/embed/good/1/index.m3u8")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->detailLoaded(); }));
    // The count still stands at the full 10 however long loading took, because no manual time has
    // passed.
    EXPECT_EQ(state->ads()->preRollSeconds(), 10);
    EXPECT_EQ(state->playback()->phaseMessage(), QStringLiteral("广告 10s"));
    EXPECT_TRUE(state->ads()->preRollVisible());
    // The preparation is already done during the count-down, and nothing is played yet.
    ASSERT_TRUE(waitFor([&] { return state->playback()->hls()->temporaryFiles().size() == 1; }));
    state->timers().advance(9s);
    EXPECT_EQ(state->playback()->phaseMessage(), QStringLiteral("广告 1s"));
    // Real time is allowed to pass here so that a segment request made too early would show up in
    // the count.
    QTest::qWait(300);
    EXPECT_EQ(media->segmentCount(), segmentsBefore);
    EXPECT_EQ(state->playback()->generation(), 0);

    state->timers().advance(1s);
    EXPECT_EQ(state->ads()->preRollSeconds(), 0);
    ASSERT_TRUE(waitFor([&] { return state->playback()->mediaReady(); })) << log.join('\n').toStdString();
    // One playlist request covers both the preparation and the playback: opening the episode
    // reuses the prepared file, which is also why there is still a single temporary file.
    EXPECT_EQ(media->count("/embed/") - probesBefore, 1);
    EXPECT_EQ(state->playback()->hls()->temporaryFiles().size(), 1);
    EXPECT_GT(media->segmentCount(), segmentsBefore);

    // A pause by the user shows the pause ad; closing it plays again.
    ASSERT_TRUE(waitFor([&] { return state->playback()->phase() == EpisodePlayback::PlaybackPhase::ready; }));
    state->ads()->onUserPause();
    EXPECT_TRUE(state->ads()->pauseAdLayerVisible());
    // The player is paused explicitly, so the playing() awaited below must come from closePauseAd.
    runTask(state->playback()->player()->pause());
    state->ads()->closePauseAd();
    EXPECT_FALSE(state->ads()->pauseAdVisible());
    ASSERT_TRUE(waitFor([&] { return state->playback()->player()->playing(); }));
}

TEST_F(DetailScreenStateTest, AnEpisodeChosenDuringThePreRollOpensAtOnceAndTheCountDownGoesOn) {
    cachePreRollAd();
    const int probesBefore = media->count("/embed/good/1/");
    episodes({media->url("/embed/good/1/index.m3u8"), media->url("/embed/good/2/index.m3u8")});
    start();
    ASSERT_TRUE(waitFor([&] { return state->detailLoaded(); }));
    state->timers().advance(3s);
    // Index 1 is the second episode. It becomes generation 1 while the pre-roll still has 10 - 3 =
    // 7 seconds left.
    state->playback()->openEpisode(1);
    ASSERT_TRUE(waitFor([&] { return state->playback()->mediaReady(); })) << log.join('\n').toStdString();
    EXPECT_EQ(state->playback()->episodeIndex(), 1);
    EXPECT_EQ(state->ads()->preRollSeconds(), 7);
    EXPECT_EQ(state->ads()->preRollLabel(), QStringLiteral("广告 7s"));
    // This uses up the remaining 7 seconds, and the end of the pre-roll opens its own episode as
    // generation 2.
    state->timers().advance(7s);
    // The episode the pre-roll was started for is opened again, from its own preparation.
    ASSERT_TRUE(
        waitFor([&] { return state->playback()->generation() == 2 && state->playback()->mediaReady(); }));
    EXPECT_EQ(state->playback()->episodeIndex(), 0);
    // The first episode's playlist was fetched once, during the pre-roll, although the episode was
    // opened only after the other one.
    EXPECT_EQ(media->count("/embed/good/1/") - probesBefore, 1);
}

} // namespace
