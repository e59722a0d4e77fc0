#pragma once

// Builds the whole program offscreen for a test: a fake clock, a temporary data
// directory, pre-answered dialogs, a ring that only records, short toasts and
// no running timers (the test drives the scan).

#include "app/application.h"
#include "gui/support/fakescreencapture.h"
#include "gui/support/toastonscreen.h"
#include "platform/autostart.h"
#include "platform/ringplayer.h"
#include "reminder/notificationtoast.h"
#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "support/fakeclock.h"
#include "support/loopbackserver.h"
#include "support/tempdir.h"
#include "text/gbk.h"
#include "ui/dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

namespace tidelark::testing {

class RecordingRing final : public RingPlayer {
public:
    void play(const QString& path) override { played.append(path); }
    void stop() override { ++stops; }
    QStringList played;
    int stops = 0;
};

// One class line as the editor stores it: weekday 1-7, class name (UTF-8), time, slot.
inline std::string classLine(int weekday, const char* className, int hour, int minute, int slot) {
    const char* part = hour <= 12 ? "早上" : hour <= 17 ? "下午" : "晚上";
    return ScheduleEntryLine::build(weekday, gbk(part), gbk("第1节"), gbk(className), hour, minute, slot);
}

struct AppHost {
    TempDir dir;
    FakeClock clock;
    Dialogs dialogs;
    RecordingRing* ring = nullptr;
    FakeScreenCapture* capture = nullptr;
    int endRequests = 0;
    int toastMs = 150; // short toasts keep the tests quick
    QRect toastScreen{0, 0, 1280, 1024};
    // true: as on a desktop with a notification area; unset: ask the real desktop
    std::optional<bool> hasTray = true;
    // false: as on Wayland itself, no screen reading, no placing; unset: ask the real display
    std::optional<bool> displayAllows = true;
    bool realCapture = false;       // true: the screenshot captures the real screen
    std::filesystem::path lockFile; // empty: one of the test's own
    QStringList openedLinks;
    // Services on a loopback port nobody listens on: the fetches fail at once, never reaching out.
    Endpoints endpoints = unreachableEndpoints();
    // The limits of the fetches the interface waits on.
    FetchLimits interfaceFetchLimits = kInterfaceFetchLimits;
    // The rings that come with the program: none.
    std::filesystem::path ringFolder;
    // No school feed unless a test sets one: the machine's own configuration is never read.
    SchoolFeedConfig schoolFeed;
    std::unique_ptr<Application> app;

    AppHost() {
        dialogs.setUnattended(true);
        clock.setDate(2026, 12, 14, 1); // a Monday
    }

    // Stores classes in the table before the program starts, as a previous run would have.
    void storeClasses(std::initializer_list<std::string> lines) {
        ScheduleDatabase table;
        table.open(dir / "Tidelark.edb");
        for (const std::string& line : lines) {
            const int day = ScheduleEntryLine::weekdayDigit(line);
            table.goToRecord(ScheduleEntryLine::slotNumber(line));
            table.writeText(day, line);
        }
    }

    Application& start(int hour, int minute) {
        clock.setTime(hour, minute);
        AppEnvironment env;
        env.dataDirectory = dir.path();
        env.lockFile = lockFile.empty() ? dir / "lock" : lockFile;
        env.clock = &clock;
        env.dialogs = &dialogs;
        auto recording = std::make_unique<RecordingRing>();
        ring = recording.get();
        env.ring = std::move(recording);
        auto fakeCapture = std::make_unique<FakeScreenCapture>();
        capture = fakeCapture.get();
        env.screenCapture = realCapture ? makeScreenCapture() : std::move(fakeCapture);
        env.desktopDirectory = dir / "Desktop";
        env.toastDisplayMs = toastMs;
        env.toastScreen = toastScreen;
        env.openLink = [this](const QString& link) {
            openedLinks.append(link);
        };
        env.endpoints = endpoints;
        env.endProgram = [this] {
            ++endRequests;
        };
        env.runTimers = false;
        env.interfaceFetchLimits = interfaceFetchLimits;
        env.autostart = std::make_unique<XdgAutostart>(autostartFolder(), executable());
        env.ringFolder = ringFolder;
        env.schoolFeed = schoolFeed;
        env.pollRandom = [] {
            return 0.5; // the poll spread's middle: exactly the school's interval
        };
        if (hasTray.has_value()) {
            env.trayAvailable = [this] {
                return *hasTray;
            };
        }
        if (displayAllows.has_value()) {
            env.displayAllows = [this] {
                return *displayAllows;
            };
        }
        app = std::make_unique<Application>(std::move(env));
        if (!app->start()) {
            app.reset();
        }
        return *app;
    }

    static Endpoints unreachableEndpoints() {
        const std::string host = "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort());
        return Endpoints{host + "/", host + "/tb.q?cid=tb.tq&cin=&city=", host + "/notes.html",
                         host + "/UploadFiles/Tidelark.zip"};
    }
    // The desktop's autostart folder, and where the program's executable would be:
    // a test makes that file to let the start-up entry be written.
    std::filesystem::path autostartFolder() const { return dir / "autostart"; }
    std::filesystem::path executable() const { return dir / "bin" / kExecutableName; }
};

// With TIDELARK_SHOTS set to a directory, saves a picture of the window there,
// so a person can look at what the test built.
inline void saveShot(QWidget* window, const QString& name) {
    const QString dir = qEnvironmentVariable("TIDELARK_SHOTS");
    if (!dir.isEmpty()) {
        window->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

} // namespace tidelark::testing
