#pragma once

#include "reminder/notificationtoast.h"

#include <functional>
#include <string>

namespace tidelark {

class Clock;
class FloatingStatusWindow;
class MainPanel;
class RingPlayer;
class ScheduleDatabase;
class ScheduleList;
class SettingsStore;
class TrayIcon;
struct ProgramState;
struct WeekOfDay;

// Everything the scan reads and writes.
struct ScanContext {
    ProgramState& state;
    MainPanel& panel;
    ScheduleList& scheduleList; // the working copy of the schedule
    FloatingStatusWindow& floating;
    TrayIcon& tray;
    ScheduleDatabase& table;
    const SettingsStore& settings;
    const Clock& clock;
    RingPlayer& ring;
    // How a toast is shown (display time, link opener, screen); the scan fills in the message.
    ToastOptions toastTemplate;
    // Starts the news fetch when the news line is empty; may be empty.
    std::function<void()> startNewsFetch;
};

// The once-a-minute walk over today's classes that chooses the next class,
// rings and reminds, and refreshes every status text.
class ScheduleScan {
public:
    explicit ScheduleScan(ScanContext context);

    // The scan timer's tick: runs the scan when the clock has reached a new minute.
    void onTimerTick();
    // The scan itself.
    void run();
    // The class toast about the class of `line`, with its message (GBK). When it
    // times out unclicked, it is owed again at the end of the following scans.
    void showClassToast(const std::string& line, const std::string& message);
    // Greeting and date on the main panel.
    void writeGreeting();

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

    ScanContext c_;
};

} // namespace tidelark
