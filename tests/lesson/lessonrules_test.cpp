#include "lesson/lessonrules.h"

#include "store/entryline.h"
#include "text/gbk.h"

#include <gtest/gtest.h>

#include <climits>

#include <ostream>
#include <string>
#include <vector>

namespace tidelark {
namespace {

std::string line(int weekday, const char* name, int hour, int minute, int slot) {
    return ScheduleEntryLine::build(weekday, gbk("早上"), gbk("第1节"), gbk(name), hour, minute, slot);
}

struct ProposalCase {
    int startHour, startMinute, hour, minute;
    int expected;
};

void PrintTo(const ProposalCase& c, std::ostream* os) {
    *os << "class at " << c.startHour << ':' << c.startMinute << ", now " << c.hour << ':' << c.minute;
}

class ProposedLessonTime : public ::testing::TestWithParam<ProposalCase> {};

TEST_P(ProposedLessonTime, MinutesUntilFortyAfterTheStart) {
    const ProposalCase& c = GetParam();
    EXPECT_EQ(proposedLessonMinutes(c.startHour, c.startMinute, c.hour, c.minute), c.expected);
    // Read from the class line the same way: hour and minute columns, one-digit or two.
    EXPECT_EQ(proposedLessonMinutes(line(1, "16班", c.startHour, c.startMinute, 1), c.hour, c.minute), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ProposedLessonTime,
                         ::testing::Values(ProposalCase{9, 5, 8, 50, 55},     // opened before the class
                                           ProposalCase{8, 50, 9, 5, 25},     // opened during it
                                           ProposalCase{8, 10, 9, 20, -30},   // long past its end
                                           ProposalCase{14, 30, 15, 10, 0})); // at the very end

// The school's own lesson length moves the end the dialog counts to.
TEST(ProposedLessonTime, SchoolsLessonLength) {
    struct Case {
        int length, startHour, startMinute, hour, minute, expected;
    };
    for (const Case c : {Case{45, 8, 50, 9, 5, 30}, Case{30, 8, 50, 9, 5, 15}, Case{60, 8, 50, 9, 5, 45},
                         Case{30, 8, 10, 9, 20, -40}, Case{45, 9, 5, 8, 50, 60}}) {
        EXPECT_EQ(proposedLessonMinutes(c.startHour, c.startMinute, c.hour, c.minute, c.length), c.expected);
        EXPECT_EQ(proposedLessonMinutes(line(1, "16班", c.startHour, c.startMinute, 1), c.hour, c.minute, c.length),
                  c.expected);
    }
    EXPECT_EQ(proposedLessonMinutes(std::string(), 9, 5, 45), 45);
}

// The end-of-lesson ring comes at the one tick that uses up the last minute.
TEST(LessonTimeIsUp, OnlyTheTickThatReachesTheEnd) {
    struct Case {
        const char* before;
        const char* after;
        bool up;
    };
    for (const Case c :
         {Case{"1", "0", true}, Case{"0.5", "-0.5", true}, Case{"2", "1", false}, Case{"0", "-1", false},
          Case{"-1", "-2", false}, Case{"", "-1", false}, Case{"abc", "-1", false}, Case{"12", "11", false}}) {
        EXPECT_EQ(lessonTimeIsUp(c.before, c.after), c.up) << '"' << c.before << "\" -> \"" << c.after << '"';
    }
    EXPECT_EQ(lessonOverText(), gbk("下课时间到"));
}

TEST(ProposedLessonTime, WithoutAClassIsAPlainFortyMinuteTimer) {
    EXPECT_EQ(proposedLessonMinutes(std::string(), 9, 5), kLessonLength);
}

// A row the editor could not have written, with a huge number in the hour
// column: the proposal is held within the range of int instead of overflowing.
TEST(ProposedLessonTime, HugeHourColumnStaysWithinRange) {
    struct Case {
        const char* hourColumn;
        int expected;
    };
    for (const Case c : {Case{"9e99", INT_MAX}, Case{"-9e9", INT_MIN}, Case{"4e7 ", INT_MAX}}) {
        std::string row = line(1, "16班", 8, 5, 1);
        row.replace(49, 4, c.hourColumn);
        EXPECT_EQ(proposedLessonMinutes(row, 9, 0), c.expected) << c.hourColumn;
    }
    EXPECT_EQ(proposedLessonMinutes(INT_MAX, 59, 0, 0), INT_MAX);
    EXPECT_EQ(proposedLessonMinutes(0, 0, INT_MAX, 0), INT_MIN);
}

TEST(LessonRow, ClassBegunWinsOverNextClass) {
    EXPECT_EQ(lessonRowIndex(3, 5), 3);
    EXPECT_EQ(lessonRowIndex(0, 5), 0);
    EXPECT_EQ(lessonRowIndex(-2, 5), 5);
    EXPECT_EQ(lessonRowIndex(-2, -1), -1);
}

// A lesson started with 12 minutes left, ticked down into the overtime.
TEST(LessonTick, CountsDownIntoOvertimeWithTheColourRule) {
    struct Step {
        const char* shown;
        LessonColour colour;
    };
    const std::vector<Step> run{
        {"11", LessonColour::Unchanged}, {"10", LessonColour::Red},      {"9", LessonColour::Red},
        {"8", LessonColour::Red},        {"7", LessonColour::Red},       {"6", LessonColour::Red},
        {"5", LessonColour::Red},        {"4", LessonColour::Red},       {"3", LessonColour::Red},
        {"2", LessonColour::Red},        {"1", LessonColour::Red},       {"0", LessonColour::Red},
        {"-1", LessonColour::Overtime},  {"-2", LessonColour::Overtime}, {"-3", LessonColour::Overtime},
    };
    EXPECT_EQ(lessonColour(12), LessonColour::Unchanged);
    std::string box = "12";
    for (const Step& step : run) {
        box = lessonTimeAfterTick(box);
        EXPECT_EQ(box, step.shown);
        EXPECT_EQ(lessonColour(std::stod(box)), step.colour) << box;
    }
}

TEST(LessonTick, TypedTextsKeepTheirValue) {
    struct Case {
        const char* typed;
        const char* next;
    } const cases[] = {
        {"", "-1"},                 // an emptied box counts as 0: straight into overtime
        {"abc", "-1"},              // so does a word
        {"12.5", "11.5"},           // a fraction stays a fraction
        {" 7", "6"},                // leading blank
        {"\xA3\xB1\xA3\xB5", "14"}, // full-width 15
        {"-0", "-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lessonTimeAfterTick(c.typed), c.next) << c.typed;
    }
    EXPECT_EQ(lessonColour(10.5), LessonColour::Unchanged);
    EXPECT_EQ(lessonColour(-0.5), LessonColour::Overtime);
}

TEST(PageSuffix, OneDigitCountsGetATrailingSpace) {
    const std::string head = "  ppt\xD2\xB3\xCA\xFD\xA3\xBA"; // "  ppt页数："
    struct Case {
        const char* pages;
        std::string suffix;
    } const cases[] = {
        {"5", head + "5 "},  {"7", head + "7 "},  {"9", head + "9 "},
        {"12", head + "12"}, {"23", head + "23"}, {"abc", head + "abc "}, // not a number: counts as 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pageSuffix(c.pages), c.suffix) << c.pages;
        // Whatever the count, the line's last two bytes read it back.
        const std::string stored = line(1, "16班", 8, 50, 1) + pageSuffix(c.pages);
        if (std::string(c.pages).size() <= 2) {
            EXPECT_EQ(ScheduleEntryLine::pageCount(stored), c.pages);
        }
    }
}

TEST(PageSuffix, TheLastSuffixIsTheOneRead) {
    const std::string stored = line(1, "16班", 8, 50, 1) + pageSuffix("7") + pageSuffix("23");
    EXPECT_EQ(ScheduleEntryLine::pageCount(stored), "23");
}

TEST(Warning, TextAndWhenItIsDue) {
    EXPECT_EQ(lessonWarningText("5"), gbk("还有5分钟后就下课了，请注意时间！"));
    EXPECT_TRUE(lessonWarningDue("5", "5"));
    EXPECT_FALSE(lessonWarningDue("5", "6"));
    EXPECT_FALSE(lessonWarningDue("05", "5")); // a comparison of texts, not of numbers
    EXPECT_FALSE(lessonWarningDue("", ""));
}

TEST(PageCountWrites, EveryRowOfTheClassInListOrder) {
    std::string skipped = line(3, "16班", 10, 0, 4);
    skipped[0] = '*';
    const std::vector<std::string> rows{
        line(1, "16班", 8, 50, 1), line(1, "15班", 9, 50, 2), line(2, "16班", 14, 30, 12), skipped,
        line(5, "16班A", 8, 0, 1), // a longer name is another class
    };
    const std::string suffix = pageSuffix("7");
    const auto writes = pageCountWrites(rows, gbk("16班"), "7");
    ASSERT_EQ(writes.size(), 3u);

    EXPECT_EQ(writes[0], (PageCountWrite{0, rows[0] + suffix, rows[0] + suffix, 1, 1}));
    EXPECT_EQ(writes[1], (PageCountWrite{2, rows[2] + suffix, rows[2] + suffix, 12, 2}));
    // The skip mark stays in the list; the table gets the row without it.
    EXPECT_EQ(writes[2].row, 3);
    EXPECT_EQ(writes[2].rowText, skipped + suffix);
    EXPECT_EQ(writes[2].storedText, " " + skipped.substr(1) + suffix);
    EXPECT_EQ(writes[2].slot, 4);
    EXPECT_EQ(writes[2].weekday, 3);
}

TEST(PageCountWrites, EachSaveAppendsOnce) {
    const std::vector<std::string> rows{line(1, "16班", 8, 50, 1)};
    const auto first = pageCountWrites(rows, gbk("16班"), "7");
    const auto second = pageCountWrites({first[0].rowText}, gbk("16班"), "9");
    EXPECT_EQ(second[0].rowText, rows[0] + pageSuffix("7") + pageSuffix("9"));
    EXPECT_EQ(ScheduleEntryLine::pageCount(second[0].storedText), "9");
}

TEST(PageCountWrites, NothingForAnUnknownClassOrAnUnplaceableRow) {
    EXPECT_TRUE(pageCountWrites({line(1, "15班", 8, 0, 1)}, gbk("16班"), "7").empty());
    const std::string broken = line(1, "16班", 8, 0, 1).substr(0, 60); // no slot column
    EXPECT_TRUE(pageCountWrites({broken}, gbk("16班"), "7").empty());
}

} // namespace
} // namespace tidelark
