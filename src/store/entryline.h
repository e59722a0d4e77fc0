#pragma once

#include <string>
#include <string_view>

namespace tidelark {

// One class of the weekly schedule as a fixed-column GBK text line. There is no
// parsed form: the line is stored, listed and shown as it is, and every reader
// cuts its field out by byte position, as below. All texts are GBK bytes.
struct ScheduleEntryLine {
    // Builds the stored line: the 55-byte head (weekday, part of the day,
    // lesson number, class name padded so the start time begins at byte 40,
    // hour and minute), ten spaces, the slot number and eight spaces.
    // weekday 1-7, partOfDay "早上"/"下午"/"晚上", lessonText "第1节".."第5节".
    static std::string build(int weekday, std::string_view partOfDay, std::string_view lessonText,
                             std::string_view className, int hour, int minute, int slot);

    static bool isSkipped(std::string_view line);          // byte 1 is "*"
    static std::string weekdayText(std::string_view line); // bytes 1-6, spaces removed: "星期3"
    static int weekdayDigit(std::string_view line);        // byte 6 as a number, 0 when not a digit
    static std::string className(std::string_view line);   // bytes 28-37, spaces removed
    // Bytes 28-39 without the padding: the class name whole, as it was stored.
    static std::string storedClassName(std::string_view line);
    // The line holds this class at this start: the same class met twice, not two classes.
    static bool isSameClass(std::string_view line, int hour, int minute, std::string_view className);
    static std::string startHourText(std::string_view line); // bytes 50-53, spaces removed: "8时"
    static int startHour(std::string_view line);             // leading digits of startHourText
    static int startMinute(std::string_view line);           // bytes 54-55, spaces removed
    static std::string startTimeText(std::string_view line); // bytes 50-55, spaces removed: "8时5"
    static int slotNumber(std::string_view line);            // bytes 66-67, spaces removed
    static std::string pageCount(std::string_view line);     // last two bytes, spaces removed; empty = none
};

// Which part of the day the editor files an hour under: 0 "早上" (0-12),
// 1 "下午" (13-17; 13-18 after an automatic advance, so that a lesson following
// a 17:xx one still counts to the afternoon), 2 "晚上"; -1 for no hour of the day.
int partOfDayIndex(int hour, bool afterAdvance = false);
// "早上", "下午" or "晚上" (GBK) for an index of partOfDayIndex; empty for any other.
std::string partOfDayText(int index);
// "第1节" ... "第5节" (GBK); a lesson number is one digit, 1-5.
std::string lessonNumberText(int lesson);

} // namespace tidelark
