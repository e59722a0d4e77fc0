/*
 * Drives the whole program end to end through AppHost, which prepares a temporary data directory,
 * a fake clock and a recording ring, then starts the application at a chosen hour and minute. Each
 * test moves host.clock and calls the scan's onTimerTick or run itself, so reminders, counts and
 * panel texts are checked minute by minute rather than waiting on real timers. Toasts are clicked,
 * or left alone, by helpers armed before the tick that raises them. Other tests cover window
 * layout, tray and menu toggles, the single-instance lock, damaged or locked tables, stored
 * settings and the schedule editor that is built only when first asked for.
 */
#include "gui/support/apphost.h"
#include "gui/support/toastonscreen.h"
#include "gui/support/windowchecks.h"

#include "lesson/lessoncontroller.h"
#include "lesson/startclassdialog.h"
#include "panel/mainpanel.h"
#include "panel/trayicon.h"
#include "panel/windoweffects.h"
#include "reminder/daylists.h"
#include "reminder/floatingstatuswindow.h"
#include "reminder/schedulescan.h"
#include "schedule/scheduleeditor.h"
#include "schedule/schedulelist.h"
#include "store/settingsstore.h"
#include "ui/qtext.h"

#include <QAction>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <sqlcipher/sqlite3.h>

#include <fstream>
#include <iterator>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

// Reads the colour the label paints its text in, from the palette's WindowText role, so a test can
// check the colour the scan gave a headline.
QColor textColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

} // namespace

// QtTest runs each private slot as one test. A slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class AppTest : public QObject {
    Q_OBJECT

private slots:
    void morningWithThreeClasses();
    void dayWithoutClasses();
    void timedOutToastComesBackUntilClicked();
    void unclickedToastSaysWhatIsTrueUntilTheLessonTime_data();
    void unclickedToastSaysWhatIsTrueUntilTheLessonTime();
    void teacherStartsTheLessonWhileAToastIsUp();
    void startMinuteRingsOncePerDayWhateverRunsTheScan();
    void recountInTheStartMinuteKeepsTheClassBegun();
    void runAcrossMidnightStartsTheNewDay();
    void trayClickAndMenusToggleThePanel();
    void alwaysOnTopIsStoredInRecordOne();
    void alwaysOnTopFromTheTable_data();
    void alwaysOnTopFromTheTable();
    void closeButtonFollowsTheSetting_data();
    void closeButtonFollowsTheSetting();
    void closeRequestOnlyHides();
    void secondCopyIsRefused();
    void unusableLockRefusesToStart();
    void unreadableTableIsKeptAndReported();
    void tableTroublesAreToldForWhatTheyAre();
    void skinFromTheTable();
    void todayAndWeekLists();
    void skipTwiceThenRestore();
    void classAddedInTheEditorIsAnnouncedOnClose();
    void editorIsBuiltWhenFirstAskedFor();
    void panelLayout_data();
    void panelLayout();
    void noWindowCutsOffAControl();
    void rightClickOpensTheMainMenu();
    void startUpReadsTheStoredSettings();
    void stretchEffectOnThePanel();
    void lastClassInProgress();
    void withoutATrayThePanelStaysReachable();
    void timerTicksScanOncePerMinuteEvenUnderAToast();
};

void AppTest::morningWithThreeClasses() {
    AppHost host;
    // Each classLine gives weekday, class name, hour and minute, and a last argument that counts
    // 1, 2, 3 in order. All three classes are on weekday 1, the day the host starts on, as the
    // greeting check below shows.
    host.storeClasses({classLine(1, "8班", 8, 0, 1), classLine(1, "10班", 10, 0, 2), classLine(1, "14班", 14, 0, 3)});

    // 7:00: the 8:00 class is next, nothing taught yet; the panel tucks itself away.
    Application& app = host.start(7, 0);
    MainPanel& panel = app.panel();
    QCOMPARE(app.state().nextTaskRow, 0);
    QCOMPARE(app.state().tasksPassedToday, 0);
    QCOMPARE(panel.headlineLabel->text(), QStringLiteral("上课信息"));
    QCOMPARE(textColour(panel.headlineLabel), QColor(0, 255, 0));
    QCOMPARE(panel.promptLabel->text(), QStringLiteral("下节上课班级：8班   上课时间：8时0分"));
    // 1时0分 is the sixty minutes from 7:00 to the 8:00 class, written as hours and minutes.
    QCOMPARE(panel.countdownLabel->text(), QStringLiteral("离下节上课时间还有 【1时0分】"));
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上0节课，今日还有3节课"));
    QCOMPARE(panel.greetingLabel->text(), QStringLiteral("早上好！，今天是12月14日 星期1"));
    // Start-up raises exactly one tray balloon, for the first class still to come, shown for 5000
    // ms.
    QCOMPARE(app.tray().balloons().size(), 1);
    QCOMPARE(app.tray().balloons().last().title, QStringLiteral("提示"));
    QCOMPARE(app.tray().balloons().last().msecs, 5000);
    QCOMPARE(app.tray().toolTip(), QStringLiteral(">Tidelark3.1105<\n状态：休息中！\n下节上课班级：8班\n"
                                                  "上课时间：8时0分\n离下节上课时间还有 【1时0分】"));
    QVERIFY(panel.skipLabel->isVisible());
    saveShot(&panel, QStringLiteral("panel-next-class"));
    // QTRY_VERIFY keeps the event loop running until the panel has hidden itself. While a class is
    // still to come, the panel tucks away some time after start; dayWithoutClasses checks the
    // opposite case.
    QTRY_VERIFY(!panel.isVisible());
    // Once the panel is hidden, the tray item and the floating window's item both offer to show
    // it, so their two captions are kept in step.
    QCOMPARE(panel.trayPanelAction->text(), QStringLiteral("显示主窗口"));
    QCOMPARE(app.floating().panelAction->text(), QStringLiteral("显示主窗口"));

    // 9:30: the 10:00 class is next; a new class name raises a new balloon.
    host.clock.setTime(9, 30);
    // Moving the fake clock does nothing by itself. A minute is only acted on when the test calls
    // onTimerTick.
    app.scan().onTimerTick();
    QCOMPARE(app.state().nextTaskRow, 1);
    // From 9:30 to the 10:00 class leaves 0时30分.
    QCOMPARE(panel.countdownLabel->text(), QStringLiteral("离下节上课时间还有 【0时30分】"));
    QCOMPARE(app.tray().balloons().size(), 2);
    QVERIFY(app.tray().balloons().last().text.startsWith(QStringLiteral("下节上课班级：10班\n")));
    // The same class a minute later raises none.
    host.clock.setTime(9, 31);
    app.scan().onTimerTick();
    QCOMPARE(app.tray().balloons().size(), 2);

    // 9:55: the five-minute toast; the teacher clicks it.
    host.clock.setTime(9, 55);
    // clickNextToast is armed before the tick because the toast is raised inside onTimerTick. Its
    // result is read only after the tick returns.
    const auto fiveMinuteToast = clickNextToast();
    app.scan().onTimerTick();
    QCOMPARE(*fiveMinuteToast, QStringLiteral("5分钟后开始上课\n上课班级：【10班】"));
    // A clicked toast leaves no repeat pending for the next scan.
    QVERIFY(!app.state().toastRepeatPending);
    // The five-minute reminder raises a toast but plays no ring.
    QVERIFY(host.ring->played.isEmpty());

    // 10:00: the ring, the class counted, the start toast, the class shown as begun.
    panel.ringPathEdit->setText(QStringLiteral("/music/上课.mp3"));
    host.clock.setTime(10, 0);
    const auto startToast = clickNextToast();
    app.scan().onTimerTick();
    QCOMPARE(*startToast, QStringLiteral("快去【10班】上课吧"));
    QCOMPARE(host.ring->played, QStringList{QStringLiteral("/music/上课.mp3")});
    QVERIFY(host.ring->stops >= 1); // the toast ends the ring when it goes
    // The count only grows at a start minute that a scan sees. The 8:00 class passed between
    // scans, so it is not counted here. In recountInTheStartMinuteKeepsTheClassBegun, start-up at
    // 9:59 does count it.
    QCOMPARE(app.state().inClassRow, 1);
    QCOMPARE(app.state().tasksPassedToday, 1);
    QCOMPARE(panel.promptLabel->text(), QStringLiteral("上课班级：10班   上课时间：10时0分"));
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上1节课，今日还有2节课"));
    // The start minute puts the panel on top.
    QVERIFY(panel.isAlwaysOnTop());

    // 10:01: the 14:00 class is next.
    host.clock.setTime(10, 1);
    app.scan().onTimerTick();
    // nextTaskRow moves on to 14班 while inClassRow still holds 10班, so the two rows are tracked
    // apart.
    QCOMPARE(app.state().nextTaskRow, 2);
    QCOMPARE(app.state().inClassRow, 1);
    QCOMPARE(panel.promptLabel->text(), QStringLiteral("下节上课班级：14班   上课时间：14时0分"));
    // From 10:01 to 14:00 is 3 hours 59 minutes.
    QCOMPARE(panel.countdownLabel->text(), QStringLiteral("离下节上课时间还有 【3时59分】"));
    QVERIFY(app.tray().balloons().last().text.startsWith(QStringLiteral("下节上课班级：14班\n")));
    QCOMPARE(app.floating().pagePeriod(), 0); // "xfc.dll" is empty: the scan hides the floating window
    QVERIFY(!app.floating().isVisible());
}

void AppTest::dayWithoutClasses() {
    AppHost host;
    host.storeClasses({classLine(2, "8班", 8, 0, 1)}); // Tuesday only
    // The host starts on weekday 1 and the only class is on weekday 2, so nextTaskRow is -1,
    // meaning no class is left today.
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();
    QCOMPARE(app.state().nextTaskRow, -1);
    QCOMPARE(panel.headlineLabel->text(), QStringLiteral("今日已无上课班级！"));
    QCOMPARE(panel.promptLabel->text(), QStringLiteral("下节上课班级：无"));
    // With no class to come, the prompt keeps its text, but the prompt, countdown and skip labels
    // are all hidden.
    QVERIFY(!panel.promptLabel->isVisible());
    QVERIFY(!panel.countdownLabel->isVisible());
    QVERIFY(!panel.skipLabel->isVisible());
    // With nothing left today, the tool tip drops its state line and its time lines.
    QCOMPARE(app.tray().toolTip(), QStringLiteral(">Tidelark3.1105<\n下节上课班级：无"));
    // No balloon is raised when there is no next class to name.
    QVERIFY(app.tray().balloons().isEmpty());
    QVERIFY(!app.floating().isVisible());
    QCOMPARE(panel.trayFloatingAction->text(), QStringLiteral("显示悬浮窗"));
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上0节课，今日还有0节课"));
    saveShot(&panel, QStringLiteral("panel-day-over"));
    // No class to come: the panel stays up after its first activation.
    QTest::qWait(50);
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.trayPanelAction->text(), QStringLiteral("隐藏主窗口"));
}

void AppTest::timedOutToastComesBackUntilClicked() {
    AppHost host;
    // The host starts at 9:00, so 9:55 is the five-minute reminder minute for the single 10:00
    // class.
    host.storeClasses({classLine(1, "16班", 10, 0, 1)});
    Application& app = host.start(9, 0);
    // 9:55 nobody clicks: the toast times out, is shown again at the end of the same scan,
    // times out again and stays pending.
    host.clock.setTime(9, 55);
    app.scan().onTimerTick();
    QVERIFY(app.state().toastRepeatPending);
    // The next scan shows it again; this time the teacher clicks it and the repeats stop.
    host.clock.setTime(9, 56);
    clickNextToast();
    app.scan().onTimerTick();
    QVERIFY(!app.state().toastRepeatPending);
    // A clicked reminder is not raised again by later scans, so the flag must stay cleared at
    // 9:57.
    host.clock.setTime(9, 57);
    app.scan().onTimerTick();
    QVERIFY(!app.state().toastRepeatPending);
}

// A teacher away from the desk: every minute from five before the 8:05 class until
// after its lesson time, each toast that comes back tells the truth of its minute
// and names the class it was about, never the class after it, never an empty one.
void AppTest::unclickedToastSaysWhatIsTrueUntilTheLessonTime_data() {
    QTest::addColumn<int>("clickAt");             // the minute after 8:00 whose first toast the teacher clicks; -1 none
    QTest::addColumn<QByteArray>("lessonLength"); // "lesson length.dll"; empty: 40 minutes
    QTest::addColumn<QStringList>("expected");

    // Builds the expected line for a countdown toast: the minute after 8 padded to two digits,
    // then the minutes left. For example, before(1, 4) is the 8:01 line saying 4 minutes remain
    // before the 8:05 class.
    const auto before = [](int minute, int left) {
        return QStringLiteral("8:%1 %2分钟后开始上课\n上课班级：【16班】")
            .arg(minute, 2, 10, QLatin1Char('0'))
            .arg(left);
    };
    // Builds the expected line for a start toast raised in the given minute; it always names 16班.
    const auto begun = [](int minute) {
        return QStringLiteral("8:%1 快去【16班】上课吧").arg(minute, 2, 10, QLatin1Char('0'));
    };
    // At 8:00 and 8:05 the reminder itself and, unclicked, its repeat at the end of the same scan.
    const QStringList fiveMinutes{before(0, 5), before(0, 5), before(1, 4), before(2, 3), before(3, 2), before(4, 1)};
    QStringList untilLessonTime = fiveMinutes;
    untilLessonTime << begun(5) << begun(5);
    // The lesson runs 40 minutes from 8:05. An unclicked start toast therefore comes back every
    // minute up to 8:44 and stops at 8:45, so this list holds 6 + 2 + 39 = 47 lines.
    for (int m = 6; m < 45; ++m) {
        untilLessonTime << begun(m);
    }
    QTest::newRow("never clicked: true texts until 8:44, then none") << -1 << QByteArray() << untilLessonTime;

    // When the 8:02 toast is clicked, that minute gets no repeat and 8:03 and 8:04 stay quiet. The
    // start minute then begins again with the full unclicked sequence.
    QStringList clickedBefore{before(0, 5), before(0, 5), before(1, 4), before(2, 3)};
    clickedBefore << untilLessonTime.mid(fiveMinutes.size()); // the start is a reminder of its own
    QTest::newRow("clicked at 8:02: quiet until the start") << 2 << QByteArray() << clickedBefore;

    // Clicking the first start toast at 8:05 drops its repeat and every later toast, so the list
    // ends with a single begun(5).
    QStringList clickedStart = fiveMinutes;
    clickedStart << begun(5);
    QTest::newRow("start toast clicked: no more") << 5 << QByteArray() << clickedStart;

    // 45 minutes from 8:05 ends at 8:50, so the five minutes from 8:45 to 8:49 are added.
    QStringList longerLesson = untilLessonTime;
    for (int m = 45; m < 50; ++m) {
        longerLesson << begun(m);
    }
    QTest::newRow("45-minute lessons: until 8:49") << -1 << QByteArray("45") << longerLesson;
}

void AppTest::unclickedToastSaysWhatIsTrueUntilTheLessonTime() {
    QFETCH(int, clickAt);
    QFETCH(QByteArray, lessonLength);
    QFETCH(QStringList, expected);
    AppHost host;
    host.toastMs = 60; // each toast times out at once: only what it says matters here
    // 17班 at 10:00 is the class after. None of the expected lists names it, so a repeat that
    // switched to the next class would show up as a mismatch.
    host.storeClasses({classLine(1, "16班", 8, 5, 1), classLine(1, "17班", 10, 0, 2)});
    if (!lessonLength.isEmpty()) {
        // The lesson length file is written raw into the data directory before start, so start-up
        // reads it.
        std::ofstream(host.dir / "lesson length.dll", std::ios::binary) << lessonLength.toStdString();
    }
    // Starting at 7:50 makes 8:00, the first minute of the loop, the five-minute reminder minute
    // for the 8:05 class.
    Application& app = host.start(7, 50);
    // The clicker begins by not clicking. clicking is switched on only in the clickAt minute, so
    // only that minute's first toast is clicked.
    ToastClicker toasts(false);
    QStringList seen;
    // Minutes 8:00 to 8:52 cover the longest expected run, up to 8:49, plus a few quiet minutes
    // after it.
    for (int minute = 0; minute <= 52; ++minute) {
        host.clock.setTime(8, minute);
        toasts.clicking = minute == clickAt;
        // Only messages added during this tick are given this minute's prefix. A repeat shown at
        // the end of the same scan therefore appears as a second line for that minute.
        const qsizetype before = toasts.messages.size();
        app.scan().onTimerTick();
        for (qsizetype i = before; i < toasts.messages.size(); ++i) {
            seen << QStringLiteral("8:%1 %2").arg(minute, 2, 10, QLatin1Char('0')).arg(toasts.messages[i]);
        }
    }
    QCOMPARE(seen, expected);
    // Once the lesson time is over, no repeat is left pending.
    QVERIFY(!app.state().toastRepeatPending);
}

// A toast never holds the program: while it is up no window is modal, and the
// teacher can start the lesson; then it does not come back.
void AppTest::teacherStartsTheLessonWhileAToastIsUp() {
    AppHost host;
    host.toastMs = 600000; // up until the teacher has started the lesson, however busy the machine
    host.storeClasses({classLine(1, "16班", 8, 5, 1)});
    Application& app = host.start(8, 4);
    app.panel().show();

    // Both flags start opposite to what passes, so a callback that never runs fails the checks
    // below.
    bool modalSeen = true;
    bool lessonStartedUnderToast = false;
    // The callback calls stop before anything else, so the checks run for the first toast it is
    // handed.
    ToastLookout teacher;
    teacher.start([&](NotificationToast& toast) {
        teacher.stop();
        // activeModalWidget is null only when no modal window is open, so this shows the toast
        // does not block the program.
        modalSeen = QApplication::activeModalWidget() != nullptr;
        QTest::mouseClick(app.panel().startLessonButton, Qt::LeftButton);
        // The panel's start button may open StartClassDialog. When it does, the dialog's own start
        // button is pressed too.
        if (StartClassDialog* d = app.lesson().dialog()) {
            QTest::mouseClick(d->startButton, Qt::LeftButton);
        }
        lessonStartedUnderToast = app.lesson().isLessonRunning();
        // Starting the toast's own timer with no delay makes it time out unclicked, as a teacher
        // busy with the lesson would leave it.
        toast.findChild<QTimer*>(QStringLiteral("时钟1"))->start(0); // the toast times out unclicked
    });
    host.clock.setTime(8, 5);
    // The 8:05 start minute raises the toast that the callback handles.
    app.scan().onTimerTick();

    QVERIFY(!modalSeen);
    QVERIFY(lessonStartedUnderToast);
    // Starting the lesson clears the pending repeat, even though the toast itself was never
    // clicked.
    QVERIFY(!app.state().toastRepeatPending);
    // A fresh recorder is set up for 8:06, and it must see no toast from run(), the scan's other
    // entry point.
    ToastClicker toasts(false);
    host.clock.setTime(8, 6);
    app.scan().run();
    QCOMPARE(toasts.messages, QStringList());
}

void AppTest::startMinuteRingsOncePerDayWhateverRunsTheScan() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 10, 0, 1)});
    Application& app = host.start(9, 59);
    app.panel().ringPathEdit->setText(QStringLiteral("/ring.mp3"));
    host.clock.setTime(10, 0);
    clickNextToast();
    // run() is the entry point used outside the timer; at the start minute it rings just as
    // onTimerTick does.
    app.scan().run();
    QCOMPARE(host.ring->played.size(), 1);
    QCOMPARE(app.state().tasksPassedToday, 1);
    // Another scan in the same minute (the timer, a closed editor) neither rings nor counts again.
    app.scan().onTimerTick();
    app.scan().run();
    QCOMPARE(host.ring->played.size(), 1);
    QCOMPARE(app.state().tasksPassedToday, 1);
    host.clock.setTime(10, 1);
    // A scan at 10:01 moves past the start minute before the date is changed.
    app.scan().onTimerTick();

    // Left running until the next Monday, the program rings the class again at 10:00.
    host.clock.setDate(2026, 12, 21, 1);
    host.clock.setTime(9, 59);
    app.scan().onTimerTick();
    host.clock.setTime(10, 0);
    clickNextToast();
    app.scan().onTimerTick();
    QCOMPARE(host.ring->played.size(), 2);
    // The new day rings again, but tasksPassedToday starts afresh: one class counted on this day,
    // not two.
    QCOMPARE(app.state().tasksPassedToday, 1);
    QCOMPARE(app.state().inClassRow, 0);
    QCOMPARE(app.panel().counterLabel->text(), QStringLiteral("已上1节课，今日还有0节课"));
}

void AppTest::recountInTheStartMinuteKeepsTheClassBegun() {
    AppHost host;
    host.storeClasses({classLine(1, "8班", 8, 0, 1), classLine(1, "10班", 10, 0, 2), classLine(1, "14班", 14, 0, 3)});
    // Starting at 9:59, start-up counts the 8:00 class as already passed, so 10:00 makes two.
    Application& app = host.start(9, 59);
    MainPanel& panel = app.panel();
    panel.ringPathEdit->setText(QStringLiteral("/ring.mp3"));
    host.clock.setTime(10, 0);
    clickNextToast();
    app.scan().onTimerTick();
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上2节课，今日还有1节课"));
    // The number of ring stops is kept, since each toast stops the ring as it goes. Equal counts
    // later mean no new toast came and went.
    const int toasts = static_cast<int>(host.ring->stops);

    // Still at 10:00 the teacher adds a 15:00 class: the closing scan counts afresh.
    QTest::mouseClick(panel.editScheduleButton, Qt::LeftButton);
    ScheduleEditor& editor = app.editor();
    // Index 0 puts the new class on today's weekday, as the recount below, showing two still to
    // come, bears out.
    editor.weekdayBox->setCurrentIndex(0);
    editor.hourBox->setEditText(QStringLiteral("15"));
    editor.minuteBox->setEditText(QStringLiteral("0"));
    editor.classBox->setEditText(QStringLiteral("15班"));
    QTest::mouseClick(editor.addButton, Qt::LeftButton);
    // Adding a row marks the first scan as pending again. The scan run when the editor closes then
    // counts from the table instead of adding one.
    QVERIFY(app.state().firstScanPending);
    QTest::mouseClick(editor.closeButton, Qt::LeftButton);

    // The recount still finds two classes taught at 10:00: the 8:00 class passed and the 10:00
    // class begun in this minute. The 14:00 and 15:00 classes remain.
    QCOMPARE(app.state().tasksPassedToday, 2);
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上2节课，今日还有2节课"));
    // The class is not rung or announced a second time.
    QCOMPARE(host.ring->played.size(), 1);
    QCOMPARE(static_cast<int>(host.ring->stops), toasts);
    QCOMPARE(app.state().inClassRow, 1);
    // The timer's scan later in the same minute keeps the count.
    app.scan().onTimerTick();
    QCOMPARE(app.state().tasksPassedToday, 2);
}

void AppTest::runAcrossMidnightStartsTheNewDay() {
    AppHost host;
    host.storeClasses({classLine(1, "周一班", 8, 0, 1), classLine(2, "周二班", 8, 0, 1)});
    // At 23:50 on weekday 1, the Monday class is over and the other is on another day, so no row
    // is next.
    Application& app = host.start(23, 50);
    QCOMPARE(app.state().todayWeekday, 1);
    QCOMPARE(app.state().nextTaskRow, -1);
    // The date moves to the next day, weekday 2, and the time to 7:00. A single tick must notice
    // the new day.
    host.clock.setDate(2026, 12, 15, 2);
    host.clock.setTime(7, 0);
    app.scan().onTimerTick();
    QCOMPARE(app.state().todayWeekday, 2);
    // nextTaskRow indexes the whole stored list, so the weekday-2 class is row 1.
    QCOMPARE(app.state().nextTaskRow, 1);
    QCOMPARE(app.panel().promptLabel->text(), QStringLiteral("下节上课班级：周二班   上课时间：8时0分"));
    QCOMPARE(app.panel().greetingLabel->text(), QStringLiteral("早上好！，今天是12月15日 星期2"));
}

void AppTest::trayClickAndMenusToggleThePanel() {
    AppHost host;
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();
    // A short wait lets start-up finish. With no class stored, the panel stays up.
    QTest::qWait(20);
    QVERIFY(panel.isVisible());
    // Each emission of the tray's clicked signal toggles the panel, and both panel captions
    // follow.
    emit app.tray().clicked();
    QVERIFY(!panel.isVisible());
    QCOMPARE(panel.trayPanelAction->text(), QStringLiteral("显示主窗口"));
    QCOMPARE(app.floating().panelAction->text(), QStringLiteral("显示主窗口"));
    emit app.tray().clicked();
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.trayPanelAction->text(), QStringLiteral("隐藏主窗口"));

    panel.trayPanelAction->trigger();
    QVERIFY(!panel.isVisible());
    panel.trayPanelAction->trigger();
    QVERIFY(panel.isVisible());

    // The main menu's hide item updates the tray caption just as the toggles do.
    panel.hideWindowAction->trigger();
    QVERIFY(!panel.isVisible());
    QCOMPARE(panel.trayPanelAction->text(), QStringLiteral("显示主窗口"));

    // The tray's floating-window item shows it with its 5 s pages; the next scan hides it
    // again since "xfc.dll" is empty.
    panel.trayFloatingAction->trigger();
    QVERIFY(app.floating().isVisible());
    // Shown from the tray, the floating window pages every 5000 ms; in morningWithThreeClasses the
    // scan left it at 0.
    QCOMPARE(app.floating().pagePeriod(), 5000);
    QCOMPARE(panel.trayFloatingAction->text(), QStringLiteral("隐藏悬浮窗"));
    app.scan().run();
    QVERIFY(!app.floating().isVisible());

    // The floating window's picture toggles the panel at once; its own item by its caption.
    panel.show();
    emit app.floating().pictureClicked();
    QVERIFY(!panel.isVisible());
    QCOMPARE(app.floating().panelAction->text(), QStringLiteral("显示主窗口"));
    app.floating().panelAction->trigger();
    QVERIFY(panel.isVisible());
    QCOMPARE(panel.trayPanelAction->text(), QStringLiteral("隐藏主窗口"));
    app.floating().show();
    // hideFromMenu hides the floating window and puts the tray's floating item back to its show
    // caption.
    app.floating().hideFromMenu();
    QCOMPARE(panel.trayFloatingAction->text(), QStringLiteral("显示悬浮窗"));

    panel.endAction->trigger();
    panel.trayExitAction->trigger();
    app.floating().exitAction->trigger();
    app.floating().endAction->trigger();
    // Four end items, two on the panel's menus and two on the floating window, each add one
    // request to host.endRequests, and the test goes on after them.
    QCOMPARE(host.endRequests, 4);
}

void AppTest::alwaysOnTopIsStoredInRecordOne() {
    AppHost host;
    Application& app = host.start(9, 0);
    // A fresh table starts with on-top checked.
    QVERIFY(app.panel().alwaysOnTopAction->isChecked());
    app.scan().run(); // leaves the table at record 15
    app.panel().alwaysOnTopAction->trigger();
    QVERIFY(!app.panel().alwaysOnTopAction->isChecked());
    QVERIFY(!app.panel().isAlwaysOnTop());
    // The scan left the table on another record, so the test moves back to record 1, where the
    // setting is stored whatever the current record was.
    app.table().goToRecord(1);
    // 1 is stored for not on top and 2 for on top, matching the rows of alwaysOnTopFromTheTable.
    QCOMPARE(app.table().readNumber(gbk("总在最前")), 1);
    app.panel().alwaysOnTopAction->trigger();
    app.table().goToRecord(1);
    QCOMPARE(app.table().readNumber(gbk("总在最前")), 2);
}

void AppTest::alwaysOnTopFromTheTable_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("onTop");
    // -1 means the field is never written. Every other stored value except 1, including 0, reads
    // as on top.
    QTest::newRow("never written") << -1 << true;
    QTest::newRow("1: not on top") << 1 << false;
    QTest::newRow("2: on top") << 2 << true;
    QTest::newRow("0: on top") << 0 << true;
}

void AppTest::alwaysOnTopFromTheTable() {
    QFETCH(int, stored);
    QFETCH(bool, onTop);
    AppHost host;
    if (stored >= 0) {
        // The setting is written through a separate ScheduleDatabase whose scope ends before the
        // program opens the same file.
        ScheduleDatabase table;
        table.open(host.dir / "Tidelark.edb");
        table.goToRecord(1);
        table.writeNumber(ScheduleDatabase::kOnTopField, stored);
    }
    // No class today: the scan leaves the on-top state as start-up set it.
    Application& app = host.start(9, 0);
    QCOMPARE(app.panel().alwaysOnTopAction->isChecked(), onTop);
    QCOMPARE(app.panel().isAlwaysOnTop(), onTop);
}

void AppTest::closeButtonFollowsTheSetting_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("written");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("ends");
    QTest::addColumn<bool>("unreadable");
    // A fresh installation keeps running: the teacher who closes the panel on the first day keeps the reminders.
    QTest::newRow("missing: hides") << QString() << false << true << 0 << false;
    // unreadable rows put a directory where the setting file belongs, so reading it fails rather
    // than finding nothing.
    QTest::newRow("unreadable: hides") << QString() << false << true << 0 << true;
    QTest::newRow("1: hides") << QStringLiteral("1") << true << true << 0 << false;
    QTest::newRow("2: ends") << QStringLiteral("2") << true << true << 1 << false;
    // 3 leaves the panel as it is: not hidden, and nothing ended.
    QTest::newRow("3: nothing") << QStringLiteral("3") << true << false << 0 << false;
}

void AppTest::closeButtonFollowsTheSetting() {
    QFETCH(QString, stored);
    QFETCH(bool, written);
    QFETCH(bool, hidden);
    QFETCH(int, ends);
    QFETCH(bool, unreadable);
    AppHost host;
    if (unreadable) {
        std::filesystem::create_directory(host.dir / "exit SET.dll");
    }
    Application& app = host.start(9, 0);
    if (written) {
        // The value is written after start-up, so the click must go by what is stored now.
        app.settings().writeSettingText(SettingsStore::kCloseBehaviourFile, stored.toStdString());
    }
    QTest::qWait(20);
    QVERIFY(app.panel().isVisible());
    QTest::mouseClick(app.panel().closeButton, Qt::LeftButton);
    // hidden is compared with !isVisible, so the 2 row expects the panel gone as well as one end
    // request.
    QCOMPARE(!app.panel().isVisible(), hidden);
    QCOMPARE(host.endRequests, ends);
}

void AppTest::closeRequestOnlyHides() {
    AppHost host;
    Application& app = host.start(9, 0);
    QTest::qWait(20);
    // close() returns false: the close is refused and the panel only hides, with no end request.
    QVERIFY(!app.panel().close());
    QVERIFY(!app.panel().isVisible());
    QCOMPARE(app.panel().trayPanelAction->text(), QStringLiteral("显示主窗口"));
    QCOMPARE(host.endRequests, 0);
}

void AppTest::secondCopyIsRefused() {
    AppHost first;
    first.start(9, 0);
    QVERIFY(first.app);

    // A second Application is built by hand on the first host's directory and lock file. Its
    // unattended dialogs record what they would have asked.
    Dialogs dialogs;
    dialogs.setUnattended(true);
    AppEnvironment env;
    env.dataDirectory = first.dir.path();
    env.lockFile = first.dir / "lock";
    env.clock = &first.clock;
    env.dialogs = &dialogs;
    env.ring = std::make_unique<RecordingRing>();
    env.runTimers = false;
    Application second(std::move(env));
    // start() fails while the first copy holds the lock, and a plain OK message with no icon is
    // the only dialog.
    QVERIFY(!second.start());
    QCOMPARE(dialogs.asked().size(), 1);
    QCOMPARE(dialogs.asked().first().text, QStringLiteral("该程序已经在运行"));
    QCOMPARE(dialogs.asked().first().buttons, Dialogs::Buttons::Ok);
    QCOMPARE(dialogs.asked().first().icon, Dialogs::Icon::None);
    // The refusal leaves the first copy's panel up.
    QVERIFY(first.app->panel().isVisible());
}

void AppTest::unusableLockRefusesToStart() {
    TempDir dir;
    std::filesystem::create_directory(dir / "lock"); // the lock's name is taken by a directory
    Dialogs dialogs;
    dialogs.setUnattended(true);
    FakeClock clock;
    AppEnvironment env;
    env.dataDirectory = dir.path();
    env.lockFile = dir / "lock";
    env.clock = &clock;
    env.dialogs = &dialogs;
    env.ring = std::make_unique<RecordingRing>();
    env.runTimers = false;
    Application app(std::move(env));
    // start() fails before anything else is set up.
    QVERIFY(!app.start());
    QCOMPARE(dialogs.asked().size(), 1);
    const QString text = dialogs.asked().first().text;
    QVERIFY(text.contains(QStringLiteral("锁文件无法使用")));
    QVERIFY(text.contains(QString::fromStdString((dir / "lock").string())));
    // The message must name the lock's path and must not claim another copy is running, since the
    // lock could not be used at all.
    QVERIFY(!text.contains(QStringLiteral("已经在运行")));
    QCOMPARE(dialogs.asked().first().icon, Dialogs::Icon::Warning);
    // Nothing of the program was set up: no table was made.
    QVERIFY(!std::filesystem::exists(dir / "Tidelark.edb"));
}

void AppTest::unreadableTableIsKeptAndReported() {
    AppHost host;
    // Plain text sits where the program's table should be.
    const std::string foreign = "this is not a schedule table, but the teacher's file\n";
    {
        std::ofstream out(host.dir / "Tidelark.edb", std::ios::binary);
        out << foreign;
    }
    Application& app = host.start(9, 0);
    // keptUnreadableTable is the path the foreign file was moved to, and its bytes must be
    // unchanged there.
    const auto kept = app.keptUnreadableTable();
    QVERIFY(!kept.empty());
    QCOMPARE(fileBytes(kept), foreign);
    QCOMPARE(host.dialogs.asked().size(), 1);
    // The single dialog names that path.
    QVERIFY(host.dialogs.asked().first().text.contains(QString::fromStdString(kept.string())));
    // The program goes on with a new, empty table that works.
    app.table().goToRecord(3);
    // Text written to field 1 of record 3 reads back through the weekday-1 field name.
    QVERIFY(app.table().writeText(1, gbk("测试")));
    QCOMPARE(app.table().readText(gbk("星期1")), gbk("测试"));
}

// Each way the table can fail to open gets its own message, and only the
// unreadable file is moved: with its journal, the one copy that may restore it.
void AppTest::tableTroublesAreToldForWhatTheyAre() {
    const auto table = [](AppHost& host) {
        return host.dir / "Tidelark.edb";
    };
    const auto journal = [](AppHost& host) {
        return host.dir / "Tidelark.edb-journal";
    };

    // Another program keeps the table locked: in use, not damaged.
    {
        AppHost host;
        host.storeClasses({classLine(1, "16班", 10, 0, 1)});
        const std::string before = fileBytes(table(host));
        // A raw SQLCipher connection, keyed with the program's default password, opens the same
        // file and takes an exclusive transaction. The program therefore finds the database busy
        // during start-up.
        sqlite3* holder = nullptr;
        QCOMPARE(sqlite3_open(table(host).c_str(), &holder), SQLITE_OK);
        const std::string key = ScheduleDatabase::rawKeyOf(ScheduleDatabase::defaultPassword());
        QCOMPARE(sqlite3_key(holder, key.data(), static_cast<int>(key.size())), SQLITE_OK);
        QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        Application& app = host.start(9, 0);
        // The lock is released only after start-up has returned.
        sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        QCOMPARE(host.dialogs.asked().size(), 1);
        const QString text = host.dialogs.asked().first().text;
        QVERIFY2(text.contains(QStringLiteral("正被其他程序占用")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("损坏")));
        QVERIFY(app.keptUnreadableTable().empty());
        // The busy file is left byte for byte as it was.
        QCOMPARE(fileBytes(table(host)), before);
        // Looks through the data directory for any file set aside, by the word unreadable in its
        // name.
        for (const auto& entry : std::filesystem::directory_iterator(host.dir.path())) {
            QVERIFY2(entry.path().filename().string().find("unreadable") == std::string::npos, "nothing is kept aside");
        }
    }
    // A name taken by something that cannot be opened: it exists, so it was not "cannot be created".
    {
        AppHost host;
        // A directory at the table's path exists but cannot be opened as a file.
        std::filesystem::create_directory(table(host));
        Application& app = host.start(9, 0);
        QCOMPARE(host.dialogs.asked().size(), 1);
        const QString text = host.dialogs.asked().first().text;
        QVERIFY2(text.contains(QStringLiteral("无法打开")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("无法创建")));
        // No new empty table is announced, and the directory is left in place.
        QVERIFY(!text.contains(QStringLiteral("新的空课程表")));
        QVERIFY(app.keptUnreadableTable().empty());
        QVERIFY(std::filesystem::is_directory(table(host)));
    }
    // An unreadable file with a journal beside it: both are kept under the new name.
    {
        AppHost host;
        const std::string foreign = "the teacher's own notes, not a table\n";
        const std::string notes = "a journal that belongs to the notes";
        // Each temporary ofstream writes its file and closes it before start-up.
        std::ofstream(table(host), std::ios::binary) << foreign;
        std::ofstream(journal(host), std::ios::binary) << notes;
        Application& app = host.start(9, 0);
        const auto kept = app.keptUnreadableTable();
        QVERIFY(!kept.empty());
        QCOMPARE(fileBytes(kept), foreign);
        // journalOf gives the journal path beside a table path. The journal moved with the kept
        // file, and none is left under the old name.
        QCOMPARE(fileBytes(ScheduleDatabase::journalOf(kept)), notes);
        QVERIFY(!std::filesystem::exists(journal(host)));
        QCOMPARE(host.dialogs.asked().size(), 1);
        QVERIFY(host.dialogs.asked().first().text.contains(QStringLiteral("新的空课程表")));
        // The new empty table accepts writes.
        app.table().goToRecord(2);
        QVERIFY(app.table().writeText(1, gbk("测试")));
    }
}

void AppTest::skinFromTheTable() {
    AppHost host;
    {
        ScheduleDatabase table;
        table.open(host.dir / "Tidelark.edb");
        table.goToRecord(1);
        // The skin name is written into record 1 as GBK bytes before start-up.
        table.writeText(ScheduleDatabase::kSkinField, gbk("绿白青"));
    }
    Application& app = host.start(9, 0);
    QCOMPARE(app.panel().backgroundSkin(), QStringLiteral("绿白青"));
    QCOMPARE(app.panel().skinEdit->text(), QStringLiteral("绿白青"));
    // The skin decides the text colour the scan uses, here black.
    QCOMPARE(app.state().skinTextColour, gbk("黑色"));
    // Day over with a black-text skin: the headline turns black.
    QCOMPARE(textColour(app.panel().headlineLabel), QColor(0, 0, 0));
    // The light background takes dark text everywhere.
    QVERIFY(textColour(app.panel().greetingLabel).lightness() < 100);
}

void AppTest::todayAndWeekLists() {
    AppHost host;
    host.storeClasses({classLine(1, "8班", 8, 0, 1), classLine(1, "10班", 10, 0, 2), classLine(1, "14班", 14, 0, 3),
                       classLine(3, "周三班", 9, 0, 1)});
    // At 20:00 every weekday-1 class has passed, yet the lists still show them.
    Application& app = host.start(20, 0);
    MainPanel& panel = app.panel();
    QTest::qWait(20);

    // While the list unfolds, both buttons wait.
    bool enabledDuringUnfold = true;
    // A 3 ms timer can only fire during mouseClick if the unfold runs the event loop. It records
    // whether either button was enabled at that moment.
    QTimer::singleShot(
        3, [&] { enabledDuringUnfold = panel.todayListButton->isEnabled() || panel.weekListButton->isEnabled(); });
    QTest::mouseClick(panel.todayListButton, Qt::LeftButton);
    QVERIFY(!enabledDuringUnfold);
    QVERIFY(panel.dayList->isVisible());
    // The backdrop reaches 6 pixels beyond the list on every side: 18 − 6 = 12, 65 − 6 = 59, 554 +
    // 12 = 566, 208 + 12 = 220.
    QCOMPARE(panel.dayList->geometry(), QRect(18, 65, 554, 208));
    QCOMPARE(panel.dayList->topLevelItemCount(), 3);
    QCOMPARE(panel.rowCountLabel->text(), QStringLiteral("今日共有【3】项任务"));
    QCOMPARE(panel.listBackdrop->geometry(), QRect(12, 59, 566, 220));
    // The today list keeps the counter visible; the week list hides it.
    QVERIFY(panel.counterLabel->isVisible());
    QVERIFY(panel.todayListButton->isEnabled() && panel.weekListButton->isEnabled());
    saveShot(&panel, QStringLiteral("panel-today-list"));

    // With today's list up, the week button folds it and unfolds the whole week.
    QTest::mouseClick(panel.weekListButton, Qt::LeftButton);
    QVERIFY(panel.dayList->isVisible());
    QCOMPARE(panel.dayList->topLevelItemCount(), 4);
    QCOMPARE(panel.rowCountLabel->text(), QStringLiteral("全部共有【4】项任务"));
    QVERIFY(!panel.counterLabel->isVisible());
    QVERIFY(app.dayLists().weekListShown());
    QCOMPARE(panel.listBackdrop->geometry(), QRect(12, 59, 566, 220));
    saveShot(&panel, QStringLiteral("panel-week-list"));

    // A second click on the same button folds it away.
    QTest::mouseClick(panel.weekListButton, Qt::LeftButton);
    QVERIFY(!panel.dayList->isVisible());
    QVERIFY(!panel.listBackdrop->isVisible());
    // Folded, the backdrop keeps its width with zero height at y 169, the same rectangle
    // panelLayout expects for 标签今日课程.
    QCOMPARE(panel.listBackdrop->geometry(), QRect(12, 169, 566, 0));
}

void AppTest::skipTwiceThenRestore() {
    AppHost host;
    host.storeClasses({classLine(1, "甲班", 10, 0, 1), classLine(1, "乙班", 11, 0, 2), classLine(1, "丙班", 12, 0, 3)});
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();
    QCOMPARE(app.state().nextTaskRow, 0);
    // The balloon count is taken before the skip, so exactly one new balloon per skip can be
    // checked.
    const auto balloons = app.tray().balloons().size();

    // The signal is emitted directly, as the skip label would emit it.
    emit panel.skipPressed();
    QCOMPARE(app.state().nextTaskRow, 1);
    QVERIFY(app.tray().balloons().last().text.startsWith(QStringLiteral("下节上课班级：乙班")));
    QCOMPARE(app.tray().balloons().size(), balloons + 1);
    QVERIFY(!panel.restoreLabel->isHidden());
    // A skip changes only the first character of the row in the schedule list to *, so the length
    // stays as stored.
    const std::string skipped = app.scheduleList().rowText(0);
    QCOMPARE(skipped.size(), classLine(1, "甲班", 10, 0, 1).size());
    QCOMPARE(skipped[0], '*');
    // The table keeps the class as it was.
    app.table().goToRecord(1);
    QCOMPARE(app.table().readText(gbk("星期1")), classLine(1, "甲班", 10, 0, 1));

    emit panel.skipPressed();
    QCOMPARE(app.state().nextTaskRow, 2);
    QVERIFY(app.tray().balloons().last().text.startsWith(QStringLiteral("下节上课班级：丙班")));

    // The day list reads the table: no skip marks there.
    QTest::mouseClick(panel.todayListButton, Qt::LeftButton);
    QVERIFY(panel.dayList->topLevelItem(0)->text(0).startsWith(QLatin1Char(' ')));

    // Restore brings the skipped rows back: row 0 loses its mark and is next again.
    emit panel.restorePressed();
    QCOMPARE(app.state().nextTaskRow, 0);
    QVERIFY(app.tray().balloons().last().text.startsWith(QStringLiteral("下节上课班级：甲班")));
    QVERIFY(panel.restoreLabel->isHidden());
    QCOMPARE(app.scheduleList().rowText(0)[0], ' ');
}

void AppTest::classAddedInTheEditorIsAnnouncedOnClose() {
    AppHost host;
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();
    QTest::qWait(20);
    QVERIFY(panel.isVisible());

    QTest::mouseClick(panel.editScheduleButton, Qt::LeftButton);
    ScheduleEditor& editor = app.editor();
    // Opening the editor hides the panel; closing it shows the panel again.
    QVERIFY(!panel.isVisible());
    QVERIFY(editor.isVisible());
    // The editor opens on today's weekday.
    QCOMPARE(editor.weekdayBox->currentText(), QStringLiteral("星期1"));

    // Index 10 of the hour box and index 15 of the minute box give 10:15, as the balloon checks,
    // so both boxes list values from 0.
    editor.hourBox->setCurrentIndex(10);
    editor.minuteBox->setCurrentIndex(15);
    editor.classBox->setEditText(QStringLiteral("新班"));
    QTest::mouseClick(editor.addButton, Qt::LeftButton);
    // The new row is in the schedule list at once, before the editor closes.
    QCOMPARE(app.scheduleList().rowCount(), 1);

    const auto balloons = app.tray().balloons().size();
    QTest::mouseClick(editor.closeButton, Qt::LeftButton);
    QVERIFY(!editor.isVisible());
    QVERIFY(panel.isVisible());
    // The scan run on close makes the new class the next one and announces it with one balloon.
    QCOMPARE(app.state().nextTaskRow, 0);
    QCOMPARE(app.tray().balloons().size(), balloons + 1);
    QVERIFY(app.tray().balloons().last().text.startsWith(QStringLiteral("下节上课班级：新班\n上课时间：10时15分")));
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上0节课，今日还有1节课"));
}

// Most runs never show the editor: start-up and the reminders work on the
// schedule list alone, and the editor built later shows that list as the
// reminders left it, skip mark and selection included.
void AppTest::editorIsBuiltWhenFirstAskedFor() {
    // Counts ScheduleEditor widgets anywhere in the application, to tell whether one has been
    // built yet.
    const auto editorsBuilt = [] {
        int built = 0;
        for (QWidget* w : QApplication::allWidgets()) {
            built += qobject_cast<ScheduleEditor*>(w) != nullptr ? 1 : 0;
        }
        return built;
    };
    AppHost host;
    host.storeClasses({classLine(1, "甲班", 10, 0, 1), classLine(1, "乙班", 11, 0, 2), classLine(3, "丙班", 9, 0, 1)});
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();
    QCOMPARE(editorsBuilt(), 0);
    QCOMPARE(app.state().nextTaskRow, 0);
    QCOMPARE(panel.promptLabel->text(), QStringLiteral("下节上课班级：甲班   上课时间：10时0分"));

    emit panel.skipPressed();
    QCOMPARE(editorsBuilt(), 0);
    const ScheduleList& rows = app.scheduleList();
    QCOMPARE(rows.rowCount(), 3);
    QCOMPARE(rows.rowText(0)[0], '*');
    // The list's current row follows the scan's choice.
    QCOMPARE(rows.currentRow(), 1); // the scan's choice: 乙班, next now

    // The first call to editor() builds the window and leaves it hidden.
    ScheduleEditor& editor = app.editor();
    QCOMPARE(editorsBuilt(), 1);
    QVERIFY(!editor.isVisible());
    const QAbstractItemModel* shown = editor.list->model();
    QCOMPARE(shown->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(shown->index(row, 0).data().toString(), fromGbk(rows.rowText(row)));
    }
    // The built editor selects the list's current row, row 1, and no other.
    QCOMPARE(editor.list->selectionModel()->selectedRows(), QModelIndexList{shown->index(1, 0)});
    // With a row selected, the delete button is enabled.
    QVERIFY(editor.deleteButton->isEnabled());
    saveShot(&editor, QStringLiteral("editor-built-later"));

    // The panel's button opens that same window; opening reloads the list, as every opening does.
    QTest::mouseClick(panel.editScheduleButton, Qt::LeftButton);
    // The same object comes back, so editor() builds only once.
    QCOMPARE(&app.editor(), &editor);
    QCOMPARE(editorsBuilt(), 1);
    QVERIFY(editor.isVisible());
    // Opening reloads from the table, which holds no skip mark, so row 0 shows the line as stored.
    QCOMPARE(shown->index(0, 0).data().toString(), fromGbk(classLine(1, "甲班", 10, 0, 1)));
    QCOMPARE(editor.rowCountLabel->text(), QStringLiteral("共有【3】项任务"));
}

void AppTest::panelLayout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    // Adds one row per named child: its expected geometry and, for labels and push buttons, its
    // text, which defaults to empty.
    const auto row = [](const char* name, QRect place, const char* text = "") {
        QTest::newRow(name) << QString::fromUtf8(name) << place << QString::fromUtf8(text);
    };
    row("图片框2", {0, 0, 485, 20});
    row("图形按钮3", {485, 0, 35, 20});
    row("图形按钮2", {520, 0, 35, 20});
    row("图形按钮1", {555, 0, 35, 20});
    row("标签PPT页数", {161, 123, 267, 24});
    row("透明标签跳过", {516, 123, 48, 24}, "跳过");
    row("透明标签恢复", {516, 151, 48, 24}, "恢复");
    row("标签今日课程", {12, 169, 566, 0});
    row("标签1", {52, 188, 485, 24}, "请稍后，等待时间依当前网络质量而定");
    row("列表框1", {578, 66, 554, 208});
    row("透明标签2", {576, 277, 143, 15}, "已上10节课，还剩10节课");
    row("透明标签1", {576, 288, 144, 16}, "11");
    row("图片框1", {24, 304, 248, 32});
    row("按钮开始上课", {320, 304, 248, 32});
    row("按钮显示隐藏今日", {24, 350, 248, 32}, "显示\\隐藏今日课程");
    row("按钮显示隐藏全部", {320, 350, 248, 32}, "显示\\隐藏全部课程");
    row("标签新闻省略号", {525, 392, 48, 24}, "……");
    row("标签天气预报", {0, 399, 586, 434});
    row("编辑框皮肤", {568, 376, 80, 20});
    row("编辑框铃声路径", {712, 224, 80, 20});
    row("编辑框15", {648, 72, 80, 20});
    row("编辑框16", {608, 72, 80, 20});
    row("编辑框17", {640, 128, 80, 20});
}

void AppTest::panelLayout() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    // A fresh panel, as designed, before any scan has written to it.
    MainPanel panel;
    QCOMPARE(panel.windowTitle(), QStringLiteral("Tidelark3.1105"));
    QCOMPARE(panel.size(), QSize(590, 433));
    // Children are found by object name, and exactly one must match, so a missing or repeated name
    // fails.
    const QList<QWidget*> found = panel.findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.first()->geometry(), place);
    // A widget that is neither QLabel nor QPushButton compares as empty text, as the rows without
    // text expect.
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(found.first())) {
        shown = label->text();
    } else if (auto* button = qobject_cast<QPushButton*>(found.first())) {
        shown = button->text();
    }
    QCOMPARE(shown, text);
}

void AppTest::noWindowCutsOffAControl() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 10, 0, 1)});
    Application& app = host.start(9, 0);
    // Each window is checked for controls it cuts off; an empty list means none are cut off.
    QCOMPARE(clippedControls(&app.panel()), QStringList());
    QCOMPARE(clippedControls(&app.editor()), QStringList());
    QCOMPARE(clippedControls(&app.floating()), QStringList());
    // The floating window is also checked in its lesson look.
    app.floating().setLessonLook(true);
    QCOMPARE(clippedControls(&app.floating()), QStringList());

    StartClassDialog dialog;
    QCOMPARE(clippedControls(&dialog), QStringList());
    for (const bool news : {false, true}) {
        // Both toast looks, plain and news mode, are built directly with the start message.
        ToastOptions options;
        options.message = QStringLiteral("快去【16班】上课吧");
        options.newsMode = news;
        NotificationToast toast(options);
        // The background picture is drawn a pixel larger than the toast; it holds no text.
        QCOMPARE(clippedControls(&toast, {QStringLiteral("标签1")}), QStringList());
    }
}

void AppTest::rightClickOpensTheMainMenu() {
    AppHost host;
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();
    QTest::qWait(20);
    const auto rightClick = [&](QWidget* on) {
        // A mouse context-menu event at the widget's centre, sent straight to it as a right click
        // would produce it.
        QContextMenuEvent event(QContextMenuEvent::Mouse, on->rect().center(), on->mapToGlobal(on->rect().center()));
        QApplication::sendEvent(on, &event);
    };
    rightClick(panel.headlineLabel);
    QVERIFY(panel.mainMenu->isVisible());
    panel.mainMenu->hide();
    rightClick(panel.startLessonButton); // the buttons keep their own right click
    QVERIFY(!panel.mainMenu->isVisible());

    QStringList items;
    for (QAction* a : panel.mainMenu->actions()) {
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    // The main menu's items in order, with each separator written as -.
    QCOMPARE(items, (QStringList{"总在最前", "隐藏窗口", "-", "设置", "-", "查询天气", "检测更新", "调休与放假…", "-",
                                 "结束"}));
    items.clear();
    for (QAction* a : panel.trayMenu->actions()) {
        items << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    // No class today: the scan has hidden the floating window and said so.
    QCOMPARE(items, (QStringList{"隐藏主窗口", "显示悬浮窗", "-", "退出"}));
}

void AppTest::startUpReadsTheStoredSettings() {
    AppHost host;
    {
        // Settings are written before start-up through a SettingsStore on the same directory.
        SettingsStore store(host.dir.path());
        store.writeSettingText(SettingsStore::kHealthPeriodFile, "120");
        store.writeSettingText(SettingsStore::kRingFile, gbk("/home/老师/铃声.mp3"));
    }
    Application& app = host.start(9, 0);
    // The health period is stored in minutes: 120 × 60 000 ms = 7 200 000 ms.
    QCOMPARE(app.panel().healthTimer->interval(), 7'200'000);
    QCOMPARE(app.panel().ringPathEdit->text(), QStringLiteral("/home/老师/铃声.mp3"));
    // Standard buttons speak Chinese.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}

void AppTest::stretchEffectOnThePanel() {
    AppHost host;
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();
    QTest::qWait(20);
    // The effect is written after start-up and takes hold at the next toggle.
    app.settings().writeSettingText(SettingsStore::kEffectFile, gbk("上下伸缩"));
    const QRect shown = panel.geometry();
    emit app.tray().clicked();
    QVERIFY(panel.isHidden());
    // Hidden with the stretch effect, the panel ends as a 590 × 2 strip, 220 pixels below its old
    // top.
    QCOMPARE(panel.geometry(), QRect(shown.x(), shown.y() + 220, 590, 2));
    emit app.tray().clicked();
    QVERIFY(panel.isVisible());
    // Shown again, the panel is back to its exact earlier geometry.
    QCOMPARE(panel.geometry(), shown);

    // Hidden by the tray with an effect, brought back by a click on the floating window's
    // picture: whole, in its place, and opaque, though no effect runs.
    for (const char* effect : {"上下伸缩", "渐隐渐现"}) {
        app.settings().writeSettingText(SettingsStore::kEffectFile, gbk(effect));
        emit app.tray().clicked();
        QVERIFY(panel.isHidden());
        emit app.floating().pictureClicked();
        QVERIFY(panel.isVisible());
        QCOMPARE(panel.geometry(), shown);
        // An opacity byte of 255 is fully opaque.
        QCOMPARE(windowOpacityByte(&panel), 255);
        QCOMPARE(panel.trayPanelAction->text(), QStringLiteral("隐藏主窗口"));
    }
}

void AppTest::lastClassInProgress() {
    AppHost host;
    host.storeClasses({classLine(1, "8班", 8, 0, 1)});
    Application& app = host.start(7, 59);
    host.clock.setTime(8, 0);
    clickNextToast();
    // Clicking the 8:00 toast starts the only class.
    app.scan().onTimerTick();
    host.clock.setTime(8, 1);
    // At 8:01 the only class is in progress and none is next.
    app.scan().onTimerTick();
    MainPanel& panel = app.panel();
    QCOMPARE(app.state().nextTaskRow, -1);
    QCOMPARE(app.state().inClassRow, 0);
    QCOMPARE(panel.headlineLabel->text(), QStringLiteral("正在上课中！"));
    // The headline is orange while a class is in progress, against green while resting.
    QCOMPARE(textColour(panel.headlineLabel), QColor(255, 128, 0));
    QCOMPARE(panel.promptLabel->text(), QStringLiteral("下节上课班级：无"));
    QVERIFY(panel.skipLabel->isHidden());
    QCOMPARE(app.tray().toolTip(), QStringLiteral(">Tidelark3.1105<\n正在上课中！\n下节上课班级：无"));
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上1节课，今日还有0节课"));
}

void AppTest::withoutATrayThePanelStaysReachable() {
    AppHost host;
    // The host runs as if no system tray were available.
    host.hasTray = false;
    host.storeClasses({classLine(1, "8班", 10, 0, 1)});
    Application& app = host.start(9, 0);
    MainPanel& panel = app.panel();
    // A class is to come, yet with no notification area the panel stays up...
    QTest::qWait(50);
    QVERIFY(panel.isVisible());
    // ...and hiding it only sends it to the task bar.
    QTest::mouseClick(panel.minimiseButton, Qt::LeftButton);
    QVERIFY(panel.isMinimized());
    // The floating window's panel item restores a minimised panel.
    app.floating().panelAction->trigger();
    QVERIFY(!panel.isMinimized());
    QVERIFY(panel.isVisible());
}

void AppTest::timerTicksScanOncePerMinuteEvenUnderAToast() {
    AppHost host;
    // Toasts last 1500 ms, long enough to still be up at the 1000 ms sample.
    host.toastMs = 1500;
    host.storeClasses({classLine(1, "16班", 10, 0, 1), classLine(1, "17班", 10, 5, 2)});
    Application& app = host.start(9, 54);
    // Here the scan timer really runs, every 50 ms, unlike the ticks called by hand elsewhere.
    app.panel().scanTimer->start(50);
    // 9:55: the five-minute toast for 16班 stays up; meanwhile the minute turns, and the
    // next minute's scan still runs while the toast is up (looked at from inside it).
    host.clock.setTime(9, 55);
    // At 400 ms the minute turns while the 9:55 toast is still up.
    QTimer::singleShot(400, [&] { host.clock.setTime(9, 56); });
    std::string seenMinute;
    bool toastWasUp = false;
    // At 1000 ms the last scanned minute and the toast state are sampled, and the timer is stopped
    // so no later scan changes them.
    QTimer::singleShot(1000, [&] {
        seenMinute = app.state().lastScanMinuteText;
        toastWasUp = NotificationToast::isToastUp();
        app.panel().scanTimer->stop();
    });
    // Waits up to 15 s for the sample, however long the toast holds the event loop.
    QTRY_VERIFY_WITH_TIMEOUT(!seenMinute.empty(), 15000);
    QVERIFY(toastWasUp);
    // The minute text is GBK. 9时56分 shows that the 9:56 scan ran while the toast was up.
    QCOMPARE(seenMinute, gbk("9时56分"));
    // Waits for the toast to close, so none outlives the test.
    QTRY_VERIFY_WITH_TIMEOUT(!NotificationToast::isToastUp(), 15000);
}

// QTEST_MAIN builds the application object and runs every test slot. The moc include supplies the
// meta-object code for AppTest, which is declared in this source file.
QTEST_MAIN(AppTest)
#include "app_test.moc"
