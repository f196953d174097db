// A title's actions on its detail screen against a real catalog node on 127.0.0.1 and a library on
// a temporary profile: the favorite flag stored and shown, and a report whose sending fails.

#include "app/app_context.h"
#include "app/app_services.h"
#include "platform/timer_scheduler.h"
#include "screens/detail/episode_playback.h"
#include "screens/detail/title_actions.h"
#include "services/endpoint_manager.h"
#include "services/local_library_service.h"
#include "services/streaming_api.h"
#include "support/run_task.h"
#include "support/temp_profile.h"
#include "support/test_catalog.h"

#include <gtest/gtest.h>

using namespace quenna;
using testing_support::runTask;

namespace {

TEST(TitleActions, FavoriteAndReport) {
    testing_support::TestCatalog catalog;
    testing_support::TempProfile profile;
    auto context = AppContext::create(profile.paths(), {.builtinApiLists = QStringList{catalog.directory()},
                                                        .launcher = [](const QUrl&) { return true; }});
    runTask(context->endpoints().initialize());
    catalog.setEpisodes({QStringLiteral("http://127.0.0.1:1/missing/index.m3u8")});
    VideoSummary opened;
    opened.source = QStringLiteral("s");
    opened.id = QStringLiteral("7");
    const VideoDetail detail = runTask(context->api().detail(opened.id));

    TimerScheduler timers;
    EpisodePlayback playback(timers);
    TitleActions actions(playback);
    actions.setTitle(opened, detail);
    actions.start(context->services());
    EXPECT_EQ(actions.favoriteText(), QStringLiteral("收藏"));
    runTask(actions.changeFavorite());
    EXPECT_TRUE(actions.isFavorite());
    EXPECT_EQ(actions.favoriteText(), QStringLiteral("已收藏"));
    EXPECT_TRUE(context->services().library().isFavorite(detail.summary));

    // The catalog node has no report route: the answer is the failure notice.
    QString answer;
    QObject::connect(&actions, &TitleActions::reportAnswered, &actions,
                     [&](const QString& text, bool) { answer = text; });
    runTask(actions.sendReport(QStringLiteral("无法播放")));
    EXPECT_EQ(answer, QStringLiteral("提交失败，请稍后再试"));
}

} // namespace
