// The arithmetic of the player controls: time texts, rate faces, seek and drag targets.

#include "views/player/orvane_lite_player_controls_state.h"
#include "views/player/playback_time_text.h"

#include <gtest/gtest.h>

using quenna::OrvaneLitePlayerControlsState;
using quenna::playbackTimeText;

namespace {

// Times in these tests are in milliseconds. The 64-bit type keeps products such as ten hours in
// the same type as the tested functions take.
constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;

TEST(PlayerControlsRules, TimeText) {
    const struct {
        qint64 ms;
        const char* text;
    } cases[] = {
        {59 * kMinute + 59 * kSecond, "59:59"},
        {60 * kMinute + 5 * kSecond, "1:00:05"},
        {7 * kMinute + 3 * kSecond, "7:03"},
        {0, "0:00"},
        {999, "0:00"}, // truncated to whole seconds
        {10 * 60 * kMinute + 1 * kMinute, "10:01:00"},
        {-5 * kSecond, "0:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(playbackTimeText(c.ms), QString::fromUtf8(c.text)) << c.ms;
}

// A rate has at least one decimal and a second only when needed: 2 becomes 2.0x, 0.75 stays 0.75x.
TEST(PlayerControlsRules, RateFace) {
    const struct {
        double rate;
        const char* face;
    } cases[] = {{1.0, "1.0x"},   {0.75, "0.75x"}, {0.5, "0.5x"},
                 {1.25, "1.25x"}, {2.0, "2.0x"},   {1.5, "1.5x"}};
    for (const auto& c : cases)
        EXPECT_EQ(OrvaneLitePlayerControlsState::rateLabel(c.rate), QString::fromUtf8(c.face)) << c.rate;

    OrvaneLitePlayerControlsState state;
    QStringList labels;
    for (const QVariant& choice : state.rateChoices())
        labels << choice.toMap().value(QStringLiteral("label")).toString();
    EXPECT_EQ(labels, (QStringList{"0.5x", "0.75x", "1.0x", "1.25x", "1.5x", "2.0x"}));
    // A new state starts at normal speed.
    EXPECT_EQ(state.rateFace(), QStringLiteral("1.0x"));
}

// The sum of position and delta is limited to the range from 0 to the duration. Five seconds
// before the end, a jump of +10 s would land 5 s past it and gives the duration instead.
TEST(PlayerControlsRules, RelativeSeekStaysInsideTheVideo) {
    const qint64 duration = 42 * kMinute;
    const struct {
        qint64 position;
        qint64 delta;
        qint64 target;
    } cases[] = {
        {4 * kSecond, -10 * kSecond, 0},
        {duration - 5 * kSecond, 10 * kSecond, duration},
        {kMinute, 10 * kSecond, kMinute + 10 * kSecond},
        {kMinute, -10 * kSecond, 50 * kSecond},
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrvaneLitePlayerControlsState::seekTarget(c.position, c.delta, duration), c.target)
            << c.position << " " << c.delta;
}

// The target is start + (x - startX) / width × 0.2 × duration. For the fourth row that is 20 min +
// 250/1000 × 0.2 × 50 min = 22 min 30 s. In the second row, 45 + 10 minutes exceeds the 50
// available.
TEST(PlayerControlsRules, DragMovesOneFifthOfTheDurationPerWidth) {
    const qint64 duration = 50 * kMinute;
    const struct {
        qint64 start;
        double startX;
        double x;
        double width;
        qint64 target;
    } cases[] = {
        {0, 0, 1000, 1000, 10 * kMinute},        // left edge to right edge
        {45 * kMinute, 0, 1000, 1000, duration}, // clamped at the end
        {5 * kMinute, 600, 100, 1000, 0},        // clamped at the start
        {20 * kMinute, 500, 750, 1000, 22 * kMinute + 30 * kSecond},
        {0, 0, 1, 3, 200 * kSecond}, // 3000000 × 1/3 × 0.2 = 200000
    };
    for (const auto& c : cases)
        EXPECT_EQ(OrvaneLitePlayerControlsState::dragTarget(c.start, c.startX, c.x, c.width, duration),
                  c.target)
            << c.start << " " << c.x;
}

// The values tell this rule from similar ones: rounding halves to even would turn 2.5 into 2, and
// adding a half and rounding down would turn -1.5 into -1.
TEST(PlayerControlsRules, HalvesRoundAwayFromZero) {
    EXPECT_EQ(OrvaneLitePlayerControlsState::roundMs(1.5), 2);
    EXPECT_EQ(OrvaneLitePlayerControlsState::roundMs(-1.5), -2);
    EXPECT_EQ(OrvaneLitePlayerControlsState::roundMs(2.5), 3);
    EXPECT_EQ(OrvaneLitePlayerControlsState::roundMs(2.4), 2);
}

TEST(PlayerControlsRules, CompactBelow640) {
    OrvaneLitePlayerControlsState state;
    // The width has to stay fractional: rounded to a whole number, 639.5 would become 640 and no
    // longer count as compact.
    state.setOverlayWidth(639.5);
    EXPECT_TRUE(state.compact());
    state.setOverlayWidth(640);
    EXPECT_FALSE(state.compact());
}

} // namespace
