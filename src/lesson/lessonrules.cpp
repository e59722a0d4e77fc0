/*
 * Pure helpers for the lesson dialog: minute arithmetic for the countdown, tick, warning and
 * colour checks on the time box's text, GBK captions, and the per-row writes that append a page
 * count to a class's schedule lines. None of them keeps state. The countdown's text comes from
 * lessonTimeText and moves one minute at a time through lessonTimeAfterTick. Each before/after
 * pair of texts can then be tested by lessonTimeIsUp and lessonWarningDue, and the minutes by
 * lessonColour. pageCountWrites reads each row with ScheduleEntryLine and appends the one suffix
 * built by pageSuffix.
 */
#include "lesson/lessonrules.h"

#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "text/gbk.h"
#include "text/textops.h"

#include <charconv>
#include <cmath>

namespace tidelark {

int proposedLessonMinutes(int startHour, int startMinute, int hour, int minute, int lessonLength) {
    // In 64 bits: a table can hold a row whose hour column reads as a huge number.
    const long long start = static_cast<long long>(startHour) * 60 + startMinute;
    const long long now = static_cast<long long>(hour) * 60 + minute;
    return clampToInt(start + lessonLength - now);
}

int proposedLessonMinutes(std::string_view lessonRow, int hour, int minute, int lessonLength) {
    // An empty row ignores the clock entirely, so the dialog counts down a full lessonLength.
    if (lessonRow.empty()) {
        return lessonLength;
    }
    return proposedLessonMinutes(ScheduleEntryLine::startHour(lessonRow), ScheduleEntryLine::startMinute(lessonRow),
                                 hour, minute, lessonLength);
}

bool lessonTimeIsUp(std::string_view timeBefore, std::string_view timeAfter) {
    // Fires only on the crossing: "1" then "0" is true, while "0" then "-1" is false, so overtime
    // ticks never repeat the toast.
    return textToNumber(timeBefore) > 0 && textToNumber(timeAfter) <= 0;
}

std::string lessonOverText() {
    return gbk("下课时间到");
}

int lessonRowIndex(int inClassRow, int nextTaskRow) {
    // -2 is the only value that means no class ringing; a -1 from nextTaskRow passes through
    // unchanged, so the caller still sees "no row".
    return inClassRow != -2 ? inClassRow : nextTaskRow;
}

std::string lessonTimeText(double minutes) {
    // Whole minutes, the usual case, read as plain integers; anything the
    // teacher typed with a fraction keeps it.
    if (std::isfinite(minutes) && minutes == std::trunc(minutes) && std::fabs(minutes) < 1e15) {
        const auto whole = static_cast<long long>(minutes);
        return std::to_string(whole);
    }
    char buffer[64];
    // With no format given, to_chars writes the shortest text that reads back as the same double.
    // 64 bytes holds any such text.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, minutes);
    return std::string(buffer, result.ptr);
}

std::string lessonTimeAfterTick(std::string_view timeText) {
    return lessonTimeText(textToNumber(timeText) - 1);
}

LessonColour lessonColour(double minutesLeft) {
    // Both ends are inclusive: 10 and 0 are Red, -0.5 is Overtime and 10.5 is Unchanged. NaN fails
    // every comparison and falls through to Unchanged.
    if (minutesLeft >= 0 && minutesLeft <= 10) {
        return LessonColour::Red;
    }
    if (minutesLeft < 0) {
        return LessonColour::Overtime;
    }
    return LessonColour::Unchanged;
}

std::string overtimeCaption() {
    return gbk("已拖课时间");
}

std::string pageSuffix(std::string_view pages) {
    std::string suffix = gbk("  ppt页数：");
    suffix.append(pages);
    // "7" and a non-number both get the padding space, while "12" does not.
    if (textToNumber(pages) <= 9) {
        suffix += ' ';
    }
    return suffix;
}

std::string lessonWarningText(std::string_view minutes) {
    std::string text = gbk("还有");
    text.append(minutes);
    text += gbk("分钟后就下课了，请注意时间！");
    return text;
}

bool lessonWarningDue(std::string_view warningText, std::string_view timeText) {
    // Without the emptiness check, an empty warning box would match an empty time box.
    return !warningText.empty() && warningText == timeText;
}

std::vector<PageCountWrite> pageCountWrites(const std::vector<std::string>& rows, std::string_view className,
                                            std::string_view pages) {
    const std::string suffix = pageSuffix(pages);
    std::vector<PageCountWrite> writes;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        if (ScheduleEntryLine::className(row) != className) {
            continue;
        }
        const int weekday = ScheduleEntryLine::weekdayDigit(row);
        const int slot = ScheduleEntryLine::slotNumber(row);
        // A skipped row keeps its place, because w.row is the row's own index i and not a count of
        // the writes.
        if (weekday < 1 || weekday > 7 || slot < 1 || slot > ScheduleDatabase::kRecordCount) {
            continue;
        }
        PageCountWrite w;
        w.row = static_cast<int>(i);
        w.rowText = row + suffix;
        w.storedText = w.rowText;
        // Only the table copy loses the mark in its first byte; rowText keeps it for the list.
        if (ScheduleEntryLine::isSkipped(w.storedText)) {
            w.storedText[0] = ' ';
        }
        w.slot = slot;
        w.weekday = weekday;
        writes.push_back(std::move(w));
    }
    return writes;
}

} // namespace tidelark
