#pragma once

#include "online/endpoints.h"
#include "online/fetch.h"
#include "panel/panelcommands.h"
#include "platform/autostart.h"
#include "platform/ringplayer.h"
#include "platform/screencapture.h"
#include "program/programparts.h"
#include "program/programstate.h"
#include "reminder/notificationtoast.h"
#include "schoolfeed/schoolfeed.h"
#include "schoolfeed/schoolfeedconfig.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QTranslator;

namespace tidelark {

class ClassroomTools;
class BellClock;
class Clock;
class DayLists;
class Dialogs;
class FloatingStatusWindow;
class FloatingWindowCommands;
class HealthReminder;
class InstanceChannel;
class LessonController;
class MainPanel;
class NewsHeadline;
class ScheduleDatabase;
class ScheduleEditor;
class ScheduleList;
class ScheduleScan;
class SchoolFeedFeature;
class SchoolFeedPoller;
class SettingsStore;
class SettingsWindow;
class SingleInstanceLock;
class SpecialDaysDialog;
class TrayIcon;
class UpdateCheck;
class UpdateDownloader;
class WeatherBoard;

// What the program takes from its surroundings. Every field has the real thing
// as its default; tests replace what they must control.
struct AppEnvironment {
    std::filesystem::path dataDirectory;          // empty: the program's directory
    std::filesystem::path lockFile;               // empty: the per-user lock file
    const Clock* clock = nullptr;                 // null: the machine's clock
    Dialogs* dialogs = nullptr;                   // null: real message boxes
    std::unique_ptr<RingPlayer> ring;             // null: Qt Multimedia, made at the first ring
    int toastDisplayMs = 20000;                   // how long a toast stays
    QRect toastScreen;                            // empty: the primary screen
    std::function<void(const QString&)> openLink; // empty: the default browser
    std::function<void()> endProgram;             // empty: leave the event loop with code 0
    bool runTimers = true;                        // false: a test drives the scan by hand
    std::function<bool()> trayAvailable;          // empty: ask the desktop whether it has a tray
    // empty: ask the display whether it lets the program read the screen and place its windows
    std::function<bool()> displayAllows;
    Endpoints endpoints = Endpoints::built(); // the services' addresses
    // Limits of the fetches the interface waits on (weather, timed news, update check)
    // and of those on worker threads (the news at start and after a scan).
    FetchLimits interfaceFetchLimits = kInterfaceFetchLimits;
    FetchLimits backgroundFetchLimits;
    std::unique_ptr<ScreenCapture> screenCapture; // null: the screen, as the session allows
    std::filesystem::path desktopDirectory;       // empty: the user's desktop directory
    // null: the desktop's list of programs started with it
    std::unique_ptr<Autostart> autostart;
    // unset: the rings that come with the program
    std::optional<std::filesystem::path> ringFolder;
    // The school's feed. unset: the [school] group of the configuration files, read
    // after the panel's first paint; a feed that is not set up runs nothing at all.
    std::optional<SchoolFeedConfig> schoolFeed;
    FetchLimits schoolFeedFetchLimits;
    std::function<double()> pollRandom; // the poll spread's random numbers in [0, 1); empty: random
};

// The running program: start-up, the windows that live for the whole run, the
// tray icon, and the commands of the menus and the title strip.
class Application : public QObject {
    Q_OBJECT
public:
    explicit Application(AppEnvironment environment);
    ~Application() override;

    // Start-up, in order. False when another copy already runs: the teacher has
    // been told and the program should end with code 0.
    bool start();

    ProgramState& state() { return state_; }
    MainPanel& panel() { return *panel_; }
    // The working copy of the schedule that the reminders read, made at start-up.
    ScheduleList& scheduleList() { return *scheduleList_; }
    // The schedule editor, built hidden the first time it is asked for (the
    // teacher opening it, or a test); kept for the rest of the run.
    ScheduleEditor& editor();
    FloatingStatusWindow& floating() { return *floating_; }
    TrayIcon& tray() { return *tray_; }
    ScheduleScan& scan() { return *scan_; }
    DayLists& dayLists() { return *dayLists_; }
    ScheduleDatabase& table() { return *table_; }
    SettingsStore& settings() { return *settings_; }
    Dialogs& dialogs() { return *dialogs_; }
    const Clock& clock() const { return *clock_; }
    // The clock every reminder decision reads: the computer's, moved by the bell offset.
    BellClock& bellClock() { return *bellClock_; }
    const Endpoints& endpoints() const { return env_.endpoints; }
    RingPlayer& ring() { return *ring_; }
    LessonController& lesson() { return *lesson_; }
    UpdateDownloader& updateDownloader() { return *updateDownloader_; }
    NewsHeadline& news() { return *news_; }
    WeatherBoard& weather() { return *weather_; }
    ClassroomTools& tools() { return *tools_; }
    HealthReminder& health() { return *health_; }
    // The school's feed, once it runs (after the panel's first paint, when set up); else null.
    SchoolFeedPoller* schoolFeed() const;
    // The open settings window, or null.
    SettingsWindow* settingsWindow() const;

    // Where the unreadable schedule file was kept, when start-up found one.
    const std::filesystem::path& keptUnreadableTable() const { return keptUnreadable_; }

    // The commands of the tray icon, the menus and the title strip.
    PanelCommands& panelCommands() { return *panelCommands_; }
    void hidePanel() { panelCommands_->hidePanel(); }
    // 图片框1: the editor comes up in place of the panel; closing it brings the panel back.
    void openScheduleEditor();
    // "设置" and 图形按钮3: the panel steps aside while the settings window is open.
    void openSettings();
    // The main menu's "调休与放假…": special days, the bell offset, schedule exchange.
    void openSpecialDays();
    // The school's notices whose time has come, each once, as news toasts (from the
    // scan timer's tick and when a feed comes in).
    void showSchoolNotices();

private:
    void applyStoredSettings();
    void createFeatures();
    void onFirstActivation();
    void startNews();
    // How every toast of the program is shown (display time, screen, ring, link opener).
    ToastOptions toastTemplate();

    AppEnvironment env_;
    std::unique_ptr<Clock> ownClock_;
    std::unique_ptr<Dialogs> ownDialogs_;
    const Clock* clock_ = nullptr;
    std::unique_ptr<BellClock> bellClock_;
    Dialogs* dialogs_ = nullptr;
    std::unique_ptr<RingPlayer> ring_;
    std::unique_ptr<UpdateDownloader> updateDownloader_; // the program's one downloader, made before any window
    std::unique_ptr<SingleInstanceLock> lock_;
    std::unique_ptr<InstanceChannel> channel_; // a second launch calls here
    std::unique_ptr<QTranslator> translator_;
    std::filesystem::path dataDir_;
    std::unique_ptr<ScheduleDatabase> table_;
    std::unique_ptr<SettingsStore> settings_;
    ProgramState state_;
    std::unique_ptr<MainPanel> panel_;
    std::unique_ptr<PanelCommands> panelCommands_;
    ToastOptions toast_;
    std::unique_ptr<ScheduleList> scheduleList_;
    std::unique_ptr<ScheduleEditor> editor_; // null until the teacher first opens it
    std::unique_ptr<FloatingStatusWindow> floating_;
    std::unique_ptr<TrayIcon> tray_;
    std::unique_ptr<ProgramParts> parts_; // what every feature is handed
    std::unique_ptr<ScheduleScan> scan_;
    std::unique_ptr<FloatingWindowCommands> floatingCommands_;
    std::unique_ptr<LessonController> lesson_;
    std::unique_ptr<DayLists> dayLists_;
    std::unique_ptr<UpdateCheck> updateCheck_;
    std::unique_ptr<NewsHeadline> news_;
    std::unique_ptr<WeatherBoard> weather_;
    std::unique_ptr<ScreenCapture> capture_;
    std::unique_ptr<ClassroomTools> tools_;
    std::unique_ptr<Autostart> autostart_;
    std::unique_ptr<HealthReminder> health_;
    QPointer<SettingsWindow> settingsWindow_;
    std::filesystem::path keptUnreadable_;
    QPointer<SpecialDaysDialog> specialDays_; // open while the teacher works in it
    std::unique_ptr<SchoolFeedFeature> schoolFeed_;
    bool newsStarted_ = false;      // the panel is up: the news line fetches
    bool newsFetchWaiting_ = false; // a scan found the line empty before that
};

} // namespace tidelark
