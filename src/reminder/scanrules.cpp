/*
 * Decides, from the schedule list's GBK rows and the clock's hour and minute, which of today's
 * classes comes next and whether a reminder falls due. Times are compared as GBK text such as
 * "9时5分", so a row's start and the clock must produce the same spelling to match. walkSchedule
 * picks the next row; the minute tests read that row, and toastRepeatAt and displayStateFor turn
 * minutes and row indices into a repeat kind and a display state.
 */
#include "reminder/scanrules.h"

#include "store/entryline.h"
#include "text/gbk.h"

namespace tidelark {

namespace {

std::string hourText(int hour) {
    return std::to_string(hour) + gbk("时");
}

} // namespace

std::string clockMinuteText(int hour, int minute) {
    return hourText(hour) + std::to_string(minute) + gbk("分");
}

bool rowIsToday(std::string_view row, int todayWeekday) {
    return ScheduleEntryLine::weekdayText(row) == gbk("星期") + std::to_string(todayWeekday);
}

ScheduleWalk walkSchedule(const std::vector<std::string>& rows, int todayWeekday, int hour, int minute,
                          bool countPast) {
    ScheduleWalk walk;
    int earliestStart = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int r = static_cast<int>(i);
        const std::string& row = rows[i];
        if (ScheduleEntryLine::isSkipped(row) || !rowIsToday(row, todayWeekday)) {
            continue;
        }
        const std::string rowHour = ScheduleEntryLine::startHourText(row);
        bool toCome = false;
        int startHour = hour;
        if (rowHour == hourText(hour)) {
            // Equal minutes count as to come, so within its start minute a class is still the next
            // one.
            toCome = minute <= ScheduleEntryLine::startMinute(row);
        } else {
            // Matches the row's hour text against each later hour up to 23; with no match toCome
            // stays false and the row counts as begun.
            for (int later = hour + 1; later <= 23 && !toCome; ++later) {
                toCome = rowHour == hourText(later);
                startHour = later;
            }
        }
        if (!toCome) {
            // Begun this hour or in an earlier one (or a time that matches no hour).
            if (countPast) {
                ++walk.classesPast;
            }
            continue;
        }
        // Classes added during the run, by hand or by an import, come at the end
        // of the list whatever their time: the earliest one is next, so that none
        // is passed over unannounced. Of two at the same minute the first row wins.
        const int start = startHour * 60 + ScheduleEntryLine::startMinute(row);
        // The strict comparison keeps the first row of a tie.
        if (walk.nextTaskRow == -1 || start < earliestStart) {
            walk.nextTaskRow = r;
            earliestStart = start;
        }
    }
    // With no class to come the selection rests on the last row, or -1 for an empty list.
    walk.selectedRow = walk.nextTaskRow != -1 ? walk.nextTaskRow : static_cast<int>(rows.size()) - 1;
    return walk;
}

std::string startTimeWithMinute(std::string_view row) {
    if (row.empty()) {
        return {};
    }
    return ScheduleEntryLine::startTimeText(row) + gbk("分");
}

bool isFiveMinutesBefore(std::string_view nextRow, int hour, int minute, int leadMinutes) {
    if (nextRow.empty()) {
        return false;
    }
    int m = minute + leadMinutes;
    int h = hour;
    // Only one carry is made and the hour is not wrapped: 23:58 with a lead of 5 compares against
    // 24时3分.
    if (m >= 60) {
        m -= 60;
        h += 1;
    }
    return startTimeWithMinute(nextRow) == clockMinuteText(h, m);
}

bool isStartMinute(std::string_view nextRow, int hour, int minute) {
    return !nextRow.empty() && startTimeWithMinute(nextRow) == clockMinuteText(hour, minute);
}

// Example: start 480, lesson 45: now 475 gives Before with 5 left, now 500 gives Started, and now
// 525 gives None.
ToastRepeat toastRepeatAt(int startMinute, int nowMinute, int lessonMinutes) {
    if (nowMinute < startMinute) {
        return {ToastRepeat::Kind::Before, startMinute - nowMinute};
    }
    if (nowMinute < startMinute + lessonMinutes) {
        return {ToastRepeat::Kind::Started, 0};
    }
    return {};
}

DisplayState displayStateFor(int nextTaskRow, int inClassRow) {
    if (nextTaskRow == -1) {
        // An inClassRow of -2 means no class is in progress.
        return inClassRow == -2 ? DisplayState::Idle : DisplayState::InClass;
    }
    return nextTaskRow == inClassRow ? DisplayState::NextIsInProgress : DisplayState::NextClass;
}

} // namespace tidelark
