// The detail screen's rules that need no window or network: filter links, layout classes, the
// related grid with its ad tile, and the problem report's texts.

#include "screens/detail/detail_screen_state.h"

#include <gtest/gtest.h>

using quenna::DetailLayout;
using quenna::DetailScreenState;
using quenna::RelatedTile;

namespace {

TEST(DetailRules, FilterValuesSplitTrimAndDropRepeats) {
    const struct {
        const char* text;
        QStringList values;
    } cases[] = {
        {"动作,喜剧/动作 | 冒险", {"动作", "喜剧", "冒险"}},
        {"大陆，香港", {"大陆", "香港"}},
        {" ,, / | ", {}},
        {"", {}},
        {"剧情", {"剧情"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetailScreenState::_splitFilterValues(QString::fromUtf8(c.text)), c.values) << c.text;
}

TEST(DetailRules, FilterYears) {
    for (const char* yes : {"2024", " 1999 ", "1000", "2199"})
        EXPECT_TRUE(DetailScreenState::_validFilterYear(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"999", "2200", "24", "20a4", "2024年", "", "+202", "٢٠٢٤"})
        EXPECT_FALSE(DetailScreenState::_validFilterYear(QString::fromUtf8(no))) << no;
}

TEST(DetailRules, LayoutClasses) {
    // A landscape window whose shorter side is under 600 is a landscape phone.
    const DetailLayout phone = DetailScreenState::layoutFor(1000, 500);
    EXPECT_TRUE(phone.landscapePhone);
    EXPECT_FALSE(phone.titleBar);
    EXPECT_FALSE(phone.rail);
    EXPECT_FALSE(phone.bottomBar);
    EXPECT_DOUBLE_EQ(phone.playerWidth, 680);
    EXPECT_DOUBLE_EQ(phone.playerHeight, 500);

    const DetailLayout portrait850 = DetailScreenState::layoutFor(850, 1100);
    EXPECT_FALSE(portrait850.landscapePhone);
    EXPECT_TRUE(portrait850.titleBar);
    EXPECT_TRUE(portrait850.bottomBar);
    EXPECT_FALSE(portrait850.rail);
    EXPECT_TRUE(portrait850.block);
    EXPECT_DOUBLE_EQ(portrait850.sideWidth, 260);

    const DetailLayout portrait900 = DetailScreenState::layoutFor(900, 1200);
    EXPECT_TRUE(portrait900.rail);
    EXPECT_FALSE(portrait900.bottomBar);

    const DetailLayout square = DetailScreenState::layoutFor(700, 700);
    EXPECT_FALSE(square.block);
    EXPECT_DOUBLE_EQ(square.playerWidth, 700);
    EXPECT_DOUBLE_EQ(square.playerHeight, 336);
    EXPECT_DOUBLE_EQ(DetailScreenState::layoutFor(400, 900).playerHeight, 225);

    EXPECT_DOUBLE_EQ(DetailScreenState::layoutFor(1400, 900).sideWidth, 300);
    EXPECT_DOUBLE_EQ(DetailScreenState::layoutFor(2000, 1000).blockWidth, 1600);
}

TEST(DetailRules, RelatedGrid) {
    const struct {
        double width;
        int columns;
    } columns[] = {{1500, 6}, {1499, 5}, {1180, 5}, {900, 4}, {620, 3}, {619, 2}};
    for (const auto& c : columns)
        EXPECT_EQ(DetailScreenState::relatedColumns(c.width), c.columns) << c.width;
    const QSizeF landscape = DetailScreenState::relatedTileSize(930, false);
    EXPECT_DOUBLE_EQ(landscape.width(), 225);
    EXPECT_DOUBLE_EQ(landscape.height(), 186.5625); // 225 × 9 ÷ 16 = 126.5625, + 60
    const QSizeF portrait = DetailScreenState::relatedTileSize(1000, true);
    EXPECT_LE(portrait.width(), 190);
    EXPECT_DOUBLE_EQ(portrait.height(), 315);

    // The like ad sits at min(n, 4); the titles after it move on by one.
    const auto three = DetailScreenState::relatedTiles(3, true);
    ASSERT_EQ(three.size(), 4);
    EXPECT_TRUE(three[3].isAd);
    const auto ten = DetailScreenState::relatedTiles(10, true);
    ASSERT_EQ(ten.size(), 11);
    EXPECT_TRUE(ten[4].isAd);
    EXPECT_EQ(ten[5], (RelatedTile{false, 4}));
    EXPECT_EQ(DetailScreenState::relatedTiles(10, false).size(), 10);
}

TEST(DetailRules, ReportTexts) {
    const QString plain =
        DetailScreenState::reportContent("1.2.0", "7", "macos", "14.1", "lumen", 3, std::nullopt);
    EXPECT_EQ(plain, QStringLiteral("StreamingClient/1.2.0+7 | macos 14.1 | source=lumen | episode=3 | "));
    const QString failing = DetailScreenState::reportContent("1.2.0", "7", "linux", "Debian 12", "lumen", 1,
                                                             QStringLiteral("P220"));
    EXPECT_EQ(failing,
              QStringLiteral(
                  "StreamingClient/1.2.0+7 | linux Debian 12 | source=lumen | episode=1 | error=P220 | "));
    EXPECT_EQ(DetailScreenState::reportUrl("lumen", "10101", 2),
              QStringLiteral("client://lumen/10101?episode=2 | "));
    EXPECT_EQ(DetailScreenState::reportUrl("", "9", 1), QStringLiteral("client:///9?episode=1 | "));
}

} // namespace

namespace {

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

    pager.setEpisodes(numberedEpisodes(20000), 0);
    EXPECT_EQ(pager.episodeCount(), 20000);
    ASSERT_EQ(pager.rangeLabels().size(), 200);
    EXPECT_EQ(pager.rangeLabels().first(), QStringLiteral("1-100"));
    EXPECT_EQ(pager.rangeLabels().last(), QStringLiteral("19901-20000"));
    EXPECT_EQ(pager.names(), numberedEpisodes(100));
    EXPECT_EQ(pager.selected(), 0);

    pager.setRange(199);
    EXPECT_EQ(pager.firstIndex(), 19900);
    EXPECT_EQ(pager.names().size(), 100);
    EXPECT_EQ(pager.names().last(), QStringLiteral("第20000集"));
    EXPECT_EQ(pager.selected(), -1); // the playing episode is on the first page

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

    pager.setRange(500);
    EXPECT_EQ(pager.range(), 199);
    pager.setRange(-3);
    EXPECT_EQ(pager.range(), 0);
}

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
        pager.setEpisodes(numberedEpisodes(5000), 4321); // a previous title's list
        pager.setEpisodes(numberedEpisodes(c.count), c.playing);
        EXPECT_EQ(pager.rangeLabels().size(), c.labels) << c.count;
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
