/*
 * Tests for the calendar's special days: the weekday of a date, the text form of a date, the rule
 * that replaces today's weekday, the note the greeting adds, building rule lists one or many at a
 * time, their stored text and their place in the schedule file beside the week and the bell
 * offset. A rule's value is the weekday whose classes run that date, or SpecialDay::kHoliday,
 * which the stored form writes as 0. Rules are kept one per date in date order. Several tests
 * check that a bulk operation gives what its one-by-one form gives.
 */
#include "calendar/specialdays.h"

#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "support/tempdir.h"
#include "text/gbk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tidelark::testing {
namespace {

// The weekday is passed in, not worked out from the date, so a case can state it outright; minute
// and second are 0 and the hour defaults to 9.
LocalDateTime at(int year, int month, int day, int weekday, int hour = 9) {
    return {year, month, day, hour, 0, 0, weekday};
}

// Weekdays run 1 for Monday to 7 for Sunday: 2026-12-14 gives 1 and 2026-10-11 gives 7. The leap
// day of 2000 and dates on either side of 1970-01-01 are covered as well.
TEST(CalendarDate, WeekdayOfADate) {
    EXPECT_EQ((CalendarDate{2026, 12, 14}.weekday()), 1);
    EXPECT_EQ((CalendarDate{2026, 10, 11}.weekday()), 7);
    EXPECT_EQ((CalendarDate{2000, 2, 29}.weekday()), 2);
    EXPECT_EQ((CalendarDate{1970, 1, 1}.weekday()), 4);
    EXPECT_EQ((CalendarDate{1969, 12, 28}.weekday()), 7);
}

// Parsing wants four digits, a hyphen, two digits, a hyphen, two digits, and a date that exists.
// 2026-02-29 is refused because 2026 is no leap year, and a one-digit month or day, a third day
// digit, slashes or an empty text are refused too. text() writes the date back zero-padded.
TEST(CalendarDate, TextRoundTripAndRefusals) {
    const auto date = CalendarDate::parse("2024-02-29");
    ASSERT_TRUE(date);
    EXPECT_EQ(*date, (CalendarDate{2024, 2, 29}));
    EXPECT_EQ(date->text(), "2024-02-29");
    for (const char* bad : {"2026-02-29", "2026-13-01", "2026-00-10", "2026-1-05", "2026-01-5", "abcd-ef-gh",
                            "2026/01/05", "", "2026-01-050"}) {
        EXPECT_FALSE(CalendarDate::parse(bad)) << bad;
    }
}

// One row of the table: a description, the moment being asked about, the rules in force and the
// weekday whose classes are expected.
struct DayCase {
    const char* what;
    LocalDateTime now;
    SpecialDays days;
    int expected;
};

class WeekdayDecision : public ::testing::TestWithParam<DayCase> {};

// A rule counts only when its full date, year included, is the date of now; otherwise the weekday
// carried in now is returned.
TEST_P(WeekdayDecision, RuleForTodayReplacesTheCalendarWeekday) {
    const DayCase& c = GetParam();
    EXPECT_EQ(classesWeekdayFor(c.now, c.days), c.expected) << c.what;
}

// Worked case: on Sunday 2026-12-20, the rule {2026-12-20, 5} gives 5, so Friday's classes run.
// The next day, 12-21, gives its own 1 again, and 2027-12-20 gives 1 because the year differs.
INSTANTIATE_TEST_SUITE_P(
    Days, WeekdayDecision,
    ::testing::Values(DayCase{"an ordinary Monday", at(2026, 12, 14, 1), {}, 1},
                      DayCase{"a make-up Sunday follows Friday", at(2026, 12, 20, 7), {{{2026, 12, 20}, 5}}, 5},
                      DayCase{"a holiday has no weekday's classes",
                              at(2026, 12, 14, 1),
                              {{{2026, 12, 14}, SpecialDay::kHoliday}},
                              SpecialDay::kHoliday},
                      DayCase{"a rule for yesterday is ignored", at(2026, 12, 21, 1), {{{2026, 12, 20}, 5}}, 1},
                      DayCase{"a rule for tomorrow is not today's", at(2026, 12, 19, 6), {{{2026, 12, 20}, 5}}, 6},
                      DayCase{
                          "the same day of another year is not today", at(2027, 12, 20, 1), {{{2026, 12, 20}, 5}}, 1},
                      DayCase{"among several rules, today's counts",
                              at(2026, 10, 11, 7),
                              {{{2026, 10, 1}, 0}, {{2026, 10, 11}, 4}, {{2026, 10, 12}, 0}},
                              4}));

// When the two values are equal there is nothing to add. Otherwise the note names the weekday the
// classes follow, or the holiday.
TEST(SpecialDayNote, WhatTheGreetingAdds) {
    EXPECT_EQ(specialDayNote(3, 3), "");
    EXPECT_EQ(specialDayNote(5, 7), gbk("（按星期5上课）"));
    EXPECT_EQ(specialDayNote(SpecialDay::kHoliday, 1), gbk("（放假）"));
}

// withRule returns a new list sorted by date with at most one rule per date, so setting a date a
// second time replaces its rule. A value equal to the date's own weekday (7 for this Sunday) or
// nullopt removes the date's rule. A value outside 0 to 7 leaves the list unchanged.
TEST(SpecialDays, SettingReplacingAndRemovingRules) {
    const CalendarDate sunday{2026, 12, 20};
    const CalendarDate newYear{2027, 1, 1};
    SpecialDays days = withRule({}, newYear, SpecialDay::kHoliday);
    days = withRule(days, sunday, 5);
    // Kept in date order, one rule per date.
    ASSERT_EQ(days, (SpecialDays{{sunday, 5}, {newYear, SpecialDay::kHoliday}}));
    days = withRule(days, sunday, 3);
    EXPECT_EQ(days, (SpecialDays{{sunday, 3}, {newYear, SpecialDay::kHoliday}}));
    // Following the date's own weekday is no special day.
    EXPECT_EQ(withRule(days, sunday, 7), (SpecialDays{{newYear, SpecialDay::kHoliday}}));
    EXPECT_EQ(withRule(days, newYear, std::nullopt), (SpecialDays{{sunday, 3}}));
    // Nothing but 0-7 is a rule.
    EXPECT_EQ(withRule({}, sunday, 8), SpecialDays{});
    EXPECT_EQ(withRule({}, sunday, -1), SpecialDays{});
    // comingDays keeps the rules on or after the given date. From 12-21 only the New Year rule is
    // left; from the Sunday itself the whole list is kept.
    EXPECT_EQ(comingDays(days, {2026, 12, 21}), (SpecialDays{{newYear, SpecialDay::kHoliday}}));
    EXPECT_EQ(comingDays(days, sunday), days);
}

// Many rules set at once give what setting them one after another gives.
TEST(SpecialDays, SeveralRulesAtOnceAsOneAfterAnother) {
    const CalendarDate sunday{2026, 12, 20}; // a Sunday
    const CalendarDate monday{2026, 12, 21}; // a Monday
    const CalendarDate newYear{2027, 1, 1};  // a Friday
    // A starting list that already holds two rules, so the cases also check replacing and removing
    // rules, not only adding them.
    const SpecialDays some{{sunday, 5}, {newYear, SpecialDay::kHoliday}};
    struct Case {
        const char* what;
        SpecialDays start;
        std::vector<DayRule> rules;
    };
    for (const Case& c : {
             Case{"nothing", {}, {}},
             Case{"into nothing, out of order", {}, {{newYear, 0}, {sunday, 5}, {monday, 0}}},
             Case{"the later rule for a date wins", {}, {{sunday, 5}, {monday, 0}, {sunday, 3}}},
             Case{"a date's own weekday takes its rule away", some, {{sunday, 7}}},
             Case{"a rule set then taken away", {}, {{monday, 0}, {monday, 1}}},
             Case{"taken away then set", some, {{newYear, std::nullopt}, {newYear, 3}}},
             Case{"nothing but 0-7 is a rule", some, {{monday, 8}, {monday, -1}, {sunday, 9}}},
             Case{"over rules already there", some, {{monday, 0}, {sunday, std::nullopt}}},
         }) {
        // The reference result applies withRule once per rule, in order, so when a date appears
        // twice the later rule wins.
        SpecialDays oneByOne = c.start;
        for (const DayRule& r : c.rules) {
            oneByOne = withRule(std::move(oneByOne), r.date, r.classesOf);
        }
        // withRules must give exactly the list built step by step, whatever the order, the
        // duplicates or the out-of-range values.
        EXPECT_EQ(withRules(c.start, c.rules), oneByOne) << c.what;
    }
}

// A school year of every date there is, stored or sent out of order, reads back in order.
TEST(SpecialDays, ThousandsOfDatesInOneGo) {
    // 55 years × 12 months × 28 days = 18480 dates. Stopping at day 28 keeps every date valid in
    // every month, and the loop order leaves the vector already in date order.
    std::vector<CalendarDate> dates;
    for (int year = 2000; year < 2055; ++year) {
        for (int month = 1; month <= 12; ++month) {
            for (int day = 1; day <= 28; ++day) {
                dates.push_back({year, month, day});
            }
        }
    }
    // The list decode should give back: every date, each with the holiday rule, in date order.
    SpecialDays expected;
    for (const CalendarDate& d : dates) {
        expected.push_back({d, SpecialDay::kHoliday});
    }
    // Every date once, in a scrambled order (7919 is prime to the count).
    std::string stored;
    // Because 7919 shares no factor with 18480, i * 7919 % 18480 reaches each index exactly once;
    // i = 1 picks index 7919. The stored text is therefore a shuffle that decode has to put back
    // in order.
    for (std::size_t i = 0; i < dates.size(); ++i) {
        const CalendarDate& d = dates[i * 7919 % dates.size()];
        // Entries take the form "YYYY-MM-DD=0" and are joined by semicolons, with no leading
        // separator.
        stored += (stored.empty() ? "" : ";") + d.text() + "=0";
    }
    EXPECT_EQ(decodeSpecialDays(stored), expected);

    // One more rule among them lands in its place; one taken away leaves no gap.
    const CalendarDate extra{2030, 6, 29}; // a Saturday, not among the dates above
    // The new rule has to be placed at its date among 18480 others, not appended, and the list
    // grows by exactly one.
    SpecialDays more = withRule(expected, extra, 5);
    ASSERT_EQ(more.size(), expected.size() + 1);
    EXPECT_TRUE(std::is_sorted(more.begin(), more.end(),
                               [](const SpecialDay& a, const SpecialDay& b) { return a.date < b.date; }));
    // Removing the same date again gives back the original list element for element.
    EXPECT_EQ(withRule(std::move(more), extra, std::nullopt), expected);
}

// The list text gives month and day without the year, the weekday of the date itself, two spaces,
// then what the rule does. 2026-10-11 is a Sunday, so it shows weekday 7.
TEST(SpecialDays, ListText) {
    EXPECT_EQ(specialDayListText({{2026, 10, 11}, 5}), gbk("10月11日 星期7  按星期5上课"));
    EXPECT_EQ(specialDayListText({{2026, 10, 1}, SpecialDay::kHoliday}), gbk("10月1日 星期4  放假"));
}

// Encoding writes "date=value" in list order, joined by ';'. Decoding skips an entry with no '=',
// an impossible date (02-30), a value out of range (9), an empty value and empty pieces, then
// sorts what is left, so 10-01 comes first even though it is written last.
TEST(SpecialDays, StoredFormSkipsWhatItCannotRead) {
    const SpecialDays days{{{2026, 10, 1}, 0}, {{2026, 10, 11}, 5}};
    EXPECT_EQ(encodeSpecialDays(days), "2026-10-01=0;2026-10-11=5");
    EXPECT_EQ(decodeSpecialDays(encodeSpecialDays(days)), days);
    EXPECT_EQ(decodeSpecialDays("2026-10-11=5;junk;2026-02-30=1;2026-10-12=9;2026-10-13=;;2026-10-01=0"), days);
    EXPECT_EQ(decodeSpecialDays(""), SpecialDays{});
}

// The special days and the bell offset are kept in the schedule file apart from the week's
// records. A new file reads as no rules and offset 0, and writing them leaves the Monday line
// unchanged.
TEST(SpecialDays, KeptInTheScheduleFileBesideTheWeek) {
    TempDir dir;
    const auto file = dir / "Tidelark.edb";
    // Arguments in the order weekday, part of the day, lesson text, class name, hour, minute,
    // slot: a Monday class at 8:05 in slot 1.
    const std::string monday = ScheduleEntryLine::build(1, gbk("早上"), gbk("第1节"), gbk("16班"), 8, 5, 1);
    {
        // This table is closed when the block ends, so the second open below reads what was
        // written to disk rather than what is held in memory.
        ScheduleDatabase table;
        ASSERT_EQ(table.open(file), ScheduleDatabase::OpenResult::Created);
        EXPECT_EQ(loadSpecialDays(table), SpecialDays{});
        EXPECT_EQ(loadBellOffset(table), 0);
        table.goToRecord(1);
        ASSERT_TRUE(table.writeText(1, monday));
        ASSERT_TRUE(saveSpecialDays(table, {{{2026, 12, 20}, 5}, {{2027, 1, 1}, 0}}));
        // A negative offset is accepted, so the bell can be moved earlier.
        ASSERT_TRUE(saveBellOffset(table, -75));
        ASSERT_TRUE(saveBellOffset(table, 90)); // the later value replaces the earlier
    }
    ScheduleDatabase table;
    ASSERT_EQ(table.open(file), ScheduleDatabase::OpenResult::Opened);
    EXPECT_EQ(loadSpecialDays(table), (SpecialDays{{{2026, 12, 20}, 5}, {{2027, 1, 1}, 0}}));
    EXPECT_EQ(loadBellOffset(table), 90);
    table.goToRecord(1);
    // Read back by the Monday field's name, the line is the one written to field 1 of record 1.
    EXPECT_EQ(table.readText(gbk("星期1")), monday);

    // Rules for past dates are dropped; the coming ones stay.
    dropPastSpecialDays(table, {2026, 12, 21});
    // With 2026-12-21 as today, the 12-20 rule is gone from the file and only the 2027 rule is
    // left.
    EXPECT_EQ(loadSpecialDays(table), (SpecialDays{{{2027, 1, 1}, 0}}));
    // A stored offset out of range reads as the largest allowed.
    ASSERT_TRUE(table.writeExtra("bell_offset", "100000"));
    // 100000 is above the allowed largest value, so it reads as 3600.
    EXPECT_EQ(loadBellOffset(table), 3600);
}

// writeFields takes (record, field, text) triples and applies them all in one transaction.
TEST(ScheduleDatabase, SeveralFieldsAreStoredAllOrNothing) {
    TempDir dir;
    ScheduleDatabase table;
    ASSERT_EQ(table.open(dir / "Tidelark.edb"), ScheduleDatabase::OpenResult::Created);
    // a is Wednesday (weekday 2) in slot 3, so it goes to record 3, field 2; b is Saturday (6) in
    // slot 4, so record 4, field 6.
    const std::string a = ScheduleEntryLine::build(2, gbk("早上"), gbk("第1节"), gbk("1班"), 8, 0, 3);
    const std::string b = ScheduleEntryLine::build(6, gbk("下午"), gbk("第2节"), gbk("2班"), 14, 0, 4);

    // A write that cannot be made (there is no field 10) takes the others back with it.
    EXPECT_FALSE(table.writeFields({{3, 2, a}, {4, 6, b}, {5, 10, "x"}}));
    table.goToRecord(3);
    EXPECT_EQ(table.readText(gbk("星期2")), "");
    table.goToRecord(4);
    EXPECT_EQ(table.readText(gbk("星期6")), "");

    ASSERT_TRUE(table.writeFields({{3, 2, a}, {4, 6, b}}));
    // After a write that succeeds, the current record is that of the last triple written.
    EXPECT_EQ(table.currentRecord(), 4);
    table.goToRecord(3);
    EXPECT_EQ(table.readText(gbk("星期2")), a);
    table.goToRecord(4);
    EXPECT_EQ(table.readText(gbk("星期6")), b);
}

} // namespace
} // namespace tidelark::testing
