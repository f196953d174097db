// The episode pager: long lists in pages of a hundred around the playing episode.

#include "screens/detail/episode_pager.h"

#include <gtest/gtest.h>

namespace {

// Names count from 1 while the pager's indexes count from 0, so index 19999 carries the name
// 第20000集.
QStringList numberedEpisodes(int count) {
    QStringList names;
    for (int n = 1; n <= count; ++n)
        names << QStringLiteral("第%1集").arg(n);
    return names;
}

TEST(EpisodePages, ALongListIsShownAHundredAtATimeAroundThePlayingEpisode) {
    quenna::EpisodePager pager;
    int namesChanges = 0;
    QObject::connect(&pager, &quenna::EpisodePager::namesChanged, [&] { ++namesChanges; });

    // 20000 ÷ 100 gives 200 ranges, numbered 0 to 199, and their labels count episodes from 1.
    pager.setEpisodes(numberedEpisodes(20000), 0);
    EXPECT_EQ(pager.episodeCount(), 20000);
    ASSERT_EQ(pager.rangeLabels().size(), 200);
    EXPECT_EQ(pager.rangeLabels().first(), QStringLiteral("1-100"));
    EXPECT_EQ(pager.rangeLabels().last(), QStringLiteral("19901-20000"));
    EXPECT_EQ(pager.names(), numberedEpisodes(100));
    EXPECT_EQ(pager.selected(), 0);

    // Turning the page leaves the playing episode at index 0. The first index shown becomes 199 ×
    // 100 = 19900, and the selection, a position within the page, has nothing to mark and turns to
    // -1.
    pager.setRange(199);
    EXPECT_EQ(pager.firstIndex(), 19900);
    EXPECT_EQ(pager.names().size(), 100);
    EXPECT_EQ(pager.names().last(), QStringLiteral("第20000集"));
    EXPECT_EQ(pager.selected(), -1); // the playing episode is on the first page

    // The page already starts at 19900, so the selection is 19999 − 19900 = 99.
    pager.setPlaying(19999);
    EXPECT_EQ(pager.selected(), 99);
    EXPECT_EQ(pager.playingLine(), QStringLiteral("正在播放：第20000集"));
    const int changesBefore = namesChanges;
    pager.setPlaying(19950); // same page: the chips stay
    EXPECT_EQ(namesChanges, changesBefore);
    EXPECT_EQ(pager.selected(), 50);

    pager.setPlaying(150); // the next episode of another page turns to it
    EXPECT_EQ(pager.range(), 1);
    EXPECT_EQ(pager.selected(), 50);

    // A range outside 0 to 199 is clamped to the nearer end.
    pager.setRange(500);
    EXPECT_EQ(pager.range(), 199);
    pager.setRange(-3);
    EXPECT_EQ(pager.range(), 0);
}

// A list of up to a hundred has no labels; with 101 episodes the second page holds a single one.
TEST(EpisodePages, ShortListsNeedNoPagesAndAFreshListStartsAtItsPlayingEpisode) {
    const struct {
        int count;
        int playing;
        int labels;
        QString lastLabel;
        int range;
        int selected;
        int shown;
    } cases[] = {
        {0, 0, 0, {}, 0, -1, 0},
        {3, 7, 0, {}, 0, 2, 3}, // beyond the list: its last episode
        {100, 99, 0, {}, 0, 99, 100},
        {101, 100, 2, QStringLiteral("101-101"), 1, 0, 1},
        {250, 120, 3, QStringLiteral("201-250"), 1, 20, 100},
    };
    for (const auto& c : cases) {
        quenna::EpisodePager pager;
        // This leaves range 43 and episode 4321 behind, so a value kept from the old list would
        // show up in the checks below.
        pager.setEpisodes(numberedEpisodes(5000), 4321); // a previous title's list
        pager.setEpisodes(numberedEpisodes(c.count), c.playing);
        EXPECT_EQ(pager.rangeLabels().size(), c.labels) << c.count;
        // last() must not be called on an empty list, and the short lists have no labels.
        if (c.labels > 0) {
            EXPECT_EQ(pager.rangeLabels().last(), c.lastLabel) << c.count;
        }
        EXPECT_EQ(pager.range(), c.range) << c.count;
        EXPECT_EQ(pager.selected(), c.selected) << c.count;
        EXPECT_EQ(pager.names().size(), c.shown) << c.count;
        EXPECT_EQ(pager.playingLine().isEmpty(), c.count == 0) << c.count;
    }
}

} // namespace
