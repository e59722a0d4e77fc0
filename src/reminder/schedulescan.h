#pragma once

#include "program/programparts.h"

#include <QObject>

#include <functional>
#include <string>

namespace tidelark {

struct WeekOfDay;

// The once-a-minute walk over today's classes that chooses the next class,
// rings and reminds, and refreshes every status text.
class ScheduleScan : public QObject {
    Q_OBJECT
public:
    // `startNewsFetch` starts the news fetch when the news line is empty; may be empty.
    ScheduleScan(const ProgramParts& parts, std::function<void()> startNewsFetch, QObject* parent = nullptr);

    // The scan timer's tick: runs the scan when the clock has reached a new minute.
    void onTimerTick();
    // The scan itself.
    void run();
    // The class toast about the class of `line`, with its message (GBK). When it
    // times out unclicked, it is owed again at the end of the following scans.
    void showClassToast(const std::string& line, const std::string& message);
    // Greeting and date on the main panel.
    void writeGreeting();

signals:
    // The scan timer ticked and the scan, if the minute was new, has run (not after a
    // call of onTimerTick from elsewhere).
    void ticked();

private:
    void startNewDayIfDateChanged();
    // The floating window as one scan leaves it: shown at once when the
    // "xfc.dll" gate keeps it, otherwise held back unless a toast comes first.
    struct FloatingHold {
        bool gateOpen = false;
        bool held = false;
    };
    bool floatingGateOpen() const;
    void showFloating();
    void showFloating(FloatingHold& hold);
    void showHeldWindowsBeforeToast(FloatingHold& hold);
    void showDisplayState(FloatingHold& hold);
    void testReminders(int selectedRow, bool recounting, FloatingHold& hold);
    void writeCounters(const WeekOfDay& thisWeek);
    // The owed class toast again, saying what is true at this minute; dropped once
    // the lesson has begun, the class is gone from the list or its lesson time has passed.
    void repeatClassToast();
    std::string row(int index) const;

    ProgramParts parts_;
    std::function<void()> startNewsFetch_;
};

} // namespace tidelark
