/*
 * Checks the schedule walk and the reminder texts built on GBK schedule rows. Rows come from
 * ScheduleEntryLine::build, one per class. For a weekday and a time, walkSchedule picks the next
 * class, the selected row and the count of classes past. The reminder checks compare a row's start
 * with the current minute. The status texts turn the walk's results and a countdown into GBK
 * headlines, prompts, tooltips and toasts.
 */
#include "reminder/scanrules.h"
#include "reminder/statustexts.h"

#include "store/entryline.h"
#include "text/gbk.h"

#include <gtest/gtest.h>

#include <climits>

namespace tidelark {
namespace {

// Every row is for the morning's first period; only the weekday, name, start time and slot vary.
std::string line(int weekday, const char* name, int hour, int minute, int slot = 1) {
    return ScheduleEntryLine::build(weekday, gbk("早上"), gbk("第1节"), gbk(name), hour, minute, slot);
}

// A '*' in the first byte marks a row the walk passes over: it is neither chosen as next nor
// counted as past.
std::string skipped(std::string row) {
    row[0] = '*';
    return row;
}

// Expected results are the row index of the next class or -1, the selected row, and how many
// classes' start minutes have gone by.
struct WalkCase {
    const char* what;
    std::vector<std::string> rows;
    int hour;
    int minute;
    int expectedNext;
    int expectedSelected;
    int expectedPast;
};

class Walk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(Walk, ChoosesTheNextClass) {
    const WalkCase& c = GetParam();
    const ScheduleWalk w = walkSchedule(c.rows, 1, c.hour, c.minute, true);
    EXPECT_EQ(w.nextTaskRow, c.expectedNext) << c.what;
    EXPECT_EQ(w.selectedRow, c.expectedSelected) << c.what;
    EXPECT_EQ(w.classesPast, c.expectedPast) << c.what;
}

const std::vector<std::string> kMorning{line(1, "8班", 8, 0), line(1, "10班", 10, 0, 2), line(1, "14班", 14, 0, 3)};

// The next class is the earliest start not yet gone by, by time rather than row order, with ties
// going to the first row. A class in its start minute is still next. With no next class the
// selection falls on the last row, even one of another weekday, or on -1 for an empty list.
INSTANTIATE_TEST_SUITE_P(
    Table, Walk,
    ::testing::Values(
        WalkCase{"start-up at 9:30", kMorning, 9, 30, 1, 1, 1}, WalkCase{"start-up at 7:00", kMorning, 7, 0, 0, 0, 0},
        WalkCase{"evening: all past, selection on the last row", kMorning, 20, 0, -1, 2, 3},
        WalkCase{"class at 9:40 seen at 9:40", {line(1, "A", 9, 40)}, 9, 40, 0, 0, 0},
        WalkCase{"class at 9:40 seen at 9:41", {line(1, "A", 9, 40)}, 9, 41, -1, 0, 1},
        WalkCase{"23:xx has no later hour", {line(1, "A", 23, 10), line(1, "B", 23, 50, 2)}, 23, 30, 1, 1, 1},
        WalkCase{"skipped row neither chosen nor counted",
                 {skipped(line(1, "A", 8, 0)), line(1, "B", 7, 0, 2)},
                 9,
                 0,
                 -1,
                 1,
                 1},
        WalkCase{"skipped next class passes to the following one",
                 {skipped(line(1, "A", 10, 0)), line(1, "B", 11, 0, 2)},
                 9,
                 0,
                 1,
                 1,
                 0},
        WalkCase{
            "a class appended after a later one is next", {line(1, "A", 10, 0), line(1, "B", 8, 0, 2)}, 7, 0, 1, 1, 0},
        WalkCase{"same hour: the earlier minute though listed last",
                 {line(1, "A", 9, 50), line(1, "B", 9, 20, 2)},
                 9,
                 10,
                 1,
                 1,
                 0},
        WalkCase{"a begun class listed after the next one is counted",
                 {line(1, "A", 10, 0), line(1, "B", 14, 0, 2), line(1, "C", 8, 0, 3)},
                 9,
                 0,
                 0,
                 0,
                 1},
        WalkCase{
            "two classes at one minute: the first row", {line(1, "A", 11, 5), line(1, "B", 11, 5, 2)}, 7, 0, 0, 0, 0},
        WalkCase{"other weekdays are passed over", {line(2, "A", 10, 0), line(3, "B", 11, 0)}, 7, 0, -1, 1, 0},
        WalkCase{"empty list", {}, 7, 0, -1, -1, 0}));

// With the last argument false, classesPast stays 0 here, where all three classes would count.
TEST(Walk, CountsPastClassesOnlyWhenAsked) {
    EXPECT_EQ(walkSchedule(kMorning, 1, 20, 0, false).classesPast, 0);
}

// The school's own lead: the reminder comes that many minutes before, across
// the hour, and the toast names the same minutes.
TEST(Reminders, SchoolsLeadMovesTheReminderAndItsWords) {
    struct Case {
        int lead;
        int startHour, startMinute;
        int dueHour, dueMinute;
    };
    // Each case is a lead, a class start and the minute the reminder is due; for example, lead 15
    // and a start of 10:20 give 10:05.
    for (const Case c : {Case{1, 10, 0, 9, 59}, Case{3, 10, 0, 9, 57}, Case{5, 10, 2, 9, 57}, Case{10, 8, 5, 7, 55},
                         Case{15, 10, 5, 9, 50}, Case{15, 10, 20, 10, 5}}) {
        const std::string row = line(1, "A", c.startHour, c.startMinute);
        const int due = c.dueHour * 60 + c.dueMinute;
        for (const int shift : {-1, 0, 1}) {
            // The minute before and the minute after must not match. Adding a day before the
            // modulo keeps 00:00 minus one at 23:59.
            const int at = (due + shift + 24 * 60) % (24 * 60);
            EXPECT_EQ(isFiveMinutesBefore(row, at / 60, at % 60, c.lead), shift == 0)
                << "lead " << c.lead << ", class at " << c.startHour << ':' << c.startMinute << ", now " << at / 60
                << ':' << at % 60;
        }
        EXPECT_EQ(classToastMessage(gbk("16班"), false, c.lead),
                  std::to_string(c.lead) + gbk("分钟后开始上课\r\n上课班级：【16班】"));
    }
}

TEST(Reminders, FiveMinutesBeforeAndAtTheStart) {
    // Without a lead argument five minutes is used: 10:02 is reminded at 9:57 and 10:30 at 10:25,
    // but not at its start minute, which only isStartMinute matches. An empty row matches neither.
    const std::string at1002 = line(1, "A", 10, 2);
    const std::string at1030 = line(1, "A", 10, 30);
    EXPECT_TRUE(isFiveMinutesBefore(at1002, 9, 57)); // the minute rolls into the next hour
    EXPECT_FALSE(isFiveMinutesBefore(at1002, 9, 56));
    EXPECT_TRUE(isFiveMinutesBefore(at1030, 10, 25));
    EXPECT_FALSE(isFiveMinutesBefore(at1030, 10, 30));
    EXPECT_TRUE(isStartMinute(at1030, 10, 30));
    EXPECT_FALSE(isStartMinute(at1030, 10, 31));
    EXPECT_FALSE(isStartMinute("", 10, 30));
    EXPECT_FALSE(isFiveMinutesBefore("", 10, 25));
    EXPECT_EQ(clockMinuteText(9, 5), gbk("9时5分"));
}

TEST(Reminders, DisplayStates) {
    // -1 with -2 is idle, and -1 with 3 is in class. 4 gives next class with -2 or 3, and
    // next-in-progress when the second value is also 4.
    EXPECT_EQ(displayStateFor(-1, -2), DisplayState::Idle);
    EXPECT_EQ(displayStateFor(-1, 3), DisplayState::InClass);
    EXPECT_EQ(displayStateFor(4, -2), DisplayState::NextClass);
    EXPECT_EQ(displayStateFor(4, 3), DisplayState::NextClass);
    EXPECT_EQ(displayStateFor(4, 4), DisplayState::NextIsInProgress);
}

struct CountdownCase {
    int hour, minute, classHour, classMinute;
    const char* expected;
};

class CountdownText : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(CountdownText, ReadsHoursAndMinutesLeft) {
    const auto& c = GetParam();
    // The countdown is the class start minus now, in hours and minutes: 8:10 to 10:05 is 115
    // minutes, which reads as 1时55分.
    const Countdown left = countdownTo(line(1, "A", c.classHour, c.classMinute), c.hour, c.minute);
    EXPECT_EQ(countdownText(left), gbk(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, CountdownText,
                         ::testing::Values(CountdownCase{9, 30, 10, 5, "离下节上课时间还有 【0时35分】"},
                                           CountdownCase{9, 50, 10, 30, "离下节上课时间还有 【0时40分】"},
                                           CountdownCase{8, 10, 10, 5, "离下节上课时间还有 【1时55分】"},
                                           CountdownCase{9, 40, 9, 40, "离下节上课时间还有 【0时0分】"}));

// The editor never writes such rows, but a table can hold them: the hour column
// (bytes 50-53) reads as a huge number and the countdown must not overflow.
TEST(CountdownText, HugeHourColumnStaysWithinRange) {
    struct Case {
        const char* hourColumn;
        int expectedHours;
    };
    // Each expected hour count is the column's value held at the int limits, less the ten current
    // hours. The negative case stays at INT_MIN instead of wrapping. The minutes are 5 - 0.
    for (const Case c : {Case{"9e99", INT_MAX - 10}, Case{"-9e9", INT_MIN}, Case{"2e9 ", 2000000000 - 10}}) {
        std::string row = line(1, "A", 8, 5);
        row.replace(49, 4, c.hourColumn);
        const Countdown left = countdownTo(row, 10, 0);
        EXPECT_EQ(left.hours, c.expectedHours) << c.hourColumn;
        EXPECT_EQ(left.minutes, 5) << c.hourColumn;
    }
}

TEST(StatusTexts, Greeting) {
    // Arguments are hour, month, day and weekday, and the weekday is printed as a number. Hours
    // 12, 17 and 18 each open with a different greeting; hour 0 opens with the morning one.
    EXPECT_EQ(greetingText(10, 11, 6, 7), gbk("早上好！，今天是11月6日 星期7"));
    EXPECT_EQ(greetingText(0, 1, 1, 1).substr(0, gbk("早上好！").size()), gbk("早上好！"));
    EXPECT_EQ(greetingText(12, 1, 1, 1).substr(0, gbk("中午好！").size()), gbk("中午好！"));
    EXPECT_EQ(greetingText(17, 1, 1, 1).substr(0, gbk("下午好！").size()), gbk("下午好！"));
    EXPECT_EQ(greetingText(18, 1, 1, 1).substr(0, gbk("晚上好！").size()), gbk("晚上好！"));
}

TEST(StatusTexts, DisplayStatesAndBalloon) {
    // The idle headline colour follows a colour name, and an empty name leaves it unchanged.
    const StatusDisplay idle = idleDisplay("");
    EXPECT_EQ(idle.colour, HeadlineColour::Unchanged);
    EXPECT_EQ(idle.headline, gbk("今日已无上课班级！"));
    EXPECT_EQ(idle.prompt, gbk("下节上课班级：无"));
    EXPECT_EQ(idle.tipTail, gbk("\r\n下节上课班级：无"));
    EXPECT_EQ(idleDisplay(gbk("白色")).colour, HeadlineColour::White);
    EXPECT_EQ(idleDisplay(gbk("黑色")).colour, HeadlineColour::Black);

    const StatusDisplay inClass = inClassDisplay();
    EXPECT_EQ(inClass.colour, HeadlineColour::Orange);
    EXPECT_EQ(inClass.tipTail, gbk("\r\n正在上课中！\r\n下节上课班级：无"));

    // The time text comes without its minute sign, and each text adds 分. Both tooltip tails begin
    // with a line break.
    const StatusDisplay next = nextClassDisplay(gbk("16班"), gbk("10时5"), Countdown{0, 35});
    EXPECT_EQ(next.colour, HeadlineColour::Green);
    EXPECT_EQ(next.headline, gbk("上课信息"));
    EXPECT_EQ(next.prompt, gbk("下节上课班级：16班   上课时间：10时5分"));
    EXPECT_EQ(next.tipTail,
              gbk("\r\n状态：休息中！\r\n下节上课班级：16班\r\n上课时间：10时5分\r\n离下节上课时间还有 【0时35分】"));
    EXPECT_EQ(nextClassBalloonText(gbk("16班"), gbk("10时5"), Countdown{0, 35}),
              gbk("下节上课班级：16班\r\n上课时间：10时5分\r\n离下节上课时间还有 【0时35分】"));
    EXPECT_EQ(trayTipFirstLine(), ">Tidelark3.1105<");
}

TEST(StatusTexts, PageCountSkipTooltipCounterToast) {
    const std::string plain = line(1, "16班", 8, 5);
    EXPECT_FALSE(pageCountLabel(plain).has_value());
    EXPECT_FALSE(pageCountLabel("").has_value());
    // The page count is the text after the marker, trailing space kept, labelled with PPT in
    // capitals. A row without the marker has no label.
    EXPECT_EQ(pageCountLabel(plain + gbk("  ppt页数：") + "5 "), gbk("PPT页数：5 "));
    EXPECT_EQ(pageCountLabel(plain + gbk("  ppt页数：") + "12"), gbk("PPT页数：12"));

    EXPECT_EQ(skipTooltip(line(1, "17班", 9, 0)), gbk("跳过这个任务\r\n下一个班级：17班"));
    EXPECT_EQ(skipTooltip(""), gbk("跳过这个任务\r\n下一个班级：无"));

    // Classes left is the total less those done: 3 and 1 give 2.
    EXPECT_EQ(classCounterText(1, 3), gbk("已上1节课，今日还有2节课"));
    EXPECT_EQ(classCounterText(2, 3), gbk("已上2节课，今日还有1节课"));

    // true gives the go-to-class toast and false the five-minute warning; an empty name leaves
    // empty brackets.
    EXPECT_EQ(classToastMessage(gbk("16班"), true), gbk("快去【16班】上课吧"));
    EXPECT_EQ(classToastMessage(gbk("16班"), false), gbk("5分钟后开始上课\r\n上课班级：【16班】"));
    EXPECT_EQ(classToastMessage("", false), gbk("5分钟后开始上课\r\n上课班级：【】"));
    EXPECT_EQ(classStartedPrompt(gbk("16班"), gbk("8时5")), gbk("上课班级：16班   上课时间：8时5分"));
}

} // namespace
} // namespace tidelark
