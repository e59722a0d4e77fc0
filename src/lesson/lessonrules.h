#pragma once

#include "store/settingsstore.h"

#include <string>
#include <string_view>
#include <vector>

namespace tidelark {

// Minutes from now until the end of a lesson that began (or begins) at
// startHour:startMinute: (H x 60 + M + length) - (h x 60 + m). Negative once
// the lesson runs over. A class at 8:50 seen at 9:05 has 25 minutes left.
int proposedLessonMinutes(int startHour, int startMinute, int hour, int minute, int lessonLength = kLessonLength);

// The same for a class line of the schedule; with no class to work from (an
// empty line) the dialog is a plain timer of one lesson's length.
int proposedLessonMinutes(std::string_view lessonRow, int hour, int minute, int lessonLength = kLessonLength);

// The row the lesson dialog works on: the class whose start the scan rang
// (inClassRow, -2 for none), otherwise the next class (nextTaskRow, -1 for none).
int lessonRowIndex(int inClassRow, int nextTaskRow);

// The lesson time box after one minute: its value (a non-number counts as 0)
// less one, written as the box shows numbers ("11", "-1", "11.5").
std::string lessonTimeAfterTick(std::string_view timeText);
std::string lessonTimeText(double minutes);

// The tick at which the lesson's time runs out: the minutes left were above
// zero and are now zero or less (a non-number counts as 0). Later overtime
// ticks, and a lesson started with no time left, are not it.
bool lessonTimeIsUp(std::string_view timeBefore, std::string_view timeAfter);

// "下课时间到" (GBK): the toast when a lesson's time is up.
std::string lessonOverText();

// How the countdown line looks at a given number of minutes left.
enum class LessonColour {
    Unchanged, // more than ten minutes left: the line keeps its colour
    Red,       // the last ten minutes, 10 down to 0
    Overtime,  // past the end: black, under the words "已拖课时间"
};
LessonColour lessonColour(double minutesLeft);

// "已拖课时间" (GBK): the upper line during overtime.
std::string overtimeCaption();

// The page count kept at the end of a class line (GBK): "  ppt页数：" + pages,
// and one space when the count's value is 9 or less (a non-number counts as
// 0), so that the line's last two bytes always hold the count.
std::string pageSuffix(std::string_view pages);

// The warning balloon (GBK): "还有" + minutes + "分钟后就下课了，请注意时间！".
std::string lessonWarningText(std::string_view minutes);

// The warning is due when the warning box reads exactly what the lesson time
// box now reads; an empty warning box never matches.
bool lessonWarningDue(std::string_view warningText, std::string_view timeText);

// One class line that takes a page count: the list row gets `rowText`, the
// table gets `storedText` (the same without the skip mark, which lives only in
// the list) in field `weekday` of record `slot`.
struct PageCountWrite {
    int row = 0;
    std::string rowText;
    std::string storedText;
    int slot = 0;
    int weekday = 0;
    friend bool operator==(const PageCountWrite&, const PageCountWrite&) = default;
};

// Every row of `className` (GBK, as the line reader cuts it) in list order,
// each with the page suffix appended once. Rows whose weekday or slot cannot be
// read are left out: there is no place in the table to put them.
std::vector<PageCountWrite> pageCountWrites(const std::vector<std::string>& rows, std::string_view className,
                                            std::string_view pages);

} // namespace tidelark
