#pragma once

#include "calendar/specialdays.h"

#include <optional>
#include <string>

namespace tidelark {

// The reminder state the whole program shares, under the names the teacher's
// program has always used. Texts are GBK bytes. Only the interface thread
// touches it.
struct ProgramState {
    int todayWeekday = 1;         // 1 = Monday ... 7 = Sunday
    int nextTaskRow = -1;         // row of the next class in the schedule list; -1 = none
    int inClassRow = -2;          // row whose start the scan last rang; -2 = no class in progress
    bool firstScanPending = true; // the next scan recounts the classes already past
    int tasksPassedToday = 0;
    int hoursToNextClass = 0;
    int minutesToNextClass = 0;
    std::string lastAnnouncedClass;  // class name of the next class at the end of the previous scan
    bool toastRepeatPending = false; // a class toast timed out and is shown again
    std::string toastRepeatLine;     // the class line that toast was about
    std::string lastScanMinuteText;  // clock minute in which the scan timer last looked
    std::string skinTextColour;      // "白色", "黑色" or empty, by the applied skin
    std::string announcedStart;      // minute and row of the class start last rung, so it rings once

    // Day the reminders were set up for; a run that crosses midnight starts the new day afresh.
    int dayYear = 0;
    int dayMonth = 0;
    int dayOfMonth = 0;

    // The school's feed, as followed: its special days and its bell offset. The
    // teacher's own rules for a date and own offset win over them.
    SpecialDays schoolDays;
    std::optional<int> schoolBellOffset;
    // News, weather and update check.
    std::string newsLink;
    bool toastIsNews = false;
    std::string lastNewsCaption;
    bool weatherRetried = false;
    int weatherRetryCountdown = 0;
    std::string updateNotesSection;
    std::string captionAtCheck;
    std::string newestVersionText;
    std::string updateNotesText;
};

} // namespace tidelark
