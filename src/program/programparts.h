#pragma once

namespace tidelark {

class BellClock;
class Clock;
class Dialogs;
class FloatingStatusWindow;
class MainPanel;
class PanelCommands;
class RingPlayer;
class ScheduleDatabase;
class ScheduleList;
class SettingsStore;
class TrayIcon;
struct ProgramState;
struct ToastOptions;

// The parts of the running program that every feature is handed: made once at
// start, they live for the whole run and outlive every feature. A feature keeps
// this and its own few inputs, and connects its own menu items and timers.
struct ProgramParts {
    ProgramState& state;          // the reminder state the program shares
    ScheduleDatabase& table;      // the schedule's file
    SettingsStore& settings;      // the small settings files beside it
    const Clock& clock;           // the computer's clock
    BellClock& bell;              // the reminders' clock: the computer's, moved by the bell offset
    Dialogs& dialogs;             // message boxes and the file dialogs
    RingPlayer& ring;             // the class ring
    MainPanel& panel;             // the main panel with its menus and timers
    TrayIcon& tray;               // the tray icon and its balloons
    PanelCommands& panelCommands; // showing and hiding the panel, ending the program
    ScheduleList& scheduleList;   // the working copy of the schedule the reminders read
    FloatingStatusWindow& floating;
    // How every toast of the program is shown (display time, screen, ring, link opener);
    // a feature copies it and adds its message.
    const ToastOptions& toast;
    bool runTimers; // false: a test drives the timers by hand
};

} // namespace tidelark
