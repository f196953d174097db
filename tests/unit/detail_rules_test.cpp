// The detail screen's rules that need no window or network: layout classes and the related grid
// with its ad tile.

#include "screens/detail/detail_screen_state.h"

#include <gtest/gtest.h>

using quenna::DetailLayout;
using quenna::DetailScreenState;
using quenna::RelatedTile;

namespace {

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

} // namespace
