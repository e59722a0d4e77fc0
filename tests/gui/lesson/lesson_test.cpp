/*
 * Drives the start-class dialog and its controller end to end through a hosted application. Each
 * test stores class lines, starts the program at a set clock time and opens the dialog from the
 * panel or the floating window. It then checks the countdown, the warning, page-count saves, and
 * how the panel's reminder timers are paused and restored. AppHost supplies the clock, the stored
 * files, the message-box recorder and the ring. Tests move the clock and call lessonTick directly
 * rather than wait on the minute timer. Closed dialogs disappear asynchronously, so their end is
 * checked through QPointer with QTRY.
 */
#include "gui/support/apphost.h"

#include "lesson/lessoncontroller.h"
#include "lesson/startclassdialog.h"
#include "panel/mainpanel.h"
#include "panel/trayicon.h"
#include "panel/windoweffects.h"
#include "program/programstate.h"
#include "reminder/floatingstatuswindow.h"
#include "reminder/schedulescan.h"
#include "schedule/schedulelist.h"
#include "store/settingsstore.h"

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>

#include <fstream>
#include <vector>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

// Compared exactly against the label's text colour, so only pure black counts as the normal
// countdown colour.
const QColor kBlack(0, 0, 0);
// The countdown colour for the last minutes of a lesson, 10 down to 0 inclusive.
const QColor kRed(255, 0, 0);

// "  ppt页数：" and a count, as the page count is appended to a class line.
const std::string kSuffixHead = "  ppt\xD2\xB3\xCA\xFD\xA3\xBA";

// Goes through the window's own colour accessor rather than the label's palette, so the test
// checks the colour the window reports it set.
QColor colour(const QLabel* label) {
    return FloatingStatusWindow::textColour(label);
}

void writeHealthMinutes(AppHost& host, const char* minutes) {
    // Binary mode and no newline, so the file holds exactly the given text. The default open mode
    // truncates, so a second call replaces the value instead of appending. With "120" the health
    // timer later runs at 120 × 60000 = 7200000 ms.
    std::ofstream(host.dir / "set.dll", std::ios::binary) << minutes;
}

// Starts the program and lets the main panel finish its first activation.
Application& startAt(AppHost& host, int hour, int minute) {
    // The hour and minute set the host clock the program starts at, and the start-up scan runs
    // against it.
    Application& app = host.start(hour, minute);
    // A zero wait still processes pending events. Without it, work the panel queues for its first
    // activation would run in the middle of the test's own steps.
    QTest::qWait(0);
    return app;
}

std::vector<std::string> listRows(Application& app) {
    // The working list as displayed, which can differ from the table, for example in a skip mark
    // written only to the list.
    std::vector<std::string> rows;
    // Reads every row, so tests can compare the whole list before and after an action.
    for (int r = 0; r < app.scheduleList().rowCount(); ++r) {
        rows.push_back(app.scheduleList().rowText(r));
    }
    return rows;
}

// Every weekday field of every record, as stored.
std::vector<std::string> tableFields(Application& app) {
    // Covers all kRecordCount records across all seven weekdays, so any write to any field shows
    // up as a difference.
    std::vector<std::string> fields;
    for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
        // Moving the table's current record is a side effect: after this helper the table sits on
        // the last record.
        app.table().goToRecord(record);
        for (int day = 1; day <= 7; ++day) {
            // The field name is the GBK-encoded weekday prefix followed by the weekday number 1 to
            // 7. It must match the stored column names byte for byte.
            fields.push_back(app.table().readText(gbk("星期") + std::to_string(day)));
        }
    }
    return fields;
}

std::string storedField(Application& app, int record, int weekday) {
    // The record number matches the last argument given to classLine. For example, classLine(3,
    // "16班", 14, 30, 12) is read back as record 12, weekday 3.
    app.table().goToRecord(record);
    return app.table().readText(gbk("星期") + std::to_string(weekday));
}

// Counts top-level widgets of the dialog's type, not the controller's pointer. A second, untracked
// dialog would still be counted.
int dialogWindows() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // qobject_cast returns null for widgets of any other type, so only start-class dialogs are
        // counted.
        if (qobject_cast<StartClassDialog*>(w) != nullptr) {
            ++count;
        }
    }
    return count;
}

} // namespace

// QtTest runs the private slots in declaration order. Each slot with a _data companion runs once
// per row that companion adds.
class LessonTest : public QObject {
    Q_OBJECT

private slots:
    void layoutAsDesigned();
    void lessonCountsDownIntoOvertime();
    void warningComesOnceAtItsMinute();
    void pageCountGoesToEveryRowOfTheClass();
    void saveRefusals_data();
    void saveRefusals();
    void closingTheIdleDialogRestoresTheReminders();
    void closingWhileRunningAsksFirst();
    void floatingStartPausesTheReminders();
    void oneDialogAtATime();
    void editingAids();
    void endOfLessonRing_data();
    void endOfLessonRing();
    void enterStartsEscCloses();
};

// Builds a bare dialog without an application host, so only its construction is checked.
void LessonTest::layoutAsDesigned() {
    StartClassDialog d;
    QCOMPARE(d.windowTitle(), QStringLiteral("开始上课"));
    // The fixed size and every geometry below are exact pixel values. Any layout change must
    // update this table.
    QCOMPARE(d.size(), QSize(266, 168));
    struct Control {
        const char* name;
        QRect place;
        const char* text;
    };
    // Each entry is looked up by object name. Geometry is relative to the parent widget, so the
    // three controls in the group box carry coordinates inside it.
    const Control controls[] = {
        {"标签4", {24, 15, 56, 20}, "上课时间："},
        {"编辑框上课时间", {88, 13, 40, 20}, ""},
        {"按钮开始上课", {144, 12, 102, 24}, "开始上课"},
        {"分组框1", {8, 40, 238, 80}, "设置"},
        {"标签2", {16, 16, 32, 20}, "还剩"},
        {"编辑框1", {48, 17, 32, 20}, ""},
        {"标签3", {88, 16, 104, 20}, "分钟提醒接近下课"},
        {"标签5", {15, 48, 127, 20}, "不填就默认为不提醒"},
        {"标签1", {19, 136, 67, 20}, "PPT页数："},
        {"编辑框ppt页数", {90, 136, 72, 20}, "无记录"},
        {"按钮保存", {169, 135, 77, 24}, "保存"},
    };
    // A missing object name fails through QVERIFY2 with that name as the message, before the
    // geometry check can dereference null.
    for (const Control& c : controls) {
        const QString name = QString::fromUtf8(c.name);
        auto* w = d.findChild<QWidget*>(name);
        QVERIFY2(w != nullptr, c.name);
        QCOMPARE(w->geometry(), c.place);
        QString text;
        // The text is taken from whichever of the four widget kinds matches. A widget of any other
        // kind leaves it empty, which only matches an entry with empty text.
        if (auto* l = qobject_cast<QLabel*>(w)) {
            text = l->text();
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            text = e->text();
        } else if (auto* b = qobject_cast<QPushButton*>(w)) {
            text = b->text();
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            text = g->title();
        }
        QCOMPARE(text, QString::fromUtf8(c.text));
    }
    // The warning controls sit inside the group box, placed within it.
    QCOMPARE(d.warningEdit->parentWidget(), d.settingsGroup);
    // The timer is found by object name too, and must be idle until a lesson starts.
    QCOMPARE(d.lessonTimer->objectName(), QStringLiteral("时钟1"));
    QVERIFY(!d.lessonTimer->isActive());
}

// Walks a lesson from its proposed length through the last ten minutes into overtime, checking the
// dialog box and the floating labels together at each minute.
void LessonTest::lessonCountsDownIntoOvertime() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 8, 50, 1)});
    clickNextToast();
    Application& app = startAt(host, 8, 50);
    // Starting exactly at the class's minute makes the start-up scan mark row 0 as in class.
    QCOMPARE(app.state().inClassRow, 0); // the scan rang the 8:50 class

    // 9:05, a quarter of an hour into the class: 25 minutes are left.
    host.clock.setTime(9, 5);
    app.panel().startLessonButton->click();
    StartClassDialog* d = app.lesson().dialog();
    QVERIFY(d != nullptr);
    QVERIFY(d->isVisible());
    // The proposal is the class start plus 40 minutes, minus the clock: 8:50 + 40 = 9:30, and 9:30
    // − 9:05 = 25.
    QCOMPARE(d->lessonTimeEdit->text(), QStringLiteral("25"));
    // The whole number is selected, so typing replaces it rather than appending to it.
    QCOMPARE(d->lessonTimeEdit->selectedText(), QStringLiteral("25"));
    QCOMPARE(d->pageEdit->text(), QStringLiteral("无记录"));
    // Opening the dialog hides the main panel while the floating window stays up.
    QVERIFY(!app.panel().isVisible());
    QVERIFY(app.floating().isVisible());
    saveShot(d, QStringLiteral("lesson-dialog"));

    d->startButton->click();
    FloatingStatusWindow& f = app.floating();
    QVERIFY(!d->isVisible());
    QVERIFY(app.lesson().isLessonRunning());
    QCOMPARE(d->startButton->text(), QStringLiteral("下课"));
    QVERIFY(d->lessonTimer->isActive());
    // The lesson timer fires once a minute. Each tick lowers the count by one.
    QCOMPARE(d->lessonTimer->interval(), 60000);
    // A page period of 0 means the floating window's page rotation is stopped while the countdown
    // shows.
    QCOMPARE(f.pagePeriod(), 0);
    QCOMPARE(f.upperLabel->text(), QString());
    QCOMPARE(f.lowerLabel->text(), QStringLiteral("25"));
    QCOMPARE(colour(f.lowerLabel), kBlack);
    saveShot(&f, QStringLiteral("floating-lesson-25"));

    // The lesson timer itself drives the countdown.
    QMetaObject::invokeMethod(d->lessonTimer, "timeout");
    QCOMPARE(f.lowerLabel->text(), QStringLiteral("24"));

    // Starts at 23 because the signal above already took 25 to 24. The loop runs through 0 into −3
    // to cover both colour boundaries and the overtime label.
    for (int left = 23; left >= -3; --left) {
        app.lesson().lessonTick();
        const QString shown = QString::number(left);
        QCOMPARE(d->lessonTimeEdit->text(), shown);
        QCOMPARE(f.lowerLabel->text(), shown);
        // Red exactly for 10 down to 0. From −1 on the count goes black again.
        QCOMPARE(colour(f.lowerLabel), left >= 0 && left <= 10 ? kRed : kBlack);
        // The overtime caption appears only once the count is negative.
        QCOMPARE(f.upperLabel->text(), left < 0 ? QStringLiteral("已拖课时间") : QString());
        if (left == 10) {
            saveShot(&f, QStringLiteral("floating-lesson-last-ten"));
        } else if (left == -1) {
            saveShot(&f, QStringLiteral("floating-lesson-overtime"));
        }
    }
    // Overtime does not stop the lesson; only the user ends it.
    QVERIFY(app.lesson().isLessonRunning());
}

// Sets an 8-minute lesson with a 5-minute warning and counts it past zero, to check that the
// warning fires once, on the minute that shows 5.
void LessonTest::warningComesOnceAtItsMinute() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 9, 30, 1)});
    Application& app = startAt(host, 9, 0);
    app.panel().startLessonButton->click();
    StartClassDialog* d = app.lesson().dialog();
    QVERIFY(d != nullptr);
    d->lessonTimeEdit->setText(QStringLiteral("8"));
    d->warningEdit->setText(QStringLiteral("5"));
    d->startButton->click();

    QStringList shownAt;
    // Records the countdown shown at each warning, so both the number of warnings and the minute
    // they came at can be compared.
    connect(&app.lesson(), &LessonController::warningShown, this,
            [&] { shownAt << app.floating().lowerLabel->text(); });
    const QString expected = QStringLiteral("还有5分钟后就下课了，请注意时间！");
    // Ten ticks from 8 show 7, 6, …, −2. The tooltip is checked only on the tick that reaches 5.
    for (int tick = 0; tick < 10; ++tick) { // 7 down to -2
        app.lesson().lessonTick();
        if (d->lessonTimeEdit->text() == QStringLiteral("5")) {
            QVERIFY(QToolTip::isVisible());
            QCOMPARE(QToolTip::text(), expected);
        }
    }
    // Exactly one warning, and it came while 5 was displayed. The ticks that pass through negative
    // numbers did not repeat it.
    QCOMPARE(shownAt, QStringList{QStringLiteral("5")});
    QCOMPARE(app.lesson().lastWarning(), expected);

    // An empty warning box never warns.
    d->warningEdit->clear();
    // A fresh count of 3 with the warning box empty. Five ticks run it from 2 to −2, and the
    // warning count stays at the 1 above.
    d->lessonTimeEdit->setText(QStringLiteral("3"));
    for (int tick = 0; tick < 5; ++tick) {
        app.lesson().lessonTick();
    }
    QCOMPARE(app.lesson().warningsShown(), 1);
}

// Saves two page counts and checks that they go to every stored row of the current class's name,
// across weekdays and record slots, but not to another class.
void LessonTest::pageCountGoesToEveryRowOfTheClass() {
    AppHost host;
    const std::string mon = classLine(1, "16班", 8, 50, 1);
    const std::string other = classLine(1, "15班", 10, 0, 2);
    const std::string tue = classLine(2, "16班", 9, 0, 1);
    const std::string wed = classLine(3, "16班", 14, 30, 12);
    host.storeClasses({mon, other, tue, wed});
    Application& app = startAt(host, 8, 0);
    // At 8:00 the 8:50 class is the next task, so it is the class page counts are recorded for.
    QCOMPARE(app.state().nextTaskRow, 0);
    // Tuesday's class is skipped in the working list; the mark never reaches the table.
    const std::string tueSkipped = "*" + tue.substr(1);
    // The skip mark replaces the first character only in the list row. The table still holds the
    // unmarked line, as checked further down.
    app.scheduleList().setRowText(2, tueSkipped);

    app.panel().startLessonButton->click();
    StartClassDialog* d = app.lesson().dialog();
    QVERIFY(d != nullptr);
    // 8:50 + 40 minutes = 9:30, and 9:30 − 8:00 = 90.
    QCOMPARE(d->lessonTimeEdit->text(), QStringLiteral("90"));

    // A single-digit count is stored with a trailing space. Each save appends a new suffix rather
    // than replacing an earlier one.
    const std::string s7 = kSuffixHead + "7 ";
    const std::string s9 = kSuffixHead + "9 ";
    d->pageEdit->setText(QStringLiteral("7"));
    d->saveButton->click();
    // A successful save reports through the recorded message box with an OK button and the
    // information icon.
    QCOMPARE(host.dialogs.asked().last().title, QStringLiteral("提示"));
    QCOMPARE(host.dialogs.asked().last().text, QStringLiteral("保存成功！"));
    QCOMPARE(host.dialogs.asked().last().buttons, Dialogs::Buttons::Ok);
    QCOMPARE(host.dialogs.asked().last().icon, Dialogs::Icon::Information);
    d->pageEdit->setText(QStringLiteral("9"));
    d->saveButton->click();
    QCOMPARE(host.dialogs.asked().last().text, QStringLiteral("保存成功！"));

    // Every row of 16班 carries both counts, each at its own slot and weekday.
    QCOMPARE(storedField(app, 1, 1), mon + s7 + s9);
    // Another class on the same weekday is left untouched.
    QCOMPARE(storedField(app, 2, 1), other);
    QCOMPARE(storedField(app, 1, 2), tue + s7 + s9);
    QCOMPARE(storedField(app, 12, 3), wed + s7 + s9);
    // The list row keeps its skip mark and gains the same suffixes as the table.
    const std::vector<std::string> expectedRows{mon + s7 + s9, other, tueSkipped + s7 + s9, wed + s7 + s9};
    QCOMPARE(listRows(app), expectedRows);

    // Closed and opened again, the dialog reads the last count back.
    d->close();
    // Closing the idle dialog clears the controller's pointer at once, even before the widget
    // itself is gone.
    QVERIFY(app.lesson().dialog() == nullptr);
    app.panel().startLessonButton->click();
    QVERIFY(app.lesson().dialog() != nullptr);
    // The reopened dialog shows the last count stored for the class, not the placeholder.
    QCOMPARE(app.lesson().dialog()->pageEdit->text(), QStringLiteral("9"));

    // A two-digit count goes without the trailing space.
    app.lesson().dialog()->pageEdit->setText(QStringLiteral("23"));
    app.lesson().dialog()->saveButton->click();
    // "23" is appended with no trailing space after the suffixes already there.
    QCOMPARE(storedField(app, 12, 3), wed + s7 + s9 + kSuffixHead + "23");

    // A count the table does not take is not shown as stored either.
    const std::vector<std::string> before = listRows(app);
    // Closing the table makes the next write fail, so the save path has to report the failure and
    // leave the list unchanged.
    app.table().close();
    app.lesson().dialog()->pageEdit->setText(QStringLiteral("30"));
    app.lesson().dialog()->saveButton->click();
    QCOMPARE(host.dialogs.asked().last().text, QStringLiteral("保存失败，课程表文件无法写入！"));
    QCOMPARE(host.dialogs.asked().last().icon, Dialogs::Icon::Critical);
    QCOMPARE(listRows(app), before);
}

// Each row is one refusal. The first column chooses whether a class is due today for the count to
// go to.
void LessonTest::saveRefusals_data() {
    QTest::addColumn<bool>("withClass");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    const QString noCount = QStringLiteral("保存失败，请输入页数！");
    QTest::newRow("nothing typed") << true << QStringLiteral("无记录") << noCount;
    // A null QString empties the box, which is refused the same way as the untouched placeholder.
    QTest::newRow("emptied box") << true << QString() << noCount;
    // The emoji has no GBK encoding, so the count cannot be stored in the table's encoding.
    QTest::newRow("not GBK") << true << QStringLiteral("7\U0001F600")
                             << QStringLiteral("保存失败，页数中有无法保存的字符，请输入数字！");
    QTest::newRow("no class to record for")
        << false << QStringLiteral("7") << QStringLiteral("保存失败，现在没有正在上或即将上的课，页数无处记录！");
}

void LessonTest::saveRefusals() {
    QFETCH(bool, withClass);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    AppHost host;
    if (withClass) {
        host.storeClasses({classLine(1, "16班", 9, 30, 1)});
    } else {
        // The class is on weekday 2, so on weekday 1 the scan finds nothing and the next-task row
        // is −1.
        host.storeClasses({classLine(2, "16班", 9, 30, 1)}); // Tuesday only: nothing today
    }
    Application& app = startAt(host, 9, 0);
    QCOMPARE(app.state().nextTaskRow, withClass ? 0 : -1);
    const auto rowsBefore = listRows(app);
    // Snapshots of both the list and every table field, so any partial write from a refused save
    // would show up.
    const auto fieldsBefore = tableFields(app);

    app.panel().startLessonButton->click();
    StartClassDialog* d = app.lesson().dialog();
    QVERIFY(d != nullptr);
    // Without a class the dialog is still a plain 40-minute timer.
    QCOMPARE(d->lessonTimeEdit->text(), withClass ? QStringLiteral("70") : QStringLiteral("40"));

    d->pageEdit->setText(typed);
    d->saveButton->click();
    QCOMPARE(host.dialogs.asked().last().title, QStringLiteral("提示"));
    QCOMPARE(host.dialogs.asked().last().text, message);
    // A refused save: OK with the stop icon.
    QCOMPARE(host.dialogs.asked().last().buttons, Dialogs::Buttons::Ok);
    QCOMPARE(host.dialogs.asked().last().icon, Dialogs::Icon::Critical);
    // A refused save changes neither the list nor the table.
    QCOMPARE(listRows(app), rowsBefore);
    QCOMPARE(tableFields(app), fieldsBefore);

    // After a refusal the dialog still starts a lesson, and the floating window shows the proposed
    // minutes.
    d->startButton->click();
    QVERIFY(app.lesson().isLessonRunning());
    QCOMPARE(app.floating().lowerLabel->text(), d->lessonTimeEdit->text());
}

// Checks that the panel's button pauses the three reminder timers, and that closing the idle
// dialog restarts them with their intervals and reruns the scan.
void LessonTest::closingTheIdleDialogRestoresTheReminders() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 8, 50, 1)});
    clickNextToast();
    Application& app = startAt(host, 8, 50);
    // Written after start-up, so the health interval is read from the store when the timer is
    // started below.
    writeHealthMinutes(host, "120");
    QCOMPARE(app.state().inClassRow, 0);
    // The reminders run as in a running program (the host starts no timers itself).
    MainPanel& panel = app.panel();
    panel.scanTimer->start(1000);
    panel.newsTimer->start(300000);
    // The health period comes from the stored minutes: 120 × 60000 = 7200000 ms, as asserted after
    // the close.
    panel.healthTimer->start(app.settings().healthPeriodFromStore());
    QVERIFY(panel.scanTimer->isActive() && panel.newsTimer->isActive() && panel.healthTimer->isActive());

    // The panel's button pauses all three for the lesson.
    host.clock.setTime(9, 5);
    panel.startLessonButton->click();
    // QPointer tracks the widget itself, which outlives the controller's pointer until its
    // deletion runs.
    QPointer<StartClassDialog> d = app.lesson().dialog();
    QVERIFY(d != nullptr);
    QVERIFY(!panel.scanTimer->isActive());
    QVERIFY(!panel.newsTimer->isActive());
    QVERIFY(!panel.healthTimer->isActive());
    d->close();

    // The scan ran with the class no longer marked as begun: nothing is left today.
    QCOMPARE(app.state().inClassRow, -2);
    QCOMPARE(app.state().nextTaskRow, -1);
    QCOMPARE(app.panel().headlineLabel->text(), QStringLiteral("今日已无上课班级！"));
    QVERIFY(app.panel().isVisible());
    QCOMPARE(app.panel().trayPanelAction->text(), QStringLiteral("隐藏主窗口"));
    // The floating window's opacity and page rotation are reset from their lesson values. 225 and
    // 5000 are the values this path sets.
    QCOMPARE(windowOpacityByte(&app.floating()), 225);
    QCOMPARE(app.floating().pagePeriod(), 5000);
    QVERIFY(!app.floating().isLessonRunning());
    QVERIFY(app.panel().scanTimer->isActive());
    QCOMPARE(app.panel().scanTimer->interval(), 1000);
    QVERIFY(app.panel().newsTimer->isActive());
    QCOMPARE(app.panel().newsTimer->interval(), 300000);
    QVERIFY(app.panel().healthTimer->isActive());
    // Restarted with the period read from the store again, not left stopped.
    QCOMPARE(app.panel().healthTimer->interval(), 7200000);
    QVERIFY(app.lesson().dialog() == nullptr);
    // Deletion runs later from the event loop, so the test waits for it with QTRY.
    QTRY_VERIFY(d.isNull());
    // The scan timer is stopped so it does not keep firing into the next test.
    app.panel().scanTimer->stop();
}

// With a lesson running, closing the dialog asks first: Cancel only hides it, OK ends the lesson
// and destroys the dialog.
void LessonTest::closingWhileRunningAsksFirst() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 8, 50, 1), classLine(1, "17班", 10, 0, 2)});
    clickNextToast();
    Application& app = startAt(host, 8, 50);
    host.clock.setTime(9, 5);
    app.panel().startLessonButton->click();
    QPointer<StartClassDialog> d = app.lesson().dialog();
    QVERIFY(d != nullptr);
    d->startButton->click();
    FloatingStatusWindow& f = app.floating();
    const QString question = QStringLiteral("你确定要下课吗？\n按确定下课，按取消继续上课！");

    // Shown from the floating window's menu, then closed: Cancel keeps the lesson going.
    QCOMPARE(f.dialogAction->text(), QStringLiteral("显示窗口"));
    // The menu item toggles the dialog, and its text follows the dialog's visibility.
    f.dialogAction->trigger();
    QVERIFY(d->isVisible());
    QCOMPARE(f.dialogAction->text(), QStringLiteral("隐藏窗口"));
    // The answer is queued before the close that asks the question.
    host.dialogs.answerNext(Dialogs::Answer::Cancel);
    d->close();
    QCOMPARE(host.dialogs.asked().last().title, QStringLiteral("询问"));
    QCOMPARE(host.dialogs.asked().last().text, question);
    QCOMPARE(host.dialogs.asked().last().buttons, Dialogs::Buttons::OkCancel);
    QCOMPARE(host.dialogs.asked().last().icon, Dialogs::Icon::None);
    // Cancel keeps the dialog object and its running timer. The next tick still counts down from
    // 25 to 24.
    QVERIFY(!d.isNull());
    QVERIFY(!d->isVisible());
    QVERIFY(app.lesson().isLessonRunning());
    QVERIFY(d->lessonTimer->isActive());
    app.lesson().lessonTick();
    QCOMPARE(f.lowerLabel->text(), QStringLiteral("24"));

    // The menu item offers to show the dialog again, and does; OK then ends the lesson and the dialog.
    QCOMPARE(f.dialogAction->text(), QStringLiteral("显示窗口"));
    f.dialogAction->trigger();
    QVERIFY(d->isVisible());
    host.dialogs.answerNext(Dialogs::Answer::Ok);
    d->close();
    QCOMPARE(host.dialogs.asked().last().text, question);
    QVERIFY(!app.lesson().isLessonRunning());
    // Ending a running lesson sets the opacity byte to 200, unlike the 225 of the idle close
    // above.
    QCOMPARE(windowOpacityByte(&f), 200);
    QCOMPARE(app.state().inClassRow, -2);
    QVERIFY(app.lesson().dialog() == nullptr);
    QTRY_VERIFY(d.isNull());
    QVERIFY(app.panel().scanTimer->isActive());
    QCOMPARE(app.panel().scanTimer->interval(), 1000);
    QVERIFY(app.panel().newsTimer->isActive());
    QCOMPARE(app.panel().newsTimer->interval(), 300000);

    // The scan ran and found the next class; its timer keeps it announced.
    QCOMPARE(app.state().nextTaskRow, 1);
    QCOMPARE(app.panel().promptLabel->text(), QStringLiteral("下节上课班级：17班   上课时间：10时0分"));
    QVERIFY(app.tray().balloons().last().text.startsWith(QStringLiteral("下节上课班级：17班\n")));
    host.clock.setTime(9, 30);
    // At 9:30 the next class is 30 minutes away. The scan timer runs every 1000 ms, so a 3000 ms
    // wait lets it update the countdown label.
    QTRY_COMPARE_WITH_TIMEOUT(app.panel().countdownLabel->text(), QStringLiteral("离下节上课时间还有 【0时30分】"),
                              3000);
    app.panel().scanTimer->stop();
}

// Starts the lesson from the floating window's menu, with the floating window kept by setting, and
// checks that scans and tray toggles leave the countdown in place.
void LessonTest::floatingStartPausesTheReminders() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 9, 30, 1)});
    writeHealthMinutes(host, "120");
    std::ofstream(host.dir / "xfc.dll", std::ios::binary) << "1"; // the teacher keeps the floating window
    Application& app = startAt(host, 9, 0);
    MainPanel& panel = app.panel();
    FloatingStatusWindow& f = app.floating();
    // The reminders as the running program has them.
    panel.scanTimer->start(1000);
    panel.newsTimer->start(300000);
    panel.healthTimer->start(7200000);
    QVERIFY(f.isVisible());
    // Between lessons the floating window rotates pages every 6000 ms.
    QCOMPARE(f.pagePeriod(), 6000);

    f.startLessonAction->trigger();
    StartClassDialog* d = app.lesson().dialog();
    QVERIFY(d != nullptr);
    QVERIFY(d->isVisible());
    QVERIFY(!panel.isVisible());
    QCOMPARE(panel.trayPanelAction->text(), QStringLiteral("显示主窗口"));
    QCOMPARE(f.pagePeriod(), 0);
    QVERIFY(!panel.scanTimer->isActive());
    QVERIFY(!panel.newsTimer->isActive());
    QVERIFY(!panel.healthTimer->isActive());
    QCOMPARE(d->lessonTimeEdit->text(), QStringLiteral("70"));

    // A scan during the lesson (the editor closed, a skip) leaves the countdown alone,
    // even where it would hide the floating window between lessons.
    d->startButton->click();
    // With the keep-floating setting removed, a scan between lessons would hide the floating
    // window. This run shows that the countdown stays visible during a lesson.
    std::filesystem::remove(host.dir / "xfc.dll");
    app.scan().run();
    QVERIFY(f.isVisible());
    QVERIFY(f.isLessonRunning());
    QCOMPARE(f.pagePeriod(), 0);
    QCOMPARE(f.lowerLabel->text(), QStringLiteral("70"));
    QCOMPARE(f.upperLabel->text(), QString());
    // Hidden and shown again from the tray, it still shows the countdown, not the pages.
    panel.trayFloatingAction->trigger();
    QVERIFY(f.isHidden());
    panel.trayFloatingAction->trigger();
    QVERIFY(f.isVisible());
    QCOMPARE(f.pagePeriod(), 0);

    // "结束上课": the dialog comes back idle and the reminders go on.
    f.endLessonAction->trigger();
    QVERIFY(d->isVisible());
    QCOMPARE(d->startButton->text(), QStringLiteral("开始上课"));
    QVERIFY(!d->lessonTimer->isActive());
    QVERIFY(!f.isLessonRunning());
    QCOMPARE(f.pagePeriod(), 5000);
    QCOMPARE(windowOpacityByte(&f), 200);
    saveShot(&f, QStringLiteral("floating-after-lesson"));
    QVERIFY(panel.scanTimer->isActive());
    QVERIFY(panel.newsTimer->isActive());
    QVERIFY(panel.healthTimer->isActive());
    // The health timer regains its 7200000 ms interval, whichever way the lesson ended.
    QCOMPARE(panel.healthTimer->interval(), 7200000);

    // A second lesson from the same dialog rests them again; "下课" ends it with the dialog open.
    d->startButton->click();
    QVERIFY(f.isLessonRunning());
    QVERIFY(!panel.scanTimer->isActive());
    QVERIFY(!panel.newsTimer->isActive());
    QVERIFY(!panel.healthTimer->isActive());
    // The dialog is shown first, so the end through the dialog's button leaves it open instead of
    // hiding it.
    d->show();
    d->startButton->click();
    QVERIFY(d->isVisible());
    QCOMPARE(d->startButton->text(), QStringLiteral("开始上课"));
    QVERIFY(!f.isLessonRunning());
    QVERIFY(panel.scanTimer->isActive());
    QVERIFY(panel.newsTimer->isActive());
    QVERIFY(panel.healthTimer->isActive());
    panel.scanTimer->stop();
}

// Checks that the panel and the floating window reuse one dialog, and that the lesson menu items
// do nothing once it is gone.
void LessonTest::oneDialogAtATime() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 9, 30, 1)});
    Application& app = startAt(host, 9, 0);
    app.panel().startLessonButton->click();
    StartClassDialog* first = app.lesson().dialog();
    QVERIFY(first != nullptr);
    QCOMPARE(first->lessonTimeEdit->text(), QStringLiteral("70"));
    first->hide();
    // Opened again twenty minutes later, the idle dialog proposes from the clock as it is now.
    host.clock.setTime(9, 20);
    app.panel().startLessonButton->click();
    QCOMPARE(app.lesson().dialog(), first);
    QVERIFY(first->isVisible());
    // The reused idle dialog reproposes from the current clock: 10:10 − 9:20 = 50.
    QCOMPARE(first->lessonTimeEdit->text(), QStringLiteral("50"));
    app.floating().startLessonAction->trigger();
    QCOMPARE(app.lesson().dialog(), first);
    QCOMPARE(dialogWindows(), 1);
    // Without a dialog the lesson items have nothing to act on.
    first->close();
    // The closed dialog is deleted asynchronously, so the count is awaited.
    QTRY_COMPARE(dialogWindows(), 0);
    // With no dialog, both items are no-ops. No new dialog appears, and the show item keeps its
    // show text.
    app.floating().dialogAction->trigger();
    app.floating().endLessonAction->trigger();
    QCOMPARE(dialogWindows(), 0);
    QCOMPARE(app.floating().dialogAction->text(), QStringLiteral("显示窗口"));
    app.panel().scanTimer->stop();
}

// Uses a bare dialog that must really be active, since the placeholder and selection behaviour
// depend on focus and mouse events.
void LessonTest::editingAids() {
    StartClassDialog d;
    d.show();
    d.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&d));

    // "无记录" gives way to typing, and comes back when the box is left empty.
    QTest::mouseClick(d.pageEdit, Qt::LeftButton);
    // A click on the placeholder clears it. Moving focus away with the box empty restores the
    // placeholder.
    QCOMPARE(d.pageEdit->text(), QString());
    d.lessonTimeEdit->setFocus();
    QCOMPARE(d.pageEdit->text(), QStringLiteral("无记录"));
    QTest::mouseClick(d.pageEdit, Qt::LeftButton);
    QTest::keyClicks(d.pageEdit, QStringLiteral("12"));
    d.lessonTimeEdit->setFocus();
    QCOMPARE(d.pageEdit->text(), QStringLiteral("12"));
    // A typed count is not cleared by the next click.
    QTest::mouseClick(d.pageEdit, Qt::LeftButton);
    // Only the placeholder is cleared on click; typed digits stay.
    QCOMPARE(d.pageEdit->text(), QStringLiteral("12"));

    // A click on either minute box selects its number.
    for (QLineEdit* box : {d.lessonTimeEdit, d.warningEdit}) {
        box->setText(QStringLiteral("35"));
        QTest::mouseClick(box, Qt::LeftButton);
        QTRY_COMPARE(box->selectedText(), QStringLiteral("35"));
    }
}

// The stored bytes of the end-ring setting. Only exactly "1" turns the ring on; an empty file or
// any other text leaves it off.
void LessonTest::endOfLessonRing_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("rings");
    QTest::newRow("asked for") << QByteArray("1") << true;
    QTest::newRow("not asked for") << QByteArray() << false;
    QTest::newRow("a file that says something else") << QByteArray("yes") << false;
}

void LessonTest::endOfLessonRing() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, rings);
    AppHost host;
    host.storeClasses({classLine(1, "16班", 9, 30, 1)});
    // The ring file path is read from this file and must come back unchanged in the played list.
    std::ofstream(host.dir / "music.dll", std::ios::binary) << "/music/ring.mp3";
    std::ofstream(host.dir / "end ring.dll", std::ios::binary) << stored.toStdString();
    Application& app = startAt(host, 9, 0);
    app.panel().startLessonButton->click();
    StartClassDialog* d = app.lesson().dialog();
    QVERIFY(d != nullptr);
    // A 2-minute lesson reaches zero in two ticks, so the ring moment is reached without a long
    // loop.
    d->lessonTimeEdit->setText(QStringLiteral("2"));
    d->startButton->click();
    QSignalSpy announced(&app.lesson(), &LessonController::lessonOverAnnounced);

    // Created before the ticks, so it catches any toast the zero tick raises.
    ToastClicker toasts;
    app.lesson().lessonTick(); // 1 minute left
    QVERIFY(host.ring->played.isEmpty());
    QCOMPARE(toasts.messages, QStringList());
    // The second tick shows 0. This is where the ring and the toast come, and only when enabled.
    app.lesson().lessonTick(); // time is up
    QCOMPARE(app.floating().lowerLabel->text(), QStringLiteral("0"));
    if (rings) {
        QCOMPARE(host.ring->played, QStringList{QStringLiteral("/music/ring.mp3")});
        QCOMPARE(toasts.messages, QStringList{QStringLiteral("下课时间到")});
        // At least one stop, because dismissing the toast stops the ring.
        QVERIFY(host.ring->stops >= 1); // the toast takes the ring with it
    } else {
        QVERIFY(host.ring->played.isEmpty());
        QCOMPARE(toasts.messages, QStringList());
    }
    QCOMPARE(announced.size(), rings ? 1 : 0);

    // Overtime goes on counting without ringing again, and the toast does not come back.
    for (int tick = 0; tick < 3; ++tick) {
        app.lesson().lessonTick();
    }
    QCOMPARE(app.floating().lowerLabel->text(), QStringLiteral("-3"));
    QCOMPARE(host.ring->played.size(), rings ? 1 : 0);
    QCOMPARE(toasts.messages.size(), rings ? 1 : 0);
    QVERIFY(!app.state().toastRepeatPending);
    QVERIFY(app.lesson().isLessonRunning());
}

// Checks the keyboard paths: Enter starts a lesson only from the minutes box, and Esc acts as the
// close box, asking first while a lesson runs.
void LessonTest::enterStartsEscCloses() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 9, 30, 1)});
    Application& app = startAt(host, 9, 0);
    app.panel().startLessonButton->click();
    StartClassDialog* d = app.lesson().dialog();
    QVERIFY(d != nullptr);
    // Key events only reach the dialog once it is the active window, so the test waits for that.
    QApplication::setActiveWindow(d);
    QVERIFY(QTest::qWaitForWindowActive(d));

    // Enter in the page box is not a start.
    d->pageEdit->setFocus();
    // Return in the page box neither starts a lesson nor opens any message box. The count of 1
    // asked below depends on this.
    QTest::keyClick(d->pageEdit, Qt::Key_Return);
    QVERIFY(!app.lesson().isLessonRunning());

    // The minutes typed, Enter: the lesson starts.
    d->lessonTimeEdit->setFocus();
    d->lessonTimeEdit->setText(QStringLiteral("30"));
    // Return in the minutes box starts the lesson with the typed 30 and hides the dialog.
    QTest::keyClick(d->lessonTimeEdit, Qt::Key_Return);
    QVERIFY(app.lesson().isLessonRunning());
    QCOMPARE(app.floating().lowerLabel->text(), QStringLiteral("30"));
    QVERIFY(!d->isVisible());

    // Shown again during the lesson, Esc is the close box: it asks first, and Cancel keeps the lesson.
    app.lesson().toggleDialogFromFloating();
    QVERIFY(d->isVisible());
    host.dialogs.answerNext(Dialogs::Answer::Cancel);
    // Esc goes through the same confirmation as the close box. The queued Cancel keeps the lesson
    // running and only hides the dialog.
    QTest::keyClick(d, Qt::Key_Escape);
    QCOMPARE(host.dialogs.asked().size(), 1);
    QCOMPARE(host.dialogs.asked().last().title, QStringLiteral("询问"));
    QVERIFY(app.lesson().isLessonRunning());
    QVERIFY(!d->isVisible());

    // Enter does not end a running lesson.
    app.lesson().toggleDialogFromFloating();
    // The keypad Enter key, too, leaves a running lesson untouched.
    QTest::keyClick(d->lessonTimeEdit, Qt::Key_Enter);
    QVERIFY(app.lesson().isLessonRunning());

    // Idle again, Esc closes the dialog as the close box does.
    d->startButton->click();
    QPointer<StartClassDialog> dialog(d);
    QTest::keyClick(d, Qt::Key_Escape);
    // The dialog is deleted asynchronously after Esc. The panel comes back as it does after the
    // close box.
    QTRY_VERIFY(dialog.isNull());
    QVERIFY(app.lesson().dialog() == nullptr);
    QVERIFY(app.panel().isVisible());
}

// Generates main() with a QApplication, which the widget tests need.
QTEST_MAIN(LessonTest)
#include "lesson_test.moc"
