/*
 * Checks the rules that turn stored settings texts into choices: the effect list index and its
 * text back, the close choice, and whether a typed health period in minutes fits a timer. Each
 * rule matches the stored text exactly, so any near miss falls to a fixed result.
 */
#include "settings/settingsrules.h"

#include "text/gbk.h"

#include <gtest/gtest.h>

namespace tidelark {
namespace {

TEST(SettingsRules, StoredEffectSelectsItsItemAndBack) {
    EXPECT_EQ(effectIndexFor(gbk("渐隐渐现")), 0);
    EXPECT_EQ(effectIndexFor(gbk("上下伸缩")), 1);
    EXPECT_EQ(effectIndexFor(""), kEffectNone);
    // A text the list does not know leaves the list as it was made.
    EXPECT_EQ(effectIndexFor(gbk("渐隐")), std::nullopt);
    // A trailing space is enough to make the text unknown, because the match is exact and not
    // trimmed.
    EXPECT_EQ(effectIndexFor(gbk("上下伸缩 ")), std::nullopt);
    for (int index : {0, 1, kEffectNone}) {
        const auto text = effectTextFor(index);
        ASSERT_TRUE(text.has_value());
        EXPECT_EQ(effectIndexFor(*text), index);
    }
    // No item chosen: the file is left alone.
    EXPECT_EQ(effectTextFor(-1), std::nullopt);
}

TEST(SettingsRules, OnlyTwoChoosesExitOnClose) {
    EXPECT_EQ(closeChoiceFor("2"), 2);
    // Unlike the effect lookup, every stored text other than exactly "2", including empty or
    // padded ones, falls back to choice 1.
    for (const char* stored : {"1", "", "3", "22", " 2"}) {
        EXPECT_EQ(closeChoiceFor(stored), 1) << '"' << stored << '"';
    }
}

struct MinutesCase {
    const char* typed;
    bool fits;
};

class HealthMinutes : public ::testing::TestWithParam<MinutesCase> {};

TEST_P(HealthMinutes, LongestPeriodATimerKeeps) {
    EXPECT_EQ(healthMinutesFit(GetParam().typed), GetParam().fits) << '"' << GetParam().typed << '"';
}

// 35791 minutes is 2,147,460,000 ms, under the 32-bit limit of 2,147,483,647, while 35792 minutes
// is 2,147,520,000 ms and over it. Leading zeros do not count, and an empty entry fits.
INSTANTIATE_TEST_SUITE_P(Table, HealthMinutes,
                         ::testing::Values(MinutesCase{"120", true}, MinutesCase{"35791", true},
                                           MinutesCase{"35792", false}, MinutesCase{"99999", false},
                                           MinutesCase{"100000", false}, MinutesCase{"0035791", true},
                                           MinutesCase{"0035792", false}, MinutesCase{"000", true},
                                           MinutesCase{"", true}, MinutesCase{"99999999999999999999", false}));

} // namespace
} // namespace tidelark
