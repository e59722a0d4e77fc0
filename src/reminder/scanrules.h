#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tidelark {

// The decisions of the once-a-minute schedule scan, on the rows of the
// schedule list (GBK class lines) and the clock's hour and minute.

// "9时5分": the clock text by which the scan timer notices a new minute.
std::string clockMinuteText(int hour, int minute);

// Whether a row is one of today's classes: bytes 1-6, spaces removed, read "星期" + weekday.
bool rowIsToday(std::string_view row, int todayWeekday);

struct ScheduleWalk {
    int nextTaskRow = -1; // today's earliest class still to come (the first row of a tie); -1 = none
    int selectedRow = -1; // where the list's selection rests: the next class, else the last row
    int classesPast = 0;  // today's classes the walk passed as begun (counted only when asked)
};

// Walks every row: skipped rows and other days are passed over; a class of
// today in the current hour is to come while its minute has not passed, one in
// a later hour is to come, anything else has begun. The earliest class to come
// is next, whatever its place in the list.
ScheduleWalk walkSchedule(const std::vector<std::string>& rows, int todayWeekday, int hour, int minute, bool countPast);

// The next class's start, "8时5分", read from its row (empty for no row).
std::string startTimeWithMinute(std::string_view row);

// The reminder before the class: its start text equals the clock `leadMinutes`
// on (five unless the school chose otherwise).
bool isFiveMinutesBefore(std::string_view nextRow, int hour, int minute, int leadMinutes = 5);

// The class starts in this very minute.
bool isStartMinute(std::string_view nextRow, int hour, int minute);

// What an unclicked class toast says when it comes back at a later minute: how
// many minutes are left before the class, that it has begun, or nothing once the
// class's lesson time has passed (the teacher is in class or has missed it).
struct ToastRepeat {
    enum class Kind { None, Before, Started };
    Kind kind = Kind::None;
    int minutesLeft = 0; // before the class only
};

// `startMinute` and `nowMinute` are minutes of the day; `lessonMinutes` the school's lesson length.
ToastRepeat toastRepeatAt(int startMinute, int nowMinute, int lessonMinutes);

enum class DisplayState {
    Idle,             // no class left, none in progress
    InClass,          // a class in progress, none after it
    NextClass,        // a class to come
    NextIsInProgress, // the class that just started is still the next one (its start minute)
};

DisplayState displayStateFor(int nextTaskRow, int inClassRow);

} // namespace tidelark
