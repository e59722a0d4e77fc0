/*
 * Tests the fixed-column schedule line. The build function lays out weekday, part of day, lesson,
 * class name, start time and slot number at set byte offsets in GBK, and each reader picks its
 * field back from those offsets. The round trip ties the builder to every reader. Further cases
 * cover the skip mark in the first byte, a trailing page-count suffix, a class name too long for
 * its column, and lines too short to hold a field, which read as empty or 0.
 */
#include "store/entryline.h"

#include "text/gbk.h"
#include "text/textops.h"

#include <gtest/gtest.h>

#include <string>

namespace tidelark {
namespace {

std::string spaces(std::size_t n) {
    return std::string(n, ' ');
}

// The 8:05 Monday class written out byte for byte, as it is stored in the table.
TEST(ScheduleEntryLine, BuildsTheStoredColumnsByteForByte) {
    const std::string expected = " \xD0\xC7\xC6\xDA\x31" // " 星期1"
                                 "   \xD4\xE7\xC9\xCF"   // "   早上"
                                 " \xB5\xDA\x31\xBD\xDA" // " 第1节"
                                 "   \xB0\xE0\xBC\xB6:"  // "   班级:"
                                 "16\xB0\xE0" +          // "16班"
                                 spaces(8) +
                                 "\xBF\xAA\xCA\xBC\xCA\xB1\xBC\xE4\xA3\xBA" // "开始时间："
                                 "\x38 \xCA\xB1"                            // "8 时"
                                 "\x35 " +                                  // "5 "
                                 spaces(10) +
                                 "1" + spaces(8);
    // Byte count: the weekday part is 6 bytes, part of day 7, lesson 6, class label 8, and class
    // name with padding 12, so the start label begins at byte 40. With the time, the head is 55
    // bytes, and then 10 spaces, the one-digit slot and 8 spaces make 74.
    const std::string line = ScheduleEntryLine::build(1, gbk("早上"), gbk("第1节"), gbk("16班"), 8, 5, 1);
    EXPECT_EQ(line.size(), 74u);
    EXPECT_EQ(line, expected);
}

struct LineCase {
    int weekday;
    const char* partOfDay;
    const char* lesson;
    const char* className;
    int hour;
    int minute;
    int slot;
    std::size_t length;
    const char* classReadBack;
    const char* hourText;
    const char* timeText;
};

class EntryLineRoundTrip : public ::testing::TestWithParam<LineCase> {};

// What the editor writes, the scan, the toast and the lists must read back from the same columns.
TEST_P(EntryLineRoundTrip, ReadersFindWhatTheBuilderWrote) {
    const LineCase& c = GetParam();
    const std::string line = ScheduleEntryLine::build(c.weekday, gbk(c.partOfDay), gbk(c.lesson), gbk(c.className),
                                                      c.hour, c.minute, c.slot);

    // The length follows the slot number alone: 74 bytes for a one-digit slot and 75 for two. The
    // head is padded to 55 bytes whatever the hour and minute.
    EXPECT_EQ(line.size(), c.length);
    // midText counts from 1 here: bytes 40 to 49 hold the start label whatever the class name,
    // because names up to 12 bytes are padded to fill that column.
    EXPECT_EQ(midText(line, 40, 10), gbk("开始时间："));
    EXPECT_FALSE(ScheduleEntryLine::isSkipped(line));
    EXPECT_EQ(ScheduleEntryLine::weekdayText(line), gbk("星期") + std::to_string(c.weekday));
    EXPECT_EQ(ScheduleEntryLine::weekdayDigit(line), c.weekday);
    EXPECT_EQ(ScheduleEntryLine::className(line), gbk(c.classReadBack));
    EXPECT_EQ(ScheduleEntryLine::startHourText(line), gbk(c.hourText));
    EXPECT_EQ(ScheduleEntryLine::startHour(line), c.hour);
    EXPECT_EQ(ScheduleEntryLine::startMinute(line), c.minute);
    EXPECT_EQ(ScheduleEntryLine::startTimeText(line), gbk(c.timeText));
    EXPECT_EQ(ScheduleEntryLine::slotNumber(line), c.slot);
    EXPECT_EQ(ScheduleEntryLine::pageCount(line), "");
}

INSTANTIATE_TEST_SUITE_P(
    Classes, EntryLineRoundTrip,
    ::testing::Values(LineCase{1, "早上", "第1节", "16班", 8, 5, 1, 74, "16班", "8时", "8时5"},
                      LineCase{3, "下午", "第2节", "16班", 14, 30, 12, 75, "16班", "14时", "14时30"},
                      LineCase{7, "晚上", "第5节", "高三1班", 23, 59, 15, 75, "高三1班", "23时", "23时59"},
                      LineCase{5, "早上", "第1节", "a", 0, 0, 9, 74, "a", "0时", "0时0"},
                      LineCase{2, "下午", "第3节", "10", 9, 10, 10, 75, "10", "9时", "9时10"},
                      // 12 bytes leave no padding; only the first 10 bytes are the class name.
                      LineCase{4, "早上", "第4节", "初二年级12班", 10, 5, 3, 74, "初二年级12", "10时", "10时5"}));

TEST(ScheduleEntryLine, SkipMarkKeepsEveryOtherColumn) {
    std::string line = ScheduleEntryLine::build(2, gbk("下午"), gbk("第3节"), gbk("7班"), 14, 30, 12);
    // The skip mark replaces the leading space of the weekday column, so no other column moves.
    line[0] = '*';
    EXPECT_TRUE(ScheduleEntryLine::isSkipped(line));
    EXPECT_EQ(ScheduleEntryLine::weekdayDigit(line), 2);
    EXPECT_EQ(ScheduleEntryLine::weekdayText(line), "*" + gbk("星期2")); // so a skipped row is never today's
    EXPECT_EQ(ScheduleEntryLine::className(line), gbk("7班"));
    EXPECT_EQ(ScheduleEntryLine::startTimeText(line), gbk("14时30"));
    EXPECT_EQ(ScheduleEntryLine::slotNumber(line), 12);
}

TEST(ScheduleEntryLine, PageCountIsReadFromTheSuffix) {
    const std::string line = ScheduleEntryLine::build(1, gbk("早上"), gbk("第1节"), gbk("16班"), 8, 5, 1);
    const std::string suffix = gbk("  ppt页数：");

    // The suffix sits after the 8 trailing spaces, so the slot and time columns read the same with
    // it as without it.
    const std::string five = line + suffix + "5 ";
    EXPECT_EQ(ScheduleEntryLine::pageCount(five), "5");
    EXPECT_EQ(ScheduleEntryLine::slotNumber(five), 1);
    EXPECT_EQ(ScheduleEntryLine::startTimeText(five), gbk("8时5"));

    EXPECT_EQ(ScheduleEntryLine::pageCount(line + suffix + "12"), "12");
}

TEST(ScheduleEntryLine, LongClassNamePushesTheTimeRightInsteadOfFailing) {
    const std::string line = ScheduleEntryLine::build(1, gbk("早上"), gbk("第1节"), std::string(20, 'x'), 8, 5, 1);
    // Twenty bytes of class name starting at byte 28 end at byte 47, so the label starts at 48
    // instead of 40. className still reads only the 10-byte column.
    EXPECT_EQ(findText(line, gbk("开始时间：")), 48);
    EXPECT_EQ(ScheduleEntryLine::className(line), std::string(10, 'x'));
}

// A row that is not a schedule line (an empty field, a cut-off text) yields nothing, never a fault.
TEST(ScheduleEntryLine, ShortOrEmptyLinesReadAsNothing) {
    const std::string full = ScheduleEntryLine::build(1, gbk("早上"), gbk("第1节"), gbk("16班"), 8, 5, 1);
    // Five bytes stop before the weekday digit at byte 6, so even that reads 0.
    for (const std::string& line : {std::string(), std::string(" "), full.substr(0, 5)}) {
        SCOPED_TRACE(line.size());
        EXPECT_FALSE(ScheduleEntryLine::isSkipped(line));
        EXPECT_EQ(ScheduleEntryLine::weekdayDigit(line), 0);
        EXPECT_EQ(ScheduleEntryLine::className(line), "");
        EXPECT_EQ(ScheduleEntryLine::startHourText(line), "");
        EXPECT_EQ(ScheduleEntryLine::startHour(line), 0);
        EXPECT_EQ(ScheduleEntryLine::startMinute(line), 0);
        EXPECT_EQ(ScheduleEntryLine::startTimeText(line), "");
        EXPECT_EQ(ScheduleEntryLine::slotNumber(line), 0);
    }
    EXPECT_EQ(ScheduleEntryLine::weekdayText(""), "");
    EXPECT_EQ(ScheduleEntryLine::pageCount(""), "");

    // The class column starts at byte 28, so 29 bytes keep just its first two bytes and nothing
    // after them.
    const std::string cutInClassName = full.substr(0, 29); // ends inside the class name column
    EXPECT_EQ(ScheduleEntryLine::weekdayDigit(cutInClassName), 1);
    EXPECT_EQ(ScheduleEntryLine::className(cutInClassName), "16");
    EXPECT_EQ(ScheduleEntryLine::startTimeText(cutInClassName), "");
    EXPECT_EQ(ScheduleEntryLine::slotNumber(cutInClassName), 0);
}

TEST(ScheduleEntryLine, OddInputsStillBuildALine) {
    const std::string line = ScheduleEntryLine::build(0, "", "", "", -1, 100, 0);
    // Slot 0 is one digit, and the head is padded to 55 bytes, so empty texts and an out-of-range
    // hour and minute still give the same 74 bytes as the 8:05 line.
    EXPECT_EQ(line.size(), 74u); // the head is still padded to 55 bytes
    EXPECT_EQ(midText(line, 56, 10), spaces(10));
    EXPECT_EQ(ScheduleEntryLine::slotNumber(line), 0);
}

} // namespace
} // namespace tidelark
