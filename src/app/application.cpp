#include "app/application.h"

#include "calendar/specialdays.h"
#include "exchange/cses.h"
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
#include "reminder/floatingstatuswindow.h"
#include "reminder/notificationtoast.h"
#include "reminder/schedulescan.h"
#include "schedule/scheduleeditor.h"
#include "schedule/schedulelist.h"
#include "schedule/specialdaysdialog.h"
#include "schoolfeed/schoolfeedpoller.h"
#include "schoolfeed/schoolfeedstrip.h"
#include "schoolfeed/schooltimetables.h"
#include "settings/applyskin.h"
#include "settings/settingswindow.h"
#include "settings/skins.h"
#include "store/scheduledatabase.h"
#include "store/settingsstore.h"
#include "text/gbk.h"
#include "tools/classroomtools.h"
#include "tools/healthreminder.h"
#include "ui/dialogs.h"
#include "ui/qtext.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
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
#include <set>
#include <system_error>
#include <utility>

namespace tidelark {

namespace {

const char* const kTableFile = "Tidelark.edb";
// How long a second launch waits for the running copy to answer.
constexpr int kRunningCopyAnswerMs = 1000;

// "Tidelark.edb.unreadable-20261212-091630": where an unreadable table is kept.
std::filesystem::path keptNameFor(const std::filesystem::path& table, const LocalDateTime& now) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour, now.minute,
                  now.second);
    auto kept = table;
    kept += std::string(".unreadable-") + stamp;
    for (int n = 2; std::filesystem::exists(kept); ++n) {
        kept = table;
        kept += std::string(".unreadable-") + stamp + "-" + std::to_string(n);
    }
    return kept;
}

// Moves a table file and, when there is one, its journal to a new name. All or
// nothing: a journal left behind under the old name would be taken for the new
// table's and deleted.
bool moveWithJournal(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) {
        return false;
    }
    const auto journal = ScheduleDatabase::journalOf(from);
    if (std::filesystem::exists(journal, ec)) {
        std::filesystem::rename(journal, ScheduleDatabase::journalOf(to), ec);
        if (ec) {
            std::filesystem::rename(to, from, ec);
            return false;
        }
    }
    return true;
}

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
    scan_.reset();
    // The news line drops what its fetches would still write before the panel goes.
    news_.reset();
    weather_.reset();
    floating_.reset();
    editor_.reset();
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
    channel_->listen(InstanceChannel::socketFor(lockFile), [this] { bringForward(); });

    settings_ = std::make_unique<SettingsStore>(dataDir_);
    settings_->removeLeftoverTempFiles();
    panel_ = std::make_unique<MainPanel>();
    tray_ = std::make_unique<TrayIcon>();
    tray_->setContextMenu(panel_->trayMenu);

    // 2-4. The table, the reminder state, today.
    openTable();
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

    // 11-13. The windows that live for the whole run.
    createWindows();
    connectCommands();
    connectScheduleCommands();

    // 14. The first scan, then the panel and the scan timer.
    scan_->run();
    panel_->show();
    if (env_.runTimers) {
        panel_->scanTimer->start(1000);
        panel_->newsTimer->start(300000);
    }
    return true;
}

void Application::openTable() {
    table_ = std::make_unique<ScheduleDatabase>();
    const auto file = dataDir_ / kTableFile;
    std::error_code ec;
    const bool existed = std::filesystem::exists(file, ec);
    const QString where = QString::fromStdString(file.string());
    const auto tell = [this](const QString& text) {
        dialogs_->message(nullptr, QStringLiteral("提示"), text, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
    };
    switch (table_->open(file)) {
    case ScheduleDatabase::OpenResult::Opened:
    case ScheduleDatabase::OpenResult::Created:
        return;
    case ScheduleDatabase::OpenResult::Busy:
        // In use is not damaged: the file stays where it is, and the next start finds it.
        tell(QStringLiteral("课程表文件正被其他程序占用，暂时无法打开：\n%1\n"
                            "文件保持原样。本次运行不会保存课程，请关闭占用它的程序后重新启动本程序。")
                 .arg(where));
        return;
    case ScheduleDatabase::OpenResult::Unreadable:
        keepUnreadableTable(file);
        return;
    case ScheduleDatabase::OpenResult::Failed:
        break;
    }
    if (existed) {
        tell(QStringLiteral("课程表文件无法打开：\n%1\n文件保持原样，本次运行不会保存课程。").arg(where));
    } else {
        tell(QStringLiteral("无法创建课程表文件：\n%1\n本次运行不会保存课程。").arg(where));
    }
}

void Application::keepUnreadableTable(const std::filesystem::path& file) {
    // Never write over the teacher's schedule: keep the file as it is under a
    // new name, with the journal of a write cut off half-way beside it (the one
    // copy that could restore it), tell where, and go on with a new, empty table.
    table_->close();
    const QString where = QString::fromStdString(file.string());
    const auto tell = [this](const QString& text) {
        dialogs_->message(nullptr, QStringLiteral("提示"), text, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
    };
    const auto kept = keptNameFor(file, clock_->now());
    if (!moveWithJournal(file, kept)) {
        tell(QStringLiteral("课程表文件无法读取，也无法另存：\n%1\n原文件保持不变，本次运行不会保存课程。").arg(where));
        return;
    }
    keptUnreadable_ = kept;
    const QString keptText = QString::fromStdString(kept.string());
    const QString head =
        QStringLiteral("课程表文件无法读取，可能已损坏或不是本程序的文件。\n原文件已原样保存为：\n%1\n");
    if (table_->open(file) == ScheduleDatabase::OpenResult::Created) {
        tell((head + QStringLiteral("程序将使用一个新的空课程表。")).arg(keptText));
    } else {
        tell((head + QStringLiteral("但无法建立新的课程表文件，本次运行不会保存课程。")).arg(keptText));
    }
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

void Application::createWindows() {
    // The schedule the reminders work on, without its editor: the teacher opens that rarely.
    scheduleList_ = std::make_unique<ScheduleList>(*table_);
    scheduleList_->loadScheduleList();

    floating_ = std::make_unique<FloatingStatusWindow>(state_, *scheduleList_);

    ToastOptions toast = toastOptions();
    toast.openLink = env_.openLink;
    news_ = std::make_unique<NewsHeadline>(NewsContext{state_, *panel_, env_.endpoints.news, toast, env_.openLink,
                                                       env_.interfaceFetchLimits, env_.backgroundFetchLimits});
    weather_ = std::make_unique<WeatherBoard>(
        WeatherContext{state_, *panel_, env_.endpoints.weather, env_.interfaceFetchLimits});
    auto startNewsFetch = [this] {
        if (newsStarted_) {
            news_->fetchOnWorker();
        } else {
            newsFetchWaiting_ = true; // filled once the panel is up
        }
    };
    scan_ = std::make_unique<ScheduleScan>(ScanContext{state_, *panel_, *scheduleList_, *floating_, *tray_, *table_,
                                                       *settings_, *bellClock_, *ring_, toast, startNewsFetch});
    scan_->writeGreeting();

    lesson_ = std::make_unique<LessonController>(
        LessonContext{state_, *panel_, *scheduleList_, *floating_, *scan_, *table_, *settings_, *bellClock_, *dialogs_,
                      std::bind_front(&Application::setPanelCaptions, this), ring_.get(), toast});
    LessonController* lesson = lesson_.get();
    connect(panel_->startLessonButton, &QAbstractButton::clicked, lesson, &LessonController::startFromPanel);
    connect(floating_->startLessonAction, &QAction::triggered, lesson, &LessonController::startFromFloating);
    connect(floating_->dialogAction, &QAction::triggered, lesson, &LessonController::toggleDialogFromFloating);
    connect(floating_->endLessonAction, &QAction::triggered, lesson, &LessonController::endLesson);

    tools_ = std::make_unique<ClassroomTools>(*floating_, *clock_, *capture_, *dialogs_, env_.desktopDirectory,
                                              env_.displayAllows);
    connect(floating_->screenshotAction, &QAction::triggered, tools_.get(), &ClassroomTools::takeScreenshot);
    connect(tools_.get(), &ClassroomTools::screenshotSaved, this, [this](const QString& path) {
        tray_->showBalloon(QStringLiteral("提示"), ClassroomTools::savedNotice(path), 5000);
    });
    connect(floating_->textDisplayAction, &QAction::triggered, tools_.get(), &ClassroomTools::openTextDisplay);
    health_ = std::make_unique<HealthReminder>(*panel_->healthTimer, *dialogs_,
                                               [this] { return floating_->isLessonRunning(); });
}

void Application::connectCommands() {
    MainPanel& p = *panel_;
    // Each tick's scan runs from the event queue, not inside the timer's own handler: Qt
    // holds back a timer whose handler is still running, and a scan waiting on a toast
    // must not keep the next minute's scan from running.
    connect(p.scanTimer, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                scan_->onTimerTick();
                showSchoolNotices();
            },
            Qt::QueuedConnection);
    });
    connect(&p, &MainPanel::firstActivated, this, &Application::onFirstActivation);
    connect(&p, &MainPanel::firstPainted, this, &Application::startNews);
    connect(&p, &MainPanel::firstPainted, this, &Application::startSchoolFeed);
    connect(p.newsTimer, &QTimer::timeout, news_.get(), &NewsHeadline::onTimerTick);
    connect(p.weatherAction, &QAction::triggered, weather_.get(), &WeatherBoard::open);
    connect(p.retryTimer, &QTimer::timeout, weather_.get(), &WeatherBoard::onRetryTick);
    connect(&p, &MainPanel::closeRefused, this, [this] { setPanelCaptions(false); });

    connect(tray_.get(), &TrayIcon::clicked, this, &Application::togglePanelByVisibility);
    connect(p.trayPanelAction, &QAction::triggered, this, &Application::togglePanelByCaption);
    connect(p.trayFloatingAction, &QAction::triggered, this, &Application::toggleFloatingWindow);
    connect(p.trayExitAction, &QAction::triggered, this, &Application::endProgram);

    connect(p.alwaysOnTopAction, &QAction::triggered, this, &Application::toggleAlwaysOnTop);
    connect(p.hideWindowAction, &QAction::triggered, this, [this] {
        hidePanel();
        setPanelCaptions(false);
    });
    connect(p.endAction, &QAction::triggered, this, &Application::endProgram);
    connect(p.minimiseButton, &QAbstractButton::clicked, this, &Application::hidePanel);

    FloatingStatusWindow& f = *floating_;
    connect(&f, &FloatingStatusWindow::pictureClicked, this, [this] {
        // A click on the floating window shows or hides the panel at once, without effect.
        if (panel_->isVisible()) {
            panel_->hide();
        } else {
            showMainPanelAtOnce(panel_.get());
        }
        setPanelCaptions(panel_->isVisible());
    });
    connect(f.panelAction, &QAction::triggered, this, [this] {
        if (floating_->panelAction->text() == QStringLiteral("隐藏主窗口")) {
            hidePanelAnimated();
        } else {
            showPanelAnimated();
        }
    });
    connect(&f, &FloatingStatusWindow::hiddenFromMenu, this,
            [this] { panel_->trayFloatingAction->setText(QStringLiteral("显示悬浮窗")); });
    connect(f.exitAction, &QAction::triggered, this, &Application::endProgramAtOnce);
    connect(f.endAction, &QAction::triggered, this, &Application::endProgramAtOnce);
    connect(p.closeButton, &QAbstractButton::clicked, this, &Application::closeButtonPressed);

    std::function<void(const QString&)> openFolder;
    if (env_.openLink) {
        openFolder = [this](const QString& folder) {
            env_.openLink(QUrl::fromLocalFile(folder).toString());
        };
    }
    updateCheck_ = std::make_unique<UpdateCheck>(UpdateCheckContext{
        state_, p, *dialogs_, *updateDownloader_, env_.endpoints.updateNotes, env_.endpoints.updateArchive, dataDir_,
        openFolder, std::bind_front(&Application::endProgramAtOnce, this), env_.interfaceFetchLimits});
    connect(p.updateAction, &QAction::triggered, this, [this] { updateCheck_->checkForUpdate(); });
    connect(p.settingsAction, &QAction::triggered, this, &Application::openSettings);
    connect(p.settingsButton, &QAbstractButton::clicked, this, &Application::openSettings);
    connect(p.specialDaysAction, &QAction::triggered, this, &Application::openSpecialDays);
}

void Application::connectScheduleCommands() {
    dayLists_ = std::make_unique<DayLists>(*panel_, *table_, *scheduleList_, *scan_, state_);
    MainPanel& p = *panel_;
    connect(p.todayListButton, &QAbstractButton::clicked, dayLists_.get(), &DayLists::toggleTodayList);
    connect(p.weekListButton, &QAbstractButton::clicked, dayLists_.get(), &DayLists::toggleWeekList);
    connect(&p, &MainPanel::skipPressed, dayLists_.get(), &DayLists::skipNextClass);
    connect(&p, &MainPanel::restorePressed, dayLists_.get(), &DayLists::restoreSkippedClasses);
    connect(p.editScheduleButton, &QAbstractButton::clicked, this, &Application::openScheduleEditor);
}

ScheduleEditor& Application::editor() {
    if (!editor_) {
        editor_ = std::make_unique<ScheduleEditor>(*scheduleList_, *table_, state_, *clock_, *dialogs_);
        editor_->setSkinNameSource([this] { return toGbk(panel_->skinEdit->text()).value_or(std::string()); });
        connect(editor_.get(), &ScheduleEditor::closed, this, [this] {
            // Whatever changed in the editor is announced at once.
            scan_->run();
            showPanelAnimated();
        });
    }
    return *editor_;
}

void Application::openScheduleEditor() {
    hidePanelAnimated();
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
    settingsWindow_ =
        new SettingsWindow(SettingsContext{*settings_, *table_, *panel_, state_, *tray_, *dialogs_, *autostart_,
                                           *health_, env_.ringFolder.value_or(bundledRingFolder()), ring_.get()});
    connect(settingsWindow_, &QDialog::finished, this, [this] {
        settingsWindow_ = nullptr; // closed: the next opening makes a new one
        panel_->show();
    });
    settingsWindow_->setModal(true);
    showInFront(settingsWindow_);
}

void Application::openSpecialDays() {
    if (specialDays_ == nullptr) {
        SchoolFeedStrip* strip = schoolFeed_ ? new SchoolFeedStrip(*schoolFeed_) : nullptr;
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
            .schoolFeedStrip = strip,
            .offeredTimetables =
                [this] {
                    return schoolFeed_ && schoolFeed_->content() ? offeredTimetables(*schoolFeed_->content())
                                                                 : std::vector<OfferedTimetable>{};
                },
            .rememberOffered =
                [this](const OfferedTimetable& taken, const CsesImportChoice& choice,
                       const std::vector<std::string>& lines) {
                    return rememberSchoolTimetablePick(*table_, taken, choice, lines);
                },
        };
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
    if (state_.nextTaskRow == -1 || !hasTray()) {
        return;
    }
    // A class is still to come: the program lives in the tray and the floating window.
    // A panel hidden before it was ever painted starts the news and the school's feed from here.
    QTimer::singleShot(0, this, &Application::startNews);
    QTimer::singleShot(0, this, &Application::startSchoolFeed);
    panel_->hide();
    setPanelCaptions(false);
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

void Application::startSchoolFeed() {
    if (schoolFeedStarted_) {
        return;
    }
    schoolFeedStarted_ = true;
    const SchoolFeedConfig config = env_.schoolFeed ? *env_.schoolFeed : configuredSchoolFeed();
    if (!config.isSet()) {
        return; // not set up: nothing of the feed runs, and nothing of it is shown
    }
    schoolFeed_ = std::make_unique<SchoolFeedPoller>(config, dataDir_ / "school-feed.json", *clock_,
                                                     env_.schoolFeedFetchLimits, env_.pollRandom);
    connect(schoolFeed_.get(), &SchoolFeedPoller::contentChanged, this, &Application::applySchoolFeed);
    schoolFeed_->start();
}

void Application::applySchoolFeed() {
    // The school's days and bell apply by themselves; the teacher's own rule for a
    // date and own bell offset stay in force over them.
    const auto& content = schoolFeed_->content();
    state_.schoolDays = content && content->days ? *content->days : SpecialDays{};
    state_.schoolBellOffset = content ? content->bellOffset : std::nullopt;
    bellClock_->setOffsetSeconds(bellOffsetInForce(loadBellOffset(*table_), state_.schoolBellOffset));
    const int weekday = classesWeekdayFor(bellClock_->now(), specialDaysInForce(*table_, state_.schoolDays));
    if (weekday != state_.todayWeekday) {
        // Today's classes changed: the day is set up afresh, as at midnight.
        state_.dayYear = 0;
    }
    scan_->run();
    if (specialDays_ != nullptr) {
        specialDays_->showSchoolFeed();
    }
    showSchoolNotices();
    offerSchoolTimetableUpdates();
}

void Application::offerSchoolTimetableUpdates() {
    // A timetable is never applied silently: a new version of a file the teacher
    // took classes from is offered, and only those classes change.
    const auto& content = schoolFeed_->content();
    if (!content) {
        return;
    }
    SchoolTimetablePicks picks = loadSchoolTimetablePicks(*table_);
    bool picksChanged = false;
    bool weekChanged = false;
    for (SchoolTimetablePick& pick : picks) {
        const FeedFileEntry* entry = content->index.find(pick.file);
        const auto bytes = content->timetableBytes.find(pick.file);
        if (entry == nullptr || bytes == content->timetableBytes.end() || entry->sha256 == pick.sha256 ||
            entry->sha256 == pick.declined) {
            continue;
        }
        const CsesReadResult read = readCses(bytes->second);
        const SchoolTimetableUpdate update =
            read.timetable ? planSchoolTimetableUpdate(pick, *read.timetable, *table_) : SchoolTimetableUpdate{};
        if (!read.timetable || !update.problem.empty()) {
            std::fprintf(stderr, "Tidelark: the school's %s cannot be taken as it is now\n", pick.file.c_str());
            continue;
        }
        picksChanged = true;
        if (!update.changesAnything()) {
            pick.sha256 = entry->sha256;
            continue;
        }
        const auto answer =
            dialogs_->message(panel_.get(), QStringLiteral("询问"),
                              uiText(schoolTimetableOfferText(update)) +
                                  QStringLiteral("\n现在更新吗？只改动从学校课表导入的课，自己添加的课不变。"),
                              Dialogs::Buttons::YesNo, Dialogs::Icon::Question);
        if (answer != Dialogs::Answer::Yes) {
            pick.declined = entry->sha256;
        } else if (applySchoolTimetableUpdate(*table_, pick, update, entry->sha256)) {
            weekChanged = true;
        } else {
            dialogs_->message(panel_.get(), QStringLiteral("提示"),
                              QStringLiteral("课表未能保存到课程表文件，课表没有改变。"), Dialogs::Buttons::Ok,
                              Dialogs::Icon::Warning);
        }
    }
    if (picksChanged && !saveSchoolTimetablePicks(*table_, picks)) {
        std::fprintf(stderr, "Tidelark: the school timetables taken could not be noted in the schedule's file\n");
    }
    if (weekChanged) {
        scheduleList_->loadScheduleList();
        state_.firstScanPending = true;
        scan_->run();
    }
}

void Application::showSchoolNotices() {
    if (!schoolFeed_ || !schoolFeed_->content() || schoolFeed_->content()->notices.empty()) {
        return;
    }
    const LocalDateTime t = clock_->computerClock().now();
    const long long now =
        QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::LocalTime).toSecsSinceEpoch();
    const auto shownFile = dataDir_ / "school-notices-shown.txt";
    std::set<std::string> shown = readShownNotices(shownFile);
    const std::vector<SchoolNotice> due = noticesDue(schoolFeed_->content()->notices, now, shown);
    if (due.empty()) {
        return;
    }
    // Noted before they show: a toast waits, and the next tick must not show them again.
    std::set<std::string> kept;
    for (const SchoolNotice& n : schoolFeed_->content()->notices) {
        if (shown.contains(n.key())) {
            kept.insert(n.key()); // only the feed's own notices are remembered
        }
    }
    for (const SchoolNotice& n : due) {
        kept.insert(n.key());
    }
    if (!keepShownNotices(shownFile, kept)) {
        std::fprintf(stderr, "Tidelark: the shown school notices could not be noted in the data folder\n");
    }
    for (const SchoolNotice& n : due) {
        ToastOptions options = toastOptions();
        options.message = QString::fromStdString(n.text);
        options.newsMode = true;
        options.openLink = [](const QString&) {
        }; // a notice has no page to open
        state_.toastIsNews = true;
        NotificationToast::open(std::move(options));
        state_.toastIsNews = false;
    }
}

ToastOptions Application::toastOptions() {
    ToastOptions options;
    options.displayMs = env_.toastDisplayMs;
    options.screen = env_.toastScreen;
    // On the screen of the tray icon, which is where the teacher looks for the program.
    options.trayIconPlace = [tray = tray_.get()] {
        return tray->systemTrayIcon() != nullptr ? tray->systemTrayIcon()->geometry() : QRect();
    };
    options.ring = ring_.get();
    options.repeatPending = &state_.toastRepeatPending;
    return options;
}

void Application::setPanelCaptions(bool panelShown) {
    const QString caption = panelShown ? QStringLiteral("隐藏主窗口") : QStringLiteral("显示主窗口");
    panel_->trayPanelAction->setText(caption);
    floating_->panelAction->setText(caption);
}

void Application::showPanelAnimated() {
    if (panel_->isMinimized()) {
        panel_->setWindowState(panel_->windowState() & ~Qt::WindowMinimized);
    }
    showMainPanelAnimated(panel_.get(), *settings_, *clock_, [this](bool shown) { setPanelCaptions(shown); });
}

void Application::hidePanelAnimated() {
    hideMainPanelAnimated(panel_.get(), *settings_, *clock_, [this](bool shown) { setPanelCaptions(shown); });
}

bool Application::hasTray() const {
    return env_.trayAvailable ? env_.trayAvailable() : tray_->isTrayAvailable();
}

void Application::togglePanelByVisibility() {
    if (panel_->isVisible()) {
        hidePanelAnimated();
    } else {
        showPanelAnimated();
    }
}

void Application::bringForward() {
    // The settings window keeps the panel hidden while it is open: it is what comes forward then.
    QWidget* front = settingsWindow_ ? static_cast<QWidget*>(settingsWindow_.data()) : panel_.get();
    if (front == panel_.get() && (!panel_->isVisible() || panel_->isMinimized())) {
        showPanelAnimated();
    }
    front->raise();
    front->activateWindow();
}

void Application::togglePanelByCaption() {
    if (panel_->trayPanelAction->text() != QStringLiteral("隐藏主窗口")) {
        showPanelAnimated();
    } else {
        hidePanelAnimated();
    }
}

void Application::hidePanel() {
    if (!hasTray()) {
        // Without a notification area a hidden panel could not be brought back:
        // it goes to the task bar instead.
        panel_->showMinimized();
        setPanelCaptions(false);
        return;
    }
    hidePanelAnimated();
}

void Application::toggleAlwaysOnTop() {
    // The menu item has already flipped its tick.
    const bool onTop = panel_->alwaysOnTopAction->isChecked();
    panel_->setAlwaysOnTop(onTop);
    table_->goToRecord(1);
    table_->writeNumber(ScheduleDatabase::kOnTopField, onTop ? 2 : 1);
}

void Application::toggleFloatingWindow() {
    QAction* item = panel_->trayFloatingAction;
    if (item->text() != QStringLiteral("隐藏悬浮窗")) {
        floating_->show();
        if (!floating_->isLessonRunning()) { // the pages would cover the lesson's countdown
            floating_->setPagePeriod(5000);
        }
        item->setText(QStringLiteral("隐藏悬浮窗"));
    } else {
        floating_->hide();
        floating_->setPagePeriod(0);
        item->setText(QStringLiteral("显示悬浮窗"));
    }
}

void Application::closeButtonPressed() {
    switch (closeBehaviourFor(settings_->readSettingText(SettingsStore::kCloseBehaviourFile))) {
    case CloseBehaviour::HideOnly:
        hidePanel();
        break;
    case CloseBehaviour::HideAndExit:
        endProgram();
        break;
    case CloseBehaviour::Nothing:
        break;
    }
}

void Application::endProgram() {
    hidePanel();
    endProgramAtOnce();
}

void Application::endProgramAtOnce() {
    if (env_.endProgram) {
        env_.endProgram();
    } else {
        QCoreApplication::exit(0);
    }
}

} // namespace tidelark
