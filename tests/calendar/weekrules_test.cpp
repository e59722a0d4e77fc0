/*
 * Tests for odd and even week rules: the term week number of a date, whether a rule lets a class
 * run in a given week, the rules' stored text keyed by weekday and slot, and their storage in the
 * schedule file in the same transaction as the class lines. The term's first week is kept in the
 * same file, and weekOfDay combines it with the stored rules to say whether a given line runs on a
 * date. With no term start set, or on a date before the term, every class runs.
 */
#include "calendar/weekrules.h"

#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "support/tempdir.h"
#include "text/gbk.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tidelark::testing {
namespace {

// week is nullopt for a date before the term's first week.
struct WeekCase {
    const char* what;
    CalendarDate termStart;
    CalendarDate date;
    std::optional<int> week;
};

// gtest calls this to name a failing row, so the row's description is shown rather than its raw
// bytes.
void PrintTo(const WeekCase& c, std::ostream* os) {
    *os << c.what;
}

class TermWeek : public ::testing::TestWithParam<WeekCase> {};

// Weeks run Monday to Sunday, counted from the Monday of the week that holds the term start. From
// 2026-09-07, 2026-12-28 is 112 days later, which is 16 whole weeks, so it falls in week 17.
TEST_P(TermWeek, CountsFromTheMondayOfTheTermsFirstWeek) {
    const WeekCase& c = GetParam();
    EXPECT_EQ(termWeekNumber(c.termStart, c.date), c.week);
}

// 2026-09-07 is a Monday, 2026-09-06 a Sunday.
INSTANTIATE_TEST_SUITE_P(
    Table, TermWeek,
    ::testing::Values(
        WeekCase{"the first Monday itself", {2026, 9, 7}, {2026, 9, 7}, 1},
        WeekCase{"the first Sunday", {2026, 9, 7}, {2026, 9, 13}, 1},
        WeekCase{"the second Monday", {2026, 9, 7}, {2026, 9, 14}, 2},
        WeekCase{"week 17, across the months", {2026, 9, 7}, {2026, 12, 28}, 17},
        WeekCase{"week 17's Sunday", {2026, 9, 7}, {2027, 1, 3}, 17},
        WeekCase{"across the year into week 18", {2026, 9, 7}, {2027, 1, 4}, 18},
        WeekCase{"a start on a Sunday: its own Monday-to-Sunday week is week 1", {2026, 9, 6}, {2026, 8, 31}, 1},
        WeekCase{"a start on a Sunday: the next Monday is week 2", {2026, 9, 6}, {2026, 9, 7}, 2},
        WeekCase{"a start on a Wednesday counts from its Monday", {2026, 9, 9}, {2026, 9, 7}, 1},
        WeekCase{"the day before the term's first week", {2026, 9, 7}, {2026, 9, 6}, std::nullopt},
        WeekCase{"long before the term", {2026, 9, 7}, {2026, 7, 1}, std::nullopt},
        WeekCase{"a make-up Sunday keeps its own date's week (even)", {2026, 9, 7}, {2026, 9, 20}, 2}));

// Every runs in all weeks, Odd only in odd weeks and Even only in even weeks; with no week number
// every rule runs.
TEST(WeekRule, WhichClassesRunInAWeek) {
    struct Case {
        WeekRule rule;
        std::optional<int> week;
        bool runs;
    };
    for (const Case c : {Case{WeekRule::Every, 1, true}, Case{WeekRule::Every, 2, true}, Case{WeekRule::Odd, 1, true},
                         Case{WeekRule::Odd, 2, false}, Case{WeekRule::Odd, 17, true}, Case{WeekRule::Even, 1, false},
                         Case{WeekRule::Even, 2, true}, Case{WeekRule::Even, 17, false},
                         // No week number (no term start, or before the term): every class runs.
                         Case{WeekRule::Odd, std::nullopt, true}, Case{WeekRule::Even, std::nullopt, true}}) {
        EXPECT_EQ(runsInWeek(c.rule, c.week), c.runs)
            << static_cast<int>(c.rule) << " in week " << (c.week ? *c.week : 0);
    }
}

// Keys are "weekday.slot". In the messy text, weekday 8, slot 16, the kind "all", a missing
// weekday or slot, a missing '=' and an empty piece are all skipped, and only 1.3 and 4.4 survive.
// Setting Every removes the key, since every week is the default.
TEST(WeekRule, StoredFormSkipsWhatItCannotRead) {
    const WeekRules rules = withWeekRule(withWeekRule({}, 1, 3, WeekRule::Odd), 7, 15, WeekRule::Even);
    EXPECT_EQ(encodeWeekRules(rules), "1.3=odd;7.15=even");
    EXPECT_EQ(decodeWeekRules(encodeWeekRules(rules)), rules);
    EXPECT_EQ(decodeWeekRules("1.3=odd;8.1=odd;1.16=even;2.2=all;x;3.=odd;.4=even;4.4=even;;5.5odd"),
              (WeekRules{{{1, 3}, WeekRule::Odd}, {{4, 4}, WeekRule::Even}}));
    // Every week is no rule at all.
    EXPECT_EQ(withWeekRule(rules, 1, 3, WeekRule::Every), (WeekRules{{{7, 15}, WeekRule::Even}}));
    EXPECT_EQ(weekRuleText(WeekRule::Every), gbk("每周"));
    EXPECT_EQ(weekRuleText(WeekRule::Odd), gbk("单周"));
    EXPECT_EQ(weekRuleText(WeekRule::Even), gbk("双周"));
}

// writeFields' second argument is a change to the rule extras, committed or rolled back together
// with the fields.
TEST(WeekRule, KeptBesideTheLineInOneTransaction) {
    TempDir dir;
    ScheduleDatabase table;
    ASSERT_EQ(table.open(dir / "Tidelark.edb"), ScheduleDatabase::OpenResult::Created);
    const std::string line = ScheduleEntryLine::build(1, gbk("早上"), gbk("第1节"), gbk("1班"), 8, 0, 3);
    // The rule's key (weekday 1, slot 3) matches the line built just below, so weekRuleOf can find
    // it.
    const WeekRules odd = withWeekRule({}, 1, 3, WeekRule::Odd);

    // A line that cannot be stored (there is no field 10) takes its week back with it.
    EXPECT_FALSE(table.writeFields({{3, 1, line}, {4, 10, "x"}}, weekRulesChange({}, odd)));
    EXPECT_EQ(loadWeekRules(table), WeekRules{});
    table.goToRecord(3);
    EXPECT_EQ(table.readText(gbk("星期1")), "");

    ASSERT_TRUE(table.writeFields({{3, 1, line}}, weekRulesChange({}, odd)));
    EXPECT_EQ(loadWeekRules(table), odd);
    // The rule is looked up by the line's own weekday and slot.
    EXPECT_EQ(weekRuleOf(loadWeekRules(table), line), WeekRule::Odd);

    // Nothing changed, nothing written: a week of every-week classes leaves the extras alone.
    EXPECT_TRUE(weekRulesChange(odd, odd).empty());

    // The term's first week is kept in the same file; unset it reads as nothing.
    EXPECT_EQ(loadTermStart(table), std::nullopt);
    ASSERT_TRUE(saveTermStart(table, CalendarDate{2026, 9, 7}));
    EXPECT_EQ(loadTermStart(table), (CalendarDate{2026, 9, 7}));
    // From a start of 2026-09-07, 09-14 falls in week 2, which is even, so the odd line does not
    // run; 09-21 falls in week 3 and it does.
    const WeekOfDay week2 = weekOfDay(table, {2026, 9, 14});
    EXPECT_EQ(week2.week, 2);
    EXPECT_FALSE(week2.runs(line));
    EXPECT_TRUE(weekOfDay(table, {2026, 9, 21}).runs(line));
    EXPECT_FALSE(week2.runs("")); // an empty slot is no class
    // Saving nullopt clears the stored start, and without one the same date runs every class.
    ASSERT_TRUE(saveTermStart(table, std::nullopt));
    EXPECT_EQ(loadTermStart(table), std::nullopt);
    EXPECT_TRUE(weekOfDay(table, {2026, 9, 14}).runs(line));

    // Clear-all takes the weeks along with the classes.
    ASSERT_TRUE(table.clearAll("", weekRulesChange(odd, {})));
    // The change passed to clearAll removed the odd rule in the same step that cleared the lines.
    EXPECT_EQ(loadWeekRules(table), WeekRules{});
}

} // namespace
} // namespace tidelark::testing
