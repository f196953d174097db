// The detail screen's advertisements over a real ad store on a temporary profile: picks made when
// ads arrive and kept afterwards, and no pause ad while the pre-roll runs or the media is not
// ready. The count-down runs on a hand-driven scheduler.

#include "app/app_context.h"
#include "app/app_services.h"
#include "screens/detail/detail_ads.h"
#include "screens/detail/episode_playback.h"
#include "services/ad_service.h"
#include "support/notify_watch.h"
#include "support/preroll_ad.h"
#include "support/temp_profile.h"

#include <gtest/gtest.h>
#include <memory>

using namespace quenna;

namespace {

class DetailAdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        context = AppContext::create(profile.paths(), {.builtinApiLists = QStringList{},
                                                       .launcher = [](const QUrl&) { return true; }});
        timers.setManual(true);
    }

    void cachePreRollAd() { testing_support::cachePreRollAd(context->services().ads(), profile.dir()); }

    testing_support::TempProfile profile;
    std::unique_ptr<AppContext> context;
    TimerScheduler timers;
    // Never started: no episode is ever ready.
    EpisodePlayback playback{timers};
    DetailAds ads{playback, timers};
};

TEST_F(DetailAdsTest, AdsArrivingLaterAreChosenOnceAndKept) {
    ads.start(context->services().ads());
    EXPECT_FALSE(ads.hasPlayerAd());
    testing_support::NotifyWatch changes(ads);
    cachePreRollAd();
    EXPECT_TRUE(ads.hasPlayerAd());
    EXPECT_EQ(ads.playerAd().mark, QStringLiteral("a101"));
    EXPECT_GE(changes.count(), 1);
    // A change that alters no choice rebuilds nothing.
    changes.clear();
    Q_EMIT context->services().ads().adsChanged();
    EXPECT_EQ(changes.count(), 0);
}

TEST_F(DetailAdsTest, NoPauseAdDuringThePreRollOrBuffering) {
    cachePreRollAd();
    ads.start(context->services().ads());
    ads.startPreRoll();
    ads.onUserPause();
    EXPECT_FALSE(ads.pauseAdVisible()) << "during the pre-roll";
    ads.finishPreRoll();
    ads.onUserPause();
    EXPECT_FALSE(ads.pauseAdVisible()) << "before the media is ready";
}

} // namespace
