// What follows the end of an episode and a resumed opening, on the real playback: a media host on
// 127.0.0.1, the HLS preparation and a headless engine. The count-down and the restart offer run on
// a hand-driven scheduler, so their seconds take no real time; only the media plays in real time
// (an episode resumed two seconds before its end).

#include "app/app_context.h"
#include "app/app_services.h"
#include "platform/preference_store.h"
#include "screens/detail/episode_playback.h"
#include "screens/detail/next_episode_countdown.h"
#include "screens/detail/restart_offer.h"
#include "services/playback_preferences.h"
#include "support/media_host.h"
#include "support/temp_profile.h"

#include <QTest>
#include <functional>
#include <gtest/gtest.h>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::MediaHost;

namespace {

constexpr qint64 kMinute = MediaHost::kMinute;

MediaHost* media = nullptr;

class SeriesPlaybackTest : public ::testing::Test {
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
        timers.setManual(true);
    }

    void TearDown() override {
        offer.reset();
        countdown.reset();
        playback.reset();
    }

    PlaybackPreferences& preferences() { return context->services().playback(); }

    // Title 7 of source "s" with `count` episodes; `index` is opened, resumed from `resumeMs`.
    void play(int count, int index, std::optional<qint64> resumeMs) {
        if (resumeMs)
            context->preferences().setInt(PlaybackPreferences::_progressKey("s", "7", index), *resumeMs);
        playback = std::make_unique<EpisodePlayback>(timers);
        playback->setPlayerOutput(MpvPlayer::Output::Headless);
        playback->start(context->services());
        countdown = std::make_unique<NextEpisodeCountdown>(*playback, timers);
        countdown->start(preferences());
        offer = std::make_unique<RestartOffer>(*playback, timers);
        QList<Episode> episodes;
        for (int i = 1; i <= count; ++i)
            episodes << Episode{QStringLiteral("第%1集").arg(i),
                                media->url(QStringLiteral("/embed/good/%1/index.m3u8").arg(i))};
        VideoSummary title;
        title.source = QStringLiteral("s");
        title.id = QStringLiteral("7");
        playback->setTitle(title, episodes);
        playback->openEpisode(index);
    }

    // Opens `index` two seconds before its end and waits until the end is reached.
    void playToEnd(int count, int index) {
        play(count, index, MediaHost::kMediaMs - 2000);
        ASSERT_TRUE(waitFor([&] { return playback->player()->completed(); }));
    }

    bool waitFor(const std::function<bool()>& condition, int ms = 20000) {
        return QTest::qWaitFor(condition, ms);
    }

    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
    // Declared before the parts, which use it until they are gone.
    TimerScheduler timers;
    std::unique_ptr<EpisodePlayback> playback;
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
        // Resumed (or, from its start, a frame further on) and playing.
        const qint64 reached = c.resumeMs ? *c.resumeMs : 1000;
        ASSERT_TRUE(waitFor([&] { return playback->player()->position() >= reached; }));
        ASSERT_TRUE(waitFor([&] { return playback->phase() == EpisodePlayback::PlaybackPhase::ready; }));
        EXPECT_EQ(offer->shown(), c.offered);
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
