// The home screen's rules that need no server: mixing poster ads into the grid, the grid's
// geometry and the library panes' texts.

#include "services/playback_preferences.h"
#include "views/library/library_pane_state.h"
#include "views/posters/video_grid_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quenna;

namespace {

// Ids and names count from 1, and pid 0 stands for a title without a badge. Two calls with the
// same count give equal lists, which the model tests use to set the same titles again.
QList<VideoSummary> videos(int count) {
    QList<VideoSummary> list;
    for (int i = 1; i <= count; ++i)
        list.append(VideoSummary{.id = QString::number(i),
                                 .source = QStringLiteral("lumen"),
                                 .pid = 0,
                                 .name = QStringLiteral("v%1").arg(i),
                                 .image = {},
                                 .type = {},
                                 .videoClass = {},
                                 .year = {},
                                 .duration = {}});
    return list;
}

// The marks run from c111 upwards and differ in their last digit. layout reads just that digit, so
// a test should ask for at most nine ads.
QList<AdItem> ads(int count) {
    QList<AdItem> list;
    for (int i = 1; i <= count; ++i) {
        AdItem item;
        item.mark = QStringLiteral("c11%1").arg(i);
        list.append(item);
    }
    return list;
}

// "v1 v2 a1 …": titles by name, ads as a + their position in the ad list.
QString layout(const QList<GridEntry>& entries) {
    QStringList parts;
    for (const GridEntry& entry : entries) {
        // An entry holds either a title or an ad. get_if gives null for an ad, so the plain get in
        // the other branch can't throw.
        if (const auto* video = std::get_if<VideoSummary>(&entry))
            parts.append(video->name);
        else
            parts.append(QStringLiteral("a") + std::get<AdItem>(entry).mark.right(1));
    }
    return parts.join(u' ');
}

QString titles(int first, int last) {
    QStringList parts;
    for (int i = first; i <= last; ++i)
        parts.append(QStringLiteral("v%1").arg(i));
    return parts.join(u' ');
}

} // namespace

// The first ad follows one full row of titles and the second comes a row's worth of titles before
// the end: 24 − 4 = 20, or 14 − 4 = 10. Six titles in three columns would put both after v3, so
// the second moves on by one title. The remaining ads go to the end. With no titles there are no
// ads either, and a list shorter than a row gets them after its last title.
TEST(HomeRules, MixesPosterAdsAfterTheFirstRowBeforeTheLastAndAtTheEnd) {
    struct Case {
        int titles;
        int columns;
        int ads;
        QString expected;
    };
    const Case cases[] = {
        {24, 4, 5, titles(1, 4) + " a1 " + titles(5, 20) + " a2 " + titles(21, 24) + " a3 a4 a5"},
        {6, 3, 3, titles(1, 3) + " a1 v4 a2 v5 v6 a3"},
        // Fewer than 15 titles take at most three of the five picked ads.
        {14, 4, 5, titles(1, 4) + " a1 " + titles(5, 10) + " a2 " + titles(11, 14) + " a3"},
        {2, 3, 3, "v1 v2 a1 a2 a3"},
        {5, 4, 0, titles(1, 5)},
        {0, 4, 5, ""},
        {1, 2, 1, "v1 a1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        EXPECT_EQ(layout(mixPosterAds(videos(c.titles), ads(c.ads), c.columns)), c.expected);
    }
}

TEST(HomeRules, GridColumnsAndCellHeightFollowTheWidth) {
    // Each pair of widths stands on the two sides of a limit, and the limit itself belongs to the
    // larger count. Two columns are the least, even at width 0.
    const std::pair<double, int> columns[] = {{1500, 6}, {1499, 5}, {1180, 5}, {1179, 4}, {900, 4},
                                              {899, 3},  {620, 3},  {619, 2},  {0, 2}};
    for (const auto& [width, count] : columns)
        EXPECT_EQ(VideoGridModel::landscapeColumns(width), count) << width;
    // (1000 − 3 × 12) ÷ 4 = 241 wide → 241 × 9 ÷ 16 + 68 = 135.5625 + 68.
    EXPECT_DOUBLE_EQ(VideoGridModel::landscapeCellHeight(1000, 4), 203.5625);
    // Portrait columns follow a different rule from the landscape steps. The four widths here
    // agree with the width divided by 222 and rounded up: 222 gives 1, 223 gives 2, and 1000 gives
    // 5.
    EXPECT_EQ(VideoGridModel::portraitColumns(100), 1);
    EXPECT_EQ(VideoGridModel::portraitColumns(222), 1);
    EXPECT_EQ(VideoGridModel::portraitColumns(223), 2);
    EXPECT_EQ(VideoGridModel::portraitColumns(1000), 5);
}

TEST(HomeRules, GridModelMixesOncePerColumnCountAndNeverOnPortraitSources) {
    VideoGridModel model;
    // The tester checks the model after each signal and aborts on an inconsistency, such as a row
    // count that doesn't match the announced change.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.setAvailableWidth(1000); // 4 columns
    model.setVideos(videos(24));
    model.setPosterAds(ads(5));
    // With 24 titles, five ads are shown in full, which makes 29 rows. Row 4 comes right after the
    // first four titles.
    EXPECT_EQ(model.count(), 29);
    EXPECT_TRUE(model.data(model.index(4), VideoGridModel::IsAdRole).toBool());

    // The spy starts after the first load, so it counts the moves caused by a change of width and
    // nothing earlier.
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    model.setAvailableWidth(1010); // still 4 columns: nothing moves
    EXPECT_EQ(moves.count(), 0);
    model.setAvailableWidth(1200); // 5 columns: ad 1 now follows the fifth title
    EXPECT_GT(moves.count(), 0);
    EXPECT_TRUE(model.data(model.index(5), VideoGridModel::IsAdRole).toBool());

    // Portrait takes the ads out of the rows and leaves the 24 titles.
    model.setPortrait(true);
    EXPECT_EQ(model.count(), 24);
    EXPECT_DOUBLE_EQ(model.cellHeight(), 350);
}

TEST(HomeRules, GridModelKeepsTitleRowsWhileAdsComeGoAndMove) {
    struct Step {
        const char* what;
        int width;
        bool portrait;
        QList<AdItem> ads;
    };
    // This is ads 3, 4, 5 and then 1. Ad 2 disappears and ad 1 goes from first to last, so the
    // model has to remove and reorder within one step.
    QList<AdItem> otherAds = ads(5).mid(2);
    otherAds.append(ads(1));
    const Step steps[] = {
        {"ads arrive", 1000, false, ads(5)}, {"five columns", 1200, false, ads(5)},
        {"two columns", 500, false, ads(5)}, {"other ads", 500, false, otherAds},
        {"portrait", 500, true, otherAds},   {"landscape", 1600, false, otherAds},
        {"ads leave", 1600, false, {}},
    };
    // 24 titles show the full set of ads, 6 fall under the limit of three, and 1 is less than a
    // row at any width used here.
    for (const int titles : {24, 6, 1}) {
        VideoGridModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setAvailableWidth(1000);
        model.setVideos(videos(titles));
        // Qt moves a persistent index along with its row and invalidates it when the row is
        // removed or the model is reset. An index that stays valid therefore shows that its title
        // was not taken out and put back.
        QList<QPersistentModelIndex> titleRows;
        // No ads have been set yet, so every row is a title and row i holds title i + 1.
        for (int row = 0; row < model.count(); ++row)
            titleRows.append(QPersistentModelIndex(model.index(row)));
        // Both spies are created after the first setVideos, so loading the list isn't counted.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);

        for (const Step& step : steps) {
            SCOPED_TRACE(std::to_string(titles) + " titles, " + step.what);
            // The three values are set one by one, and the model passes through the states in
            // between; the tester checks those as well.
            model.setAvailableWidth(step.width);
            model.setPortrait(step.portrait);
            model.setPosterAds(step.ads);
            // The rows, changed step by step, must equal a mix made from scratch for the same
            // titles, ads and columns. In portrait the expected mix is given no ads.
            EXPECT_EQ(
                model.entries(),
                mixPosterAds(videos(titles), step.portrait ? QList<AdItem>{} : step.ads, model.columns()));
            EXPECT_EQ(resets.count(), 0);
            // Each title's row followed it: the cell shown for it is the one made first.
            for (int i = 0; i < titles; ++i) {
                ASSERT_TRUE(titleRows[i].isValid());
                EXPECT_EQ(titleRows[i].data(VideoGridModel::NameRole).toString(),
                          QStringLiteral("v%1").arg(i + 1));
            }
        }
        // Ads have to arrive as inserted rows, since a reset would make the view rebuild its cells
        // and lose its scroll position.
        EXPECT_GT(inserted.count(), 0);

        // The same titles again change nothing; another page starts afresh.
        model.setVideos(videos(titles));
        EXPECT_EQ(resets.count(), 0);
        // One more title makes it a different list, which is announced by a single reset instead
        // of row changes.
        model.setVideos(videos(titles + 1));
        EXPECT_EQ(resets.count(), 1);
    }
}

TEST(HomeRules, GridCardBadges) {
    VideoGridModel model;
    QList<VideoSummary> list = videos(2);
    // The second title keeps pid 0 and gets a blank duration, so it shows neither badge. The first
    // one's duration loses the blanks around it.
    list[0].pid = 3;
    list[0].duration = QStringLiteral(" 45分钟 ");
    list[1].duration = QStringLiteral("   ");
    model.setVideos(list);
    EXPECT_EQ(model.data(model.index(0), VideoGridModel::PidBadgeRole).toString(), QStringLiteral("云播3"));
    EXPECT_EQ(model.data(model.index(0), VideoGridModel::DurationBadgeRole).toString(),
              QStringLiteral("45分钟"));
    EXPECT_EQ(model.data(model.index(1), VideoGridModel::PidBadgeRole).toString(), QString());
    EXPECT_EQ(model.data(model.index(1), VideoGridModel::DurationBadgeRole).toString(), QString());
}

TEST(HomeRules, LibraryTimeAndSubtitles) {
    // Milliseconds are cut off and not rounded, so 59999 is still 0:59. Hours appear once there is
    // one, and the minutes then take two digits: 3725 seconds are 1 hour, 2 minutes and 5 seconds,
    // or 1:02:05.
    const std::pair<qint64, const char*> times[] = {
        {0, "0:00"}, {95'000, "1:35"}, {3'725'000, "1:02:05"}, {5'400'000, "1:30:00"}, {59'999, "0:59"}};
    for (const auto& [ms, text] : times)
        EXPECT_EQ(LibraryPaneState::formatTime(ms), QString::fromUtf8(text)) << ms;

    // Episodes count from 0. The first isn't named, while index 2 is shown as 第3集. A duration of 0
    // means it is unknown, so the total is left out.
    LocalHistoryEntry first{.video = videos(1)[0], .episode = 0, .positionMs = 95'000, .durationMs = 0};
    EXPECT_EQ(LibraryPaneState::historySubtitle(first), QStringLiteral("看到 1:35"));
    LocalHistoryEntry third{
        .video = videos(1)[0], .episode = 2, .positionMs = 3'725'000, .durationMs = 5'400'000};
    EXPECT_EQ(LibraryPaneState::historySubtitle(third), QStringLiteral("第3集 · 看到 1:02:05 / 1:30:00"));

    // Finished as the player counts it: 95 % of a known duration.
    const struct {
        qint64 positionMs, durationMs;
        const char* subtitle;
        double progress;
    } watched[] = {
        {0, 0, "看到 0:00", -1},
        {600'000, 0, "看到 10:00", -1},
        {30'000, 120'000, "看到 0:30 / 2:00", 0.25},
        {113'999, 120'000, "看到 1:53 / 2:00", 113'999 / 120'000.0},
        {114'000, 120'000, "已看完", 1},
        {150'000, 120'000, "已看完", 1},
    };
    for (const auto& w : watched) {
        const LocalHistoryEntry entry{
            .video = videos(1)[0], .episode = 0, .positionMs = w.positionMs, .durationMs = w.durationMs};
        EXPECT_EQ(LibraryPaneState::historySubtitle(entry), QString::fromUtf8(w.subtitle)) << w.positionMs;
        EXPECT_DOUBLE_EQ(LibraryPaneState::historyProgress(entry), w.progress) << w.positionMs;
        // The player's own rule must agree with the library's, or an entry could read as finished
        // here and still be resumed there.
        EXPECT_EQ(PlaybackPreferences::isFinished(w.positionMs, w.durationMs), w.progress == 1)
            << w.positionMs;
    }

    VideoSummary video = videos(1)[0];
    video.type = QStringLiteral(" 剧情 ");
    // A duration of blanks counts as absent, so the separator is dropped together with it.
    video.duration = QStringLiteral("  ");
    EXPECT_EQ(LibraryPaneState::defaultSubtitle(video), QStringLiteral("剧情"));
    video.duration = QStringLiteral("45分钟");
    EXPECT_EQ(LibraryPaneState::defaultSubtitle(video), QStringLiteral("剧情 · 45分钟"));
}
