/*
 * Builds and reads schedule entry lines whose fields sit at fixed 1-based byte positions, so each
 * reader cuts by position rather than by separators. build pads the part before the start time so
 * that the time always ends at byte 55. It also maps hours to parts of the day and gives their
 * texts, as well as lesson-number texts.
 */
#include "store/entryline.h"

#include "text/gbk.h"
#include "text/textops.h"

namespace tidelark {
namespace {

// Columns of the line, 1-based byte positions. The time must start at byte 40
// whatever the class name, because every reader cuts by position.
constexpr int kHeadLength = 55;
constexpr int kWeekdayDigitAt = 6;
constexpr int kClassNameAt = 28;
constexpr int kClassNameWidth = 10;
constexpr int kHourAt = 50;
constexpr int kHourWidth = 4;
constexpr int kMinuteAt = 54;
constexpr int kMinuteWidth = 2;
constexpr int kSlotAt = 66;
constexpr int kSlotWidth = 2;
constexpr int kPageCountWidth = 2;

// Cuts count bytes from the 1-based position and removes spaces, so a padded field such as "8 时"
// reads as "8时".
std::string cut(std::string_view line, int position, int count) {
    return removeSpaces(midText(line, position, count));
}

} // namespace

std::string ScheduleEntryLine::build(int weekday, std::string_view partOfDay, std::string_view lessonText,
                                     std::string_view className, int hour, int minute, int slot) {
    static const std::string weekdayWord = gbk("星期");
    static const std::string classLabel = gbk("   班级:");
    static const std::string startLabel = gbk("开始时间：");
    static const std::string hourWord = gbk("时");

    // Example: weekday 3, 早上, 第1节 gives " 星期3   " (9 bytes), then 4 + 1 + 5 bytes and the 8-byte
    // class label, 27 in all, so the class name starts at byte 28.
    std::string front = " " + weekdayWord + std::to_string(weekday) + "   ";
    front.append(partOfDay);
    front += " ";
    front.append(lessonText);
    front += classLabel;
    front.append(className);

    // The time is 16 bytes for any hour and minute from 0 to 99: a 10-byte label, the hour padded
    // to two characters plus 时, and the minute padded to two. Example: for 8:05 the time runs from
    // byte 40 to 55, with the hour at bytes 50-53 and the minute at 54-55.
    std::string time = startLabel + std::to_string(hour) + (hour > 9 ? hourWord : " " + hourWord);
    time += std::to_string(minute);
    if (minute <= 9) {
        time += " ";
    }

    const std::size_t unpadded = front.size() + time.size();
    // With the 27-byte front above, a class name of up to 12 bytes keeps the time at byte 40; a
    // longer front gets no padding and shifts every later field.
    const std::size_t padding = unpadded < kHeadLength ? kHeadLength - unpadded : 0;

    std::string line = front + std::string(padding, ' ') + time;
    // Ten spaces put the slot at byte 66, in a 2-byte field; a freshly built line ends in eight
    // spaces.
    line += std::string(10, ' ') + std::to_string(slot) + std::string(8, ' ');
    return line;
}

bool ScheduleEntryLine::isSkipped(std::string_view line) {
    return !line.empty() && line.front() == '*';
}

std::string ScheduleEntryLine::weekdayText(std::string_view line) {
    return cut(line, 1, kWeekdayDigitAt);
}

int ScheduleEntryLine::weekdayDigit(std::string_view line) {
    const std::string digit = midText(line, kWeekdayDigitAt, 1);
    // Anything but a single ASCII digit at byte 6 gives 0.
    return digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9' ? digit[0] - '0' : 0;
}

std::string ScheduleEntryLine::className(std::string_view line) {
    return cut(line, kClassNameAt, kClassNameWidth);
}

std::string ScheduleEntryLine::storedClassName(std::string_view line) {
    // Unlike className, reads 12 bytes, keeps inner spaces and trims only trailing ones.
    std::string name = midText(line, kClassNameAt, 12);
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return name;
}

bool ScheduleEntryLine::isSameClass(std::string_view line, int hour, int minute, std::string_view className) {
    // Trailing spaces are trimmed from the given name too, so a padded name still matches.
    while (!className.empty() && className.back() == ' ') {
        className.remove_suffix(1);
    }
    return !line.empty() && startHour(line) == hour && startMinute(line) == minute &&
           storedClassName(line) == className;
}

std::string ScheduleEntryLine::startHourText(std::string_view line) {
    return cut(line, kHourAt, kHourWidth);
}

int ScheduleEntryLine::startHour(std::string_view line) {
    return textToInteger(startHourText(line));
}

int ScheduleEntryLine::startMinute(std::string_view line) {
    return textToInteger(cut(line, kMinuteAt, kMinuteWidth));
}

std::string ScheduleEntryLine::startTimeText(std::string_view line) {
    return cut(line, kHourAt, kHourWidth + kMinuteWidth);
}

int ScheduleEntryLine::slotNumber(std::string_view line) {
    return textToInteger(cut(line, kSlotAt, kSlotWidth));
}

std::string ScheduleEntryLine::pageCount(std::string_view line) {
    return removeSpaces(rightText(line, kPageCountWidth));
}

// Example: hour 18 gives 1 with afterAdvance and 2 without; 12 gives 0; an hour outside 0-23 gives
// -1, which partOfDayText turns into empty text.
int partOfDayIndex(int hour, bool afterAdvance) {
    if (hour < 0 || hour > 23) {
        return -1;
    }
    if (hour <= 12) {
        return 0;
    }
    return hour <= (afterAdvance ? 18 : 17) ? 1 : 2;
}

std::string partOfDayText(int index) {
    switch (index) {
    case 0:
        return gbk("早上");
    case 1:
        return gbk("下午");
    case 2:
        return gbk("晚上");
    default:
        return {};
    }
}

std::string lessonNumberText(int lesson) {
    return gbk("第") + std::to_string(lesson) + gbk("节");
}

} // namespace tidelark
