#include "app/application.h"

#include "calendar/specialdays.h"
#include "lesson/lessoncontroller.h"
#include "online/newsheadline.h"
#include "online/updatecheck.h"
#include "online/updatedownloader.h"
#include "online/weatherboard.h"
#include "panel/mainpanel.h"
#include "panel/trayicon.h"
#include "panel/windoweffects.h"
#include "platform/autostart.h"
#include "platform/bellclock.h"
#include "platform/clock.h"
#include "platform/instancechannel.h"
#include "platform/programdir.h"
#include "platform/ringplayer.h"
#include "platform/singleinstance.h"
#include "reminder/daylists.h"
#include "reminder/floatingcommands.h"
#include "reminder/floatingstatuswindow.h"
#include "reminder/notificationtoast.h"
#include "reminder/schedulescan.h"
#include "schedule/scheduleeditor.h"
#include "schedule/schedulelist.h"
#include "schedule/specialdaysdialog.h"
#include "schoolfeed/schoolfeedfeature.h"
#include "schoolfeed/schoolfeedpoller.h"
#include "schoolfeed/schoolfeedstrip.h"
#include "settings/applyskin.h"
#include "settings/settingswindow.h"
#include "settings/skins.h"
#include "store/scheduledatabase.h"
#include "store/settingsstore.h"
#include "store/tableopening.h"
#include "text/gbk.h"
#include "tools/classroomtools.h"
#include "tools/healthreminder.h"
#include "ui/dialogs.h"
#include "ui/qtext.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <utility>

namespace tidelark {

namespace {

// How long a second launch waits for the running copy to answer.
constexpr int kRunningCopyAnswerMs = 1000;

} // namespace

Application::Application(AppEnvironment environment) : env_(std::move(environment)) {
    if (env_.clock == nullptr) {
        ownClock_ = std::make_unique<SystemClock>();
        clock_ = ownClock_.get();
    } else {
        clock_ = env_.clock;
    }
    bellClock_ = std::make_unique<BellClock>(*clock_);
    if (env_.dialogs == nullptr) {
        ownDialogs_ = std::make_unique<Dialogs>();
        dialogs_ = ownDialogs_.get();
    } else {
        dialogs_ = env_.dialogs;
    }
    ring_ = env_.ring ? std::move(env_.ring) : makeDeferredRingPlayer();
    capture_ = env_.screenCapture ? std::move(env_.screenCapture) : makeScreenCapture();
    dataDir_ = env_.dataDirectory.empty() ? programDirectory() : env_.dataDirectory;
    updateDownloader_ = std::make_unique<UpdateDownloader>(*clock_);
    autostart_ = env_.autostart ? std::move(env_.autostart) : makeAutostart();
}

Application::~Application() {
    channel_.reset();       // no second launch is answered while the windows go
    schoolFeed_.reset();    // a look at the school's server is abandoned, not waited out
    delete settingsWindow_; // it works on the panel and the table
    updateCheck_.reset();
    // The special-days window works on the table and the schedule list.
    delete specialDays_;
    // The lesson dialog and the tools work on the windows below: they go first.
    tools_.reset();
    lesson_.reset();
    // The scan and the windows refer to each other's parts: take the scan down first.
    dayLists_.reset();
    floatingCommands_.reset();
    scan_.reset();
    // The news line drops what its fetches would still write before the panel goes.
    news_.reset();
    weather_.reset();
    floating_.reset();
    editor_.reset();
    panelCommands_.reset();
    tray_.reset();
    panel_.reset();
}

bool Application::start() {
    // One interface font, so every machine shows the panel alike.
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(13);
    QApplication::setFont(font);

    // Standard buttons (确定, 取消, 是, 否) in Chinese.
    translator_ = std::make_unique<QTranslator>();
    if (translator_->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator_.get());
    }

    // 1. One copy at a time.
    lock_ = std::make_unique<SingleInstanceLock>();
    const auto lockFile = env_.lockFile.empty() ? SingleInstanceLock::defaultPath() : env_.lockFile;
    switch (lock_->acquire(lockFile)) {
    case SingleInstanceLock::Outcome::Acquired:
        break;
    case SingleInstanceLock::Outcome::HeldElsewhere:
        // The running copy comes forward instead; only when it does not answer is the teacher told.
        if (!InstanceChannel::callRunningCopy(InstanceChannel::socketFor(lockFile), kRunningCopyAnswerMs)) {
            dialogs_->message(nullptr, QStringLiteral("Tidelark"), QStringLiteral("该程序已经在运行"));
        }
        return false;
    case SingleInstanceLock::Outcome::Failed:
        // Without the lock nobody can tell whether a copy already runs; two copies
        // would ring twice and write the schedule over each other.
        dialogs_->message(
            nullptr, QStringLiteral("Tidelark"),
            QStringLiteral("无法确认本程序是否已在运行：锁文件无法使用。\n%1\n（%2）\n"
                           "为免同时运行两份，程序不会启动。")
                .arg(QString::fromStdString(lockFile.string()), QString::fromLocal8Bit(std::strerror(lock_->error()))),
            Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
        return false;
    }

    channel_ = std::make_unique<InstanceChannel>();
    channel_->listen(InstanceChannel::socketFor(lockFile), [this] { panelCommands_->bringForward(); });

    settings_ = std::make_unique<SettingsStore>(dataDir_);
    settings_->removeLeftoverTempFiles();
    panel_ = std::make_unique<MainPanel>();
    tray_ = std::make_unique<TrayIcon>();
    tray_->setContextMenu(panel_->trayMenu);

    // 2-4. The table, the reminder state, today.
    OpenedTable opened = openScheduleTable(dataDir_, *clock_, *dialogs_);
    table_ = std::move(opened.table);
    keptUnreadable_ = std::move(opened.keptUnreadable);
    state_.inClassRow = -2;
    state_.nextTaskRow = -1;
    state_.firstScanPending = true;
    // The bell offset and the special days come with the schedule's file.
    bellClock_->setOffsetSeconds(loadBellOffset(*table_));
    const LocalDateTime now = bellClock_->now();
    if (!dropPastSpecialDays(*table_, CalendarDate::of(now))) {
        // Harmless for today (past rules match no date to come), but worth a line for whoever looks.
        std::fprintf(stderr, "Tidelark: past special days could not be removed from the schedule's file\n");
    }
    state_.todayWeekday = classesWeekdayFor(now, loadSpecialDays(*table_));
    state_.dayYear = now.year;
    state_.dayMonth = now.month;
    state_.dayOfMonth = now.day;

    // 5-10. Stored settings.
    applyStoredSettings();

    // 11-13. The windows that live for the whole run, and every feature.
    createFeatures();

    // 14. The first scan, then the panel and the scan timer.
    scan_->run();
    panel_->show();
    if (env_.runTimers) {
        panel_->scanTimer->start(1000);
        panel_->newsTimer->start(300000);
    }
    return true;
}

void Application::applyStoredSettings() {
    table_->goToRecord(1);
    applySkin(table_->readText(gbk("皮肤")), SkinCaller::StartUp, *panel_, state_, *table_);
    panel_->ringPathEdit->setText(fromGbk(settings_->readSettingText(SettingsStore::kRingFile)));

    table_->goToRecord(1);
    const bool onTop = table_->readNumber(gbk("总在最前")) != 1;
    panel_->alwaysOnTopAction->setChecked(onTop);
    panel_->setAlwaysOnTop(onTop);

    const int healthMs = settings_->healthPeriodFromStore();
    if (healthMs > 0 && env_.runTimers) {
        panel_->healthTimer->start(healthMs);
    } else {
        panel_->healthTimer->setInterval(healthMs);
    }
}

void Application::createFeatures() {
    panelCommands_ = std::make_unique<PanelCommands>(
        PanelCommands::Inputs{*panel_, *tray_, *table_, *settings_, *clock_, env_.trayAvailable, env_.endProgram});
    // The schedule the reminders work on, without its editor: the teacher opens that rarely.
    scheduleList_ = std::make_unique<ScheduleList>(*table_);
    scheduleList_->loadScheduleList();
    floating_ = std::make_unique<FloatingStatusWindow>(state_, *scheduleList_);
    toast_ = toastTemplate();
    parts_ = std::make_unique<ProgramParts>(ProgramParts{state_, *table_, *settings_, *clock_, *bellClock_, *dialogs_,
                                                         *ring_, *panel_, *tray_, *panelCommands_, *scheduleList_,
                                                         *floating_, toast_, env_.runTimers});
    const ProgramParts& parts = *parts_;

    news_ = std::make_unique<NewsHeadline>(
        parts, NewsInputs{env_.endpoints.news, env_.openLink, env_.interfaceFetchLimits, env_.backgroundFetchLimits});
    weather_ = std::make_unique<WeatherBoard>(parts, WeatherInputs{env_.endpoints.weather, env_.interfaceFetchLimits});
    scan_ = std::make_unique<ScheduleScan>(parts, [this] {
        if (newsStarted_) {
            news_->fetchOnWorker();
        } else {
            newsFetchWaiting_ = true; // filled once the panel is up
        }
    });
    scan_->writeGreeting();
    floatingCommands_ = std::make_unique<FloatingWindowCommands>(parts);
    lesson_ = std::make_unique<LessonController>(parts, *scan_);
    dayLists_ = std::make_unique<DayLists>(parts, *scan_);

    tools_ = std::make_unique<ClassroomTools>(*floating_, *clock_, *capture_, *dialogs_, env_.desktopDirectory,
                                              env_.displayAllows);
    connect(floating_->screenshotAction, &QAction::triggered, tools_.get(), &ClassroomTools::takeScreenshot);
    connect(tools_.get(), &ClassroomTools::screenshotSaved, this, [this](const QString& path) {
        tray_->showBalloon(QStringLiteral("提示"), ClassroomTools::savedNotice(path), 5000);
    });
    connect(floating_->textDisplayAction, &QAction::triggered, tools_.get(), &ClassroomTools::openTextDisplay);
    health_ = std::make_unique<HealthReminder>(*panel_->healthTimer, *dialogs_,
                                               [this] { return floating_->isLessonRunning(); });

    std::function<void(const QString&)> openFolder;
    if (env_.openLink) {
        openFolder = [this](const QString& folder) {
            env_.openLink(QUrl::fromLocalFile(folder).toString());
        };
    }
    updateCheck_ = std::make_unique<UpdateCheck>(
        parts,
        UpdateCheckInputs{*updateDownloader_, env_.endpoints.updateNotes, env_.endpoints.updateArchive, dataDir_,
                          openFolder, [this] { panelCommands_->endProgramAtOnce(); }, env_.interfaceFetchLimits});

    schoolFeed_ = std::make_unique<SchoolFeedFeature>(
        parts, *scan_,
        SchoolFeedFeature::Inputs{env_.schoolFeed, dataDir_, env_.schoolFeedFetchLimits, env_.pollRandom});
    connect(scan_.get(), &ScheduleScan::ticked, schoolFeed_.get(), &SchoolFeedFeature::showNotices);
    connect(schoolFeed_.get(), &SchoolFeedFeature::applied, this, [this] {
        if (specialDays_ != nullptr) {
            specialDays_->showSchoolFeed();
        }
    });

    MainPanel& p = *panel_;
    connect(&p, &MainPanel::firstActivated, this, &Application::onFirstActivation);
    connect(&p, &MainPanel::firstPainted, this, &Application::startNews);
    connect(&p, &MainPanel::firstPainted, schoolFeed_.get(), &SchoolFeedFeature::start);
    connect(p.settingsAction, &QAction::triggered, this, &Application::openSettings);
    connect(p.settingsButton, &QAbstractButton::clicked, this, &Application::openSettings);
    connect(p.specialDaysAction, &QAction::triggered, this, &Application::openSpecialDays);
    connect(p.editScheduleButton, &QAbstractButton::clicked, this, &Application::openScheduleEditor);
}

ScheduleEditor& Application::editor() {
    if (!editor_) {
        editor_ = std::make_unique<ScheduleEditor>(*scheduleList_, *table_,
                                                   EditorHooks{[this] { return state_.todayWeekday; },
                                                               [this] {
                                                                   state_.firstScanPending = true;
                                                               }},
                                                   *clock_, *dialogs_);
        editor_->setSkinNameSource([this] { return toGbk(panel_->skinEdit->text()).value_or(std::string()); });
        connect(editor_.get(), &ScheduleEditor::closed, this, [this] {
            // Whatever changed in the editor is announced at once.
            scan_->run();
            panelCommands_->showAnimated();
        });
    }
    return *editor_;
}

void Application::openScheduleEditor() {
    panelCommands_->hideAnimated();
    editor().openScheduleEditor();
}

SettingsWindow* Application::settingsWindow() const {
    return settingsWindow_.data();
}

void Application::openSettings() {
    if (settingsWindow_) {
        showInFront(settingsWindow_);
        return;
    }
    panel_->hide();
    settingsWindow_ = new SettingsWindow(
        *parts_, SettingsInputs{*autostart_, *health_, env_.ringFolder.value_or(bundledRingFolder())});
    // While it is open it is what a second launch brings forward.
    panelCommands_->setFrontWindow(settingsWindow_);
    connect(settingsWindow_, &QDialog::finished, this, [this] {
        settingsWindow_ = nullptr; // closed: the next opening makes a new one
        panelCommands_->setFrontWindow(nullptr);
        panel_->show();
    });
    settingsWindow_->setModal(true);
    showInFront(settingsWindow_);
}

void Application::openSpecialDays() {
    if (specialDays_ == nullptr) {
        SpecialDaysInputs in{
            .table = *table_,
            .scheduleList = *scheduleList_,
            .bell = *bellClock_,
            .dialogs = *dialogs_,
            .runScan = [this] { scan_->run(); },
            .recountClasses =
                [this] {
                    state_.firstScanPending = true;
                    scan_->run();
                },
            .startDayAfresh =
                [this] {
                    state_.dayYear = 0;
                    scan_->run();
                },
            .schoolDays = [this] { return state_.schoolDays; },
            .schoolBellOffset = [this] { return state_.schoolBellOffset; },
            .lessonLength = [this] { return settings_->lessonLengthFromStore(); },
        };
        SchoolFeedStrip* strip = schoolFeed_->handToSpecialDays(in);
        // A window of the panel's: it opens over the panel and stays above it, on top as the panel is.
        specialDays_ = new SpecialDaysDialog(std::move(in), panel_.get());
        if (strip != nullptr) {
            connect(strip, &SchoolFeedStrip::changed, specialDays_, &SpecialDaysDialog::showSchoolFeed);
        }
    }
    specialDays_->showAndRaise();
}

void Application::onFirstActivation() {
    panel_->newsLabel->setText(QString());
    // Without a notification area the panel is the only way in: it stays.
    if (state_.nextTaskRow == -1 || !panelCommands_->hasTray()) {
        return;
    }
    // A class is still to come: the program lives in the tray and the floating window.
    // A panel hidden before it was ever painted starts the news and the school's feed from here.
    QTimer::singleShot(0, this, &Application::startNews);
    QTimer::singleShot(0, schoolFeed_.get(), &SchoolFeedFeature::start);
    panel_->hide();
    panelCommands_->setCaptions(false);
}

void Application::startNews() {
    // Nothing reaches for the network before the teacher has seen the panel: the
    // first fetch loads the network's library, and a start should not wait for that.
    if (newsStarted_) {
        return;
    }
    newsStarted_ = true;
    news_->fetchOnWorker();
    if (std::exchange(newsFetchWaiting_, false)) {
        news_->fetchOnWorker();
    }
}

ToastOptions Application::toastTemplate() {
    ToastOptions options;
    options.displayMs = env_.toastDisplayMs;
    options.screen = env_.toastScreen;
    // On the screen of the tray icon, which is where the teacher looks for the program.
    options.trayIconPlace = [tray = tray_.get()] {
        return tray->systemTrayIcon() != nullptr ? tray->systemTrayIcon()->geometry() : QRect();
    };
    options.ring = ring_.get();
    options.repeatPending = &state_.toastRepeatPending;
    options.openLink = env_.openLink;
    return options;
}

SchoolFeedPoller* Application::schoolFeed() const {
    return schoolFeed_ ? schoolFeed_->poller() : nullptr;
}

void Application::showSchoolNotices() {
    schoolFeed_->showNotices();
}

} // namespace tidelark
