// The player controls driving a real engine that plays an ffmpeg-made HLS stream from a local
// server: keys, volume and mute with the stored volume, the hiding bar on a hand-driven timer,
// user pauses, drag and rate. Headless output, so no window is needed.

#include "app/app_context.h"
#include "app/app_services.h"
#include "platform/mpv_player.h"
#include "services/playback_preferences.h"
#include "support/local_http_server.h"
#include "support/notify_watch.h"
#include "support/run_task.h"
#include "support/temp_profile.h"
#include "support/test_media.h"
#include "views/player/orvane_lite_player_controls_state.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace quenna;
using namespace std::chrono_literals;
using testing_support::LocalHttpServer;
using testing_support::runTask;

namespace {

constexpr qint64 kMediaMs = 12000;

struct Media {
    Media() {
        ok = testing_support::makeTestHls(dir.path(), QStringLiteral("96x64"), kMediaMs / 1000, 2);
        if (!ok)
            return;
        http = std::make_unique<LocalHttpServer>();
        http->server().set_mount_point("/", dir.path().toStdString());
        http->start();
    }
    QTemporaryDir dir;
    bool ok = false;
    std::unique_ptr<LocalHttpServer> http;
};

Media* media = nullptr;

class PlayerControlsStateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media = new Media(); }
    static void TearDownTestSuite() {
        delete media;
        media = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(media->ok) << "ffmpeg could not make the test media";
        context = AppContext::create(profile.paths());
        player = std::make_unique<MpvPlayer>(MpvPlayer::Output::Headless);
        runTask(player->open(media->http->url(QStringLiteral("/index.m3u8")).toString()));
        // Past the first frame: until then the engine is still starting the file.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return player->duration() > 0 && player->playing() && !player->buffering(); }, 15000));
        state = std::make_unique<OrvaneLitePlayerControlsState>();
        state->timers().setManual(true);
        state->setServices(&context->services());
        state->setPlayer(player.get());
        state->componentComplete();
    }

    void pauseAt(qint64 ms) {
        runTask(player->pause());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !player->playing(); }, 5000));
        runTask(player->seek(ms));
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(player->position() - ms) < 300; }, 5000))
            << engineState();
    }

    std::string engineState() const {
        return QStringLiteral("position %1 ms, playing %2, buffering %3, completed %4")
            .arg(player->position())
            .arg(player->playing())
            .arg(player->buffering())
            .arg(player->completed())
            .toStdString();
    }

    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
    std::unique_ptr<MpvPlayer> player;
    std::unique_ptr<OrvaneLitePlayerControlsState> state;
};

TEST_F(PlayerControlsStateTest, KeysSeekOncePerPressAndStayInsideTheVideo) {
    const qint64 duration = player->duration();
    pauseAt(4000);
    EXPECT_TRUE(state->handleKey(Qt::Key_Left, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() < 300; }, 5000)) << engineState();

    pauseAt(duration - 5000);
    // A held key's repeats are passed on and do nothing.
    EXPECT_FALSE(state->handleKey(Qt::Key_Left, true));
    EXPECT_TRUE(state->handleKey(Qt::Key_Right, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() > duration - 600; }, 5000)) << engineState();

    // Quick presses add up: the second starts where the first sent the engine.
    pauseAt(duration - 1000);
    EXPECT_TRUE(state->handleKey(Qt::Key_Left, false));
    EXPECT_TRUE(state->handleKey(Qt::Key_Left, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->position() < 300; }, 5000)) << engineState();

    // Escape belongs to others outside full screen; inside it leaves full screen.
    QSignalSpy fullscreen(state.get(), &OrvaneLitePlayerControlsState::fullscreenRequested);
    EXPECT_FALSE(state->handleKey(Qt::Key_Escape, false));
    EXPECT_EQ(fullscreen.count(), 0);
    EXPECT_TRUE(state->handleKey(Qt::Key_F, false));
    ASSERT_EQ(fullscreen.count(), 1);
    EXPECT_EQ(fullscreen.takeFirst().at(0).toBool(), true);
    state->setFullscreen(true);
    EXPECT_EQ(state->fullscreenToolTip(), QStringLiteral("退出全屏"));
    EXPECT_TRUE(state->handleKey(Qt::Key_Escape, false));
    ASSERT_EQ(fullscreen.count(), 1);
    EXPECT_EQ(fullscreen.takeFirst().at(0).toBool(), false);
    EXPECT_FALSE(state->handleKey(Qt::Key_A, false));
}

// The desktop's conventions beside the player's own keys: media keys, M, F11 and the wheel.
TEST_F(PlayerControlsStateTest, MediaKeysMuteFullScreenAndTheWheel) {
    // Each shown property is announced by its own signal, only when its value moved.
    testing_support::NotifyWatch notices(*state);
    const auto waitPlaying = [&](bool playing) {
        return QTest::qWaitFor([&] { return player->playing() == playing; }, 5000);
    };
    const struct {
        Qt::Key key;
        bool playingAfter;
    } mediaKeys[] = {
        {Qt::Key_MediaPlay, true}, // already playing: stays so
        {Qt::Key_MediaPause, false},
        {Qt::Key_MediaPause, false},
        {Qt::Key_MediaPlay, true},
        {Qt::Key_MediaTogglePlayPause, false},
        {Qt::Key_MediaTogglePlayPause, true},
    };
    for (const auto& step : mediaKeys) {
        EXPECT_TRUE(state->handleKey(step.key, false));
        ASSERT_TRUE(waitPlaying(step.playingAfter)) << step.key << " " << engineState();
    }

    QSignalSpy fullscreen(state.get(), &OrvaneLitePlayerControlsState::fullscreenRequested);
    EXPECT_TRUE(state->handleKey(Qt::Key_F11, false));
    ASSERT_EQ(fullscreen.count(), 1);
    EXPECT_TRUE(fullscreen.takeFirst().at(0).toBool());

    runTask(state->applyVolume(0.5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->volume() == 50; }, 3000));
    EXPECT_TRUE(state->handleKey(Qt::Key_M, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->volume() == 0; }, 3000));
    EXPECT_TRUE(state->handleKey(Qt::Key_M, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->volume() == 50; }, 3000));

    // A wheel notch is one step; a touchpad's small steps count once they add up to a notch.
    state->wheelVolume(120);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->volume() == 55; }, 3000));
    EXPECT_TRUE(state->showVolumeIndicator());
    state->wheelVolume(-60);
    EXPECT_EQ(state->volume(), 0.55);
    state->wheelVolume(-60);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->volume() == 50; }, 3000));
    EXPECT_GT(notices.count(), 0);
    EXPECT_EQ(notices.unchangedAnnouncements(), QStringList()) << "announced without a change";
}

TEST_F(PlayerControlsStateTest, VolumeKeysMuteAndTheStoredVolume) {
    PlaybackPreferences& stored = context->services().playback();
    runTask(state->applyVolume(0.98));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->volume() == 98; }, 3000));

    EXPECT_TRUE(state->handleKey(Qt::Key_Up, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->volume() == 100; }, 3000));
    EXPECT_EQ(state->volume(), 1.0);
    EXPECT_TRUE(state->showVolumeIndicator());
    EXPECT_EQ(state->volumeText(), QStringLiteral("100%"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored.desktopVolume() == 1.0; }, 3000));
    // The indicator stays for 900 ms after the last change.
    state->timers().advance(899ms);
    EXPECT_TRUE(state->showVolumeIndicator());
    state->timers().advance(1ms);
    EXPECT_FALSE(state->showVolumeIndicator());

    runTask(state->applyVolume(0.03));
    EXPECT_TRUE(state->handleKey(Qt::Key_Down, false));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return player->volume() == 0 && stored.desktopVolume() == 0.0; }, 3000));
    EXPECT_EQ(state->volume(), 0.0);
    EXPECT_EQ(state->muteToolTip(), QStringLiteral("取消静音"));
    EXPECT_EQ(state->volumeIcon(), QStringLiteral("volume_off"));

    // Unmuting restores the last audible volume...
    state->toggleMute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->volume() == 3; }, 3000));
    EXPECT_EQ(state->muteToolTip(), QStringLiteral("静音"));
    state->toggleMute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->volume() == 0; }, 3000));
    // ...or full volume when none above 0.001 is known.
    runTask(state->applyVolume(0.0005));
    runTask(state->applyVolume(0));
    state->toggleMute();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->volume() == 100; }, 3000));
    EXPECT_EQ(state->volume(), 1.0);
}

TEST_F(PlayerControlsStateTest, TheBarHidesOnlyWhilePlaying) {
    ASSERT_TRUE(state->playing());
    EXPECT_TRUE(state->controlsVisible());
    state->timers().advance(2999ms);
    EXPECT_TRUE(state->controlsVisible());
    state->timers().advance(1ms);
    EXPECT_FALSE(state->controlsVisible());

    // Any movement shows it again and restarts the count; the volume keys do not.
    state->showControls();
    EXPECT_TRUE(state->controlsVisible());
    state->timers().advance(2000ms);
    state->handleKey(Qt::Key_Up, false);
    state->timers().advance(1000ms);
    EXPECT_FALSE(state->controlsVisible());

    // A pause by the engine shows the bar, and nothing hides it while paused.
    runTask(player->pause());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state->playing(); }, 5000));
    EXPECT_TRUE(state->controlsVisible());
    EXPECT_FALSE(state->hideTimerRunning());
    state->timers().advance(60s);
    EXPECT_TRUE(state->controlsVisible());

    state->setFullscreen(true);
    EXPECT_FALSE(state->cursorHidden());
    runTask(player->play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return state->playing(); }, 5000));
    state->timers().advance(3s);
    EXPECT_TRUE(state->cursorHidden());
}

TEST_F(PlayerControlsStateTest, OnlyTheUsersPausesAreReported) {
    QStringList seen;
    QObject::connect(state.get(), &OrvaneLitePlayerControlsState::userPause, state.get(), [&] {
        // Reported before the engine is told to pause.
        seen << (player->playing() ? QStringLiteral("pause while playing") : QStringLiteral("pause late"));
    });
    QObject::connect(state.get(), &OrvaneLitePlayerControlsState::userPlay, state.get(), [&] {
        seen << (player->playing() ? QStringLiteral("play late") : QStringLiteral("play while paused"));
    });
    state->handleKey(Qt::Key_Space, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player->playing(); }, 5000));
    state->togglePlay();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->playing(); }, 5000));
    // The engine's own changes are not the user's.
    runTask(player->pause());
    runTask(player->play());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->playing(); }, 5000));
    EXPECT_EQ(seen, (QStringList{"pause while playing", "play while paused"}));
}

TEST_F(PlayerControlsStateTest, DragSeeksFromItsStartAndRateChanges) {
    pauseAt(2000);
    const qint64 duration = state->duration();
    ASSERT_GT(duration, 0);
    state->dragStart(100);
    EXPECT_TRUE(state->dragging());
    ASSERT_EQ(duration, 12000);
    const qint64 start = *state->dragPreview();
    ASSERT_NEAR(start, 2000, 300);
    state->dragUpdate(600, 1000);
    state->dragUpdate(300, 1000); // every update is measured from the start, not the last update
    // 200 of 1000 pixels move a fifth of that share of the 12 s: 12000 × 0.2 × 0.2 = 480 ms.
    const qint64 expected = start + 480;
    EXPECT_EQ(state->displayPosition(), expected);
    EXPECT_EQ(state->timeText(), QStringLiteral("0:02 / 0:12"));
    state->dragEnd();
    EXPECT_FALSE(state->dragging());
    EXPECT_EQ(state->position(), expected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(player->position() - expected) < 300; }, 5000));

    EXPECT_EQ(state->rateFace(), QStringLiteral("1.0x"));
    runTask(state->applyRate(0.75));
    EXPECT_EQ(state->rateFace(), QStringLiteral("0.75x"));
    // The engine reports the new rate through its own event, which may follow the reply.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player->rate() == 0.75; }, 5000)) << player->rate();
    // A refused rate keeps the old one on screen.
    runTask(state->applyRate(0));
    EXPECT_EQ(state->rateFace(), QStringLiteral("0.75x"));
}

} // namespace
