#include "tools/textstriprules.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace tidelark {

void PrintTo(const StripScroll& s, std::ostream* os) {
    *os << "left " << s.labelLeft << (s.direction == StripDirection::Left ? " moving left" : " moving right");
}

namespace {

constexpr auto L = StripDirection::Left;
constexpr auto R = StripDirection::Right;

TEST(StripLayout, ALongTextScrollsAShortOneStandsStillAcrossTheStrip) {
    struct Case {
        int length, screenWidth;
        QRect window;
        int labelWidth, period;
    };
    const std::vector<Case> cases{
        // 1366 wide: the strip is 1326, the text fits below 1316 pixels.
        {100, 1366, QRect(20, 0, 1326, 70), 1700, 10},
        {78, 1366, QRect(20, 0, 1326, 70), 1326, 10}, // 78 x 17 = 1326: wider than 1316
        {77, 1366, QRect(20, 0, 1326, 70), 1316, 0},  // 1309 fits and is widened to 1316
        {0, 1366, QRect(20, 0, 1326, 70), 1316, 0},   // an empty text: a full-width label, still
        {47, 800, QRect(20, 0, 760, 70), 799, 10},    // 799 >= 750
        {44, 800, QRect(20, 0, 760, 70), 750, 0},     // 748 < 750
    };
    for (const Case& c : cases) {
        const StripLayout layout = stripLayout(c.length, c.screenWidth);
        EXPECT_EQ(layout.window, c.window) << c.length << " bytes on " << c.screenWidth;
        EXPECT_EQ(layout.labelWidth, c.labelWidth) << c.length << " bytes on " << c.screenWidth;
        EXPECT_EQ(layout.timerPeriodMs, c.period) << c.length << " bytes on " << c.screenWidth;
    }
}

TEST(StripScroll, OneTickAtAtime) {
    // Strip 1000 wide, text 2000 wide: it turns once its left edge reaches 1000 - 2000 - 20 = -1020.
    struct Case {
        StripScroll before;
        int step;
        StripScroll after;
    };
    const std::vector<Case> cases{
        {{5, L}, 1, {4, L}},
        {{5, L}, 5, {0, L}},
        {{-1000, L}, 5, {-1005, L}},
        {{-1019, L}, 1, {-1019, R}}, // reaches -1020: turns, and the same tick brings it back
        {{-1018, L}, 5, {-1018, R}}, // passes -1020 on the way: turns all the same
        {{-1019, R}, 1, {-1018, R}},
        {{-1019, R}, 5, {-1014, R}},
        {{4, R}, 1, {5, L}}, // the start is back at 5: turns left again
        {{3, R}, 5, {8, L}}, // overshoots 5 by the step, then heads left
        {{-20, R}, 1, {-19, R}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scrollStripOnce(c.before, c.step, 1000, 2000), c.after)
            << "from " << c.before.labelLeft << " step " << c.step;
    }
}

TEST(StripScroll, ARunGoesToTheEndAndBackBetweenItsTwoTurns) {
    // 1000 - 1100 - 20 = -120: the text travels from 5 to -120 and back, round and round.
    StripScroll s;
    int leftmost = s.labelLeft;
    int rightmost = s.labelLeft;
    int turns = 0;
    for (int tick = 0; tick < 1000; ++tick) {
        const StripScroll next = scrollStripOnce(s, 1, 1000, 1100);
        turns += next.direction != s.direction ? 1 : 0;
        s = next;
        leftmost = std::min(leftmost, s.labelLeft);
        rightmost = std::max(rightmost, s.labelLeft);
    }
    EXPECT_EQ(leftmost, -119);
    EXPECT_EQ(rightmost, 5);
    EXPECT_EQ(turns, 8); // 1000 ticks at 124 pixels each way
}

TEST(StripSlider, ShownOverTheStripsUpperPart) {
    EXPECT_TRUE(stripSliderShown(0, 70));
    EXPECT_TRUE(stripSliderShown(59, 70));
    EXPECT_FALSE(stripSliderShown(60, 70));
    EXPECT_FALSE(stripSliderShown(500, 70));
    EXPECT_TRUE(stripSliderShown(100, 200)); // a strip pulled taller
    EXPECT_EQ(stripSliderPosition(1326, 70), QPoint(1076, 0));
    EXPECT_EQ(stripSliderPosition(400, 120), QPoint(150, 50));
}

TEST(StripSpeed, OnlyWhileScrolling) {
    EXPECT_EQ(stripSpeedOnRelease(true, 1), (StripSpeed{1, 20}));
    EXPECT_EQ(stripSpeedOnRelease(true, 3), (StripSpeed{3, 18}));
    EXPECT_EQ(stripSpeedOnRelease(true, 5), (StripSpeed{5, 16}));
    EXPECT_EQ(stripSpeedOnRelease(false, 5), std::nullopt);
}

TEST(StripJumps, TowardsTheStartStopsAtTenTowardsTheEndHasNoLimit) {
    const std::vector<std::pair<int, int>> towardsStart{{-5000, -3920}, {-1090, -10}, {-1070, 10}, {-200, 10}, {5, 10}};
    for (const auto& [from, to] : towardsStart) {
        EXPECT_EQ(stripJumpTowardsStart(from), to) << from;
    }
    EXPECT_EQ(stripJumpTowardsEnd(5), -1075);
    EXPECT_EQ(stripJumpTowardsEnd(-100000), -101080);
}

TEST(StripSnap, TopAndLeftWithinThreeRightWithinFive) {
    struct Case {
        QPoint from;
        int width;
        QPoint to;
    };
    // Screen 1366 wide.
    const std::vector<Case> cases{
        {{20, 3}, 1000, {20, 0}},    {{20, 4}, 1000, {20, 4}},    {{3, 300}, 400, {0, 300}},
        {{4, 300}, 400, {4, 300}},   {{2, 2}, 400, {0, 0}},       {{961, 50}, 400, {966, 50}}, // right edge 1361
        {{960, 50}, 400, {960, 50}}, {{966, 50}, 400, {966, 50}}, {{967, 50}, 400, {967, 50}}, // past the edge
        {{-2, -1}, 400, {-2, -1}},   // partly off the screen: left alone
        {{20, 700}, 400, {20, 700}}, // no snap at the bottom
        {{0, 0}, 1366, {0, 0}},      // a strip as wide as the screen
    };
    for (const Case& c : cases) {
        EXPECT_EQ(snappedStripPosition(c.from, c.width, 1366), c.to) << c.from.x() << ',' << c.from.y();
    }
}

TEST(StripResize, WiderThanTheTextStopsNarrowerScrollsAtTheSlidersSpeed) {
    EXPECT_EQ(stripAfterResize(2000, 1326, 1), (StripResize{20, std::nullopt}));
    EXPECT_EQ(stripAfterResize(2000, 1326, 4), (StripResize{17, std::nullopt}));
    EXPECT_EQ(stripAfterResize(1316, 1326, 4), (StripResize{0, 10})); // exactly fits
    EXPECT_EQ(stripAfterResize(1317, 1326, 4), (StripResize{17, std::nullopt}));
    EXPECT_EQ(stripAfterResize(500, 1326, 2), (StripResize{0, 10}));
}

} // namespace
} // namespace tidelark
