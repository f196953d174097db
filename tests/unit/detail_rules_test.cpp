// The detail screen's rules that need no window or network: the related grid with its ad tile.

#include "screens/detail/detail_screen_state.h"

#include <gtest/gtest.h>

using quenna::DetailScreenState;
using quenna::RelatedTile;
using quenna::RelatedTitlesModel;
using quenna::VideoSummary;

namespace {

TEST(DetailRules, RelatedGrid) {
    const struct {
        double width;
        int columns;
    } columns[] = {{1500, 6}, {1499, 5}, {1180, 5}, {900, 4}, {620, 3}, {619, 2}};
    for (const auto& c : columns)
        EXPECT_EQ(DetailScreenState::relatedColumns(c.width), c.columns) << c.width;

    // The like ad sits at min(n, 4); the titles after it move on by one.
    const auto three = RelatedTitlesModel::tilesFor(3, true);
    ASSERT_EQ(three.size(), 4);
    EXPECT_TRUE(three[3].isAd);
    const auto ten = RelatedTitlesModel::tilesFor(10, true);
    ASSERT_EQ(ten.size(), 11);
    EXPECT_TRUE(ten[4].isAd);
    EXPECT_EQ(ten[5], (RelatedTile{false, 4}));
    EXPECT_EQ(RelatedTitlesModel::tilesFor(10, false).size(), 10);
    EXPECT_TRUE(RelatedTitlesModel::tilesFor(0, true).isEmpty());
}

// The view reads each tile's title as itself, with the card's badges.
TEST(DetailRules, RelatedTilesCarryTheirTitles) {
    RelatedTitlesModel model;
    QList<VideoSummary> titles;
    for (int i = 0; i < 5; ++i) {
        VideoSummary title;
        title.id = QString::number(i);
        title.source = "s";
        title.pid = i;
        title.name = "片" + QString::number(i);
        title.duration = " 45分钟 ";
        titles << title;
    }
    model.set(titles, true);
    ASSERT_EQ(model.rowCount(), 6);
    const auto role = [&](int row, RelatedTitlesModel::Roles r) { return model.data(model.index(row), r); };
    EXPECT_TRUE(role(4, RelatedTitlesModel::IsAdRole).toBool());
    EXPECT_EQ(role(4, RelatedTitlesModel::VideoRole).value<VideoSummary>(), VideoSummary{});
    EXPECT_EQ(role(5, RelatedTitlesModel::VideoRole).value<VideoSummary>(), titles[4]);
    EXPECT_EQ(role(3, RelatedTitlesModel::PidBadgeRole).toString(), "云播3");
    EXPECT_EQ(role(0, RelatedTitlesModel::PidBadgeRole).toString(), "");
    EXPECT_EQ(role(1, RelatedTitlesModel::DurationBadgeRole).toString(), "45分钟");

    model.set(titles, false);
    EXPECT_EQ(model.rowCount(), 5);
    EXPECT_FALSE(role(4, RelatedTitlesModel::IsAdRole).toBool());
}

} // namespace
