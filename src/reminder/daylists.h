#pragma once

#include "program/programparts.h"

#include <QObject>

namespace tidelark {

class MainPanel;
class ScheduleDatabase;
class ScheduleList;
class ScheduleScan;
struct ProgramState;

// The lower half of the main panel: the today and week lists that unfold over
// the panel, and skipping or restoring the next class for today.
class DayLists : public QObject {
    Q_OBJECT
public:
    static constexpr int kUnfoldedHeight = 220;

    // Connects the panel's list buttons and its skip and restore commands.
    DayLists(const ProgramParts& parts, ScheduleScan& scan, QObject* parent = nullptr);

    // 按钮显示隐藏今日 and 按钮显示隐藏全部: each toggles its own list and switches
    // over when the other one is showing. The lists are read from the table, so
    // they never show a skip mark.
    void toggleTodayList();
    void toggleWeekList();
    bool weekListShown() const { return weekList_; }

    // Sets the next class aside for today (in the working list only) and finds the next one.
    void skipNextClass();
    // Brings every skipped class back from the table.
    void restoreSkippedClasses();

private:
    void unfold();
    void fold();
    void fillList(bool wholeWeek);
    void toggleList(bool wholeWeek);
    void setListButtonsEnabled(bool enabled);

    MainPanel& panel_;
    ScheduleDatabase& table_;
    ScheduleList& scheduleList_;
    ScheduleScan& scan_;
    ProgramState& state_;
    bool weekList_ = false;
};

} // namespace tidelark
