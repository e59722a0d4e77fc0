#include "gui/support/apphost.h"
#include "gui/support/windowchecks.h"

#include "calendar/specialdays.h"
#include "calendar/weekrules.h"
#include "exchange/cses.h"
#include "lesson/lessoncontroller.h"
#include "lesson/startclassdialog.h"
#include "panel/mainpanel.h"
#include "panel/trayicon.h"
#include "platform/bellclock.h"
#include "reminder/daylists.h"
#include "reminder/floatingstatuswindow.h"
#include "reminder/schedulescan.h"
#include "schedule/schedulelist.h"
#include "schedule/specialdaysdialog.h"

#include <QAction>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <iterator>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

// Rules and the bell offset as an earlier run left them in the schedule's file.
void storeSpecialDays(AppHost& host, const SpecialDays& days, int bellOffset = 0) {
    ScheduleDatabase table;
    table.open(host.dir / "Tidelark.edb");
    QVERIFY(saveSpecialDays(table, days));
    QVERIFY(saveBellOffset(table, bellOffset));
}

SpecialDaysDialog* openDialog(Application& app) {
    app.panel().specialDaysAction->trigger();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("SpecialDaysDialog") && w->isVisible()) {
            return qobject_cast<SpecialDaysDialog*>(w);
        }
    }
    return nullptr;
}

void pickRule(SpecialDaysDialog* d, QDate date, int index) {
    d->calendar->setSelectedDate(date);
    d->ruleBox->setCurrentIndex(index);
    emit d->ruleBox->activated(index);
}

// The weeks of alternating classes and the term's first week, as an earlier run left them.
void storeWeeks(AppHost& host, const WeekRules& rules, std::optional<CalendarDate> termStart) {
    ScheduleDatabase table;
    table.open(host.dir / "Tidelark.edb");
    QVERIFY(table.writeExtra(kWeekRulesKey, encodeWeekRules(rules)));
    QVERIFY(saveTermStart(table, termStart));
}

// Monday 9:00 with one class at 10:00.
Application& startOnMonday(AppHost& host) {
    host.storeClasses({classLine(1, "10班", 10, 0, 1)});
    return host.start(9, 0);
}

// The teacher imports these subjects of a timetable of tests/data/cses under a class name.
void importFrom(AppHost& host, SpecialDaysDialog* d, const QString& path, const QString& className,
                const QStringList& subjects) {
    host.dialogs.answerNextFile(path);
    d->importButton->click();
    QCOMPARE(d->pages->currentIndex(), 1);
    d->importClassEdit->setText(className);
    for (int i = 0; i < d->importSubjects->count(); ++i) {
        QListWidgetItem* item = d->importSubjects->item(i);
        item->setCheckState(subjects.contains(item->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
    }
    d->importOkButton->click();
}

QString fixturePath(const char* name) {
    return QStringLiteral(TIDELARK_TEST_DATA_DIR "/cses/") + QString::fromUtf8(name);
}

QString lastMessage(AppHost& host) {
    return host.dialogs.asked().isEmpty() ? QString() : host.dialogs.asked().last().text;
}

} // namespace

class SpecialDaysTest : public QObject {
    Q_OBJECT

private slots:
    void makeUpSundayFollowsFriday();
    void holidayStaysIdleAllDay();
    void runLeftOnCrossesIntoAMakeUpDay();
    void bellOffsetMovesEveryReminder();
    void windowSetsDaysAndOffset();
    void windowExportsAndImports();
    void windowRefusesBadFilesAndKeepsTheTable();
    void twoClassesTimetablesAnnounceEveryClass();
    void aGbkFileIsImportedAndSaidSo();
    void greetingNearMidnightIsTheComputersDay_data();
    void greetingNearMidnightIsTheComputersDay();
    void oddAndEvenWeeksThroughTheScan();
    void termStartInTheWindow();
};

void SpecialDaysTest::makeUpSundayFollowsFriday() {
    AppHost host;
    host.storeClasses({classLine(5, "5班", 10, 0, 1), classLine(7, "周日班", 9, 40, 1)});
    storeSpecialDays(host, {{{2026, 12, 20}, 5}});
    host.clock.setDate(2026, 12, 20, 7); // a Sunday that follows Friday's classes
    Application& app = host.start(9, 30);
    MainPanel& panel = app.panel();

    QCOMPARE(app.state().todayWeekday, 5);
    QCOMPARE(app.state().nextTaskRow, 0);
    QCOMPARE(panel.promptLabel->text(), QStringLiteral("下节上课班级：5班   上课时间：10时0分"));
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上0节课，今日还有1节课"));
    QCOMPARE(panel.greetingLabel->text(), QStringLiteral("早上好！，今天是12月20日 星期7（按星期5上课）"));
    saveShot(&panel, QStringLiteral("panel-make-up-day"));

    // Sunday's own 9:40 class does not ring; Friday's 10:00 does.
    panel.ringPathEdit->setText(QStringLiteral("/music/上课.mp3"));
    ToastClicker toasts;
    host.clock.setTime(9, 40);
    app.scan().onTimerTick();
    QVERIFY(host.ring->played.isEmpty());
    host.clock.setTime(10, 0);
    app.scan().onTimerTick();
    QCOMPARE(host.ring->played.size(), 1);
    QCOMPARE(app.state().inClassRow, 0);
    QCOMPARE(toasts.messages.last(), QStringLiteral("快去【5班】上课吧"));

    // Today's list shows Friday's classes.
    QTest::mouseClick(panel.todayListButton, Qt::LeftButton);
    QCOMPARE(panel.dayList->topLevelItemCount(), 1);
    QVERIFY(panel.dayList->topLevelItem(0)->text(0).contains(QStringLiteral("5班")));
}

void SpecialDaysTest::holidayStaysIdleAllDay() {
    AppHost host;
    host.storeClasses({classLine(1, "8班", 8, 0, 1), classLine(1, "10班", 10, 0, 2)});
    storeSpecialDays(host, {{{2026, 12, 14}, SpecialDay::kHoliday}});
    Application& app = host.start(7, 0); // Monday 14 December, a holiday
    MainPanel& panel = app.panel();

    QCOMPARE(app.state().nextTaskRow, -1);
    QCOMPARE(panel.headlineLabel->text(), QStringLiteral("今日已无上课班级！"));
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上0节课，今日还有0节课"));
    QCOMPARE(panel.greetingLabel->text(), QStringLiteral("早上好！，今天是12月14日 星期1（放假）"));
    QVERIFY(!app.floating().isVisible());
    for (const auto& [hour, minute] : {std::pair{7, 55}, {8, 0}, {10, 0}}) {
        host.clock.setTime(hour, minute);
        app.scan().onTimerTick();
    }
    QVERIFY(host.ring->played.isEmpty());
    QCOMPARE(app.state().inClassRow, -2);
    QCOMPARE(app.tray().balloons().size(), 0);
    // Today's list is empty; the week's still shows both classes.
    QTest::mouseClick(panel.todayListButton, Qt::LeftButton);
    QCOMPARE(panel.dayList->topLevelItemCount(), 0);
    QTest::mouseClick(panel.weekListButton, Qt::LeftButton);
    QCOMPARE(panel.dayList->topLevelItemCount(), 2);
}

void SpecialDaysTest::runLeftOnCrossesIntoAMakeUpDay() {
    AppHost host;
    host.storeClasses({classLine(5, "5班", 8, 0, 1), classLine(6, "周六班", 8, 0, 1)});
    // Yesterday's rule is past and dropped at start-up; Sunday's follows Friday.
    storeSpecialDays(host, {{{2026, 12, 18}, SpecialDay::kHoliday}, {{2026, 12, 20}, 5}});
    host.clock.setDate(2026, 12, 19, 6);
    Application& app = host.start(23, 50);
    QCOMPARE(app.state().todayWeekday, 6);
    QCOMPARE(loadSpecialDays(app.table()), (SpecialDays{{{2026, 12, 20}, 5}}));
    QCOMPARE(app.panel().greetingLabel->text(), QStringLiteral("晚上好！，今天是12月19日 星期6"));

    host.clock.setDate(2026, 12, 20, 7);
    host.clock.setTime(0, 1);
    app.scan().onTimerTick();
    QCOMPARE(app.state().todayWeekday, 5);
    QCOMPARE(app.state().nextTaskRow, 0);
    QCOMPARE(app.panel().promptLabel->text(), QStringLiteral("下节上课班级：5班   上课时间：8时0分"));
    QCOMPARE(app.panel().greetingLabel->text(), QStringLiteral("早上好！，今天是12月20日 星期7（按星期5上课）"));

    // Monday is ordinary again.
    host.clock.setDate(2026, 12, 21, 1);
    host.clock.setTime(0, 2);
    app.scan().onTimerTick();
    QCOMPARE(app.state().todayWeekday, 1);
    QCOMPARE(app.panel().greetingLabel->text(), QStringLiteral("早上好！，今天是12月21日 星期1"));
}

void SpecialDaysTest::bellOffsetMovesEveryReminder() {
    AppHost host;
    host.storeClasses({classLine(1, "10班", 10, 0, 1)});
    storeSpecialDays(host, {}, 90); // the bell rings 90 s after the computer's minute
    Application& app = host.start(9, 50);
    MainPanel& panel = app.panel();
    QCOMPARE(app.bellClock().offsetSeconds(), 90);
    // 9:50 on the computer is 9:48:30 by the bell.
    QCOMPARE(panel.countdownLabel->text(), QStringLiteral("离下节上课时间还有 【0时12分】"));
    QCOMPARE(panel.greetingLabel->text(), QStringLiteral("早上好！，今天是12月14日 星期1"));

    panel.ringPathEdit->setText(QStringLiteral("/music/上课.mp3"));
    ToastClicker toasts;
    const auto at = [&](int hour, int minute, int second) {
        host.clock.setTime(hour, minute, second);
        app.scan().onTimerTick();
        return toasts.messages.size();
    };
    QCOMPARE(at(9, 55, 0), 0);
    QCOMPARE(at(9, 56, 29), 0);
    QCOMPARE(at(9, 56, 30), 1); // the bell's 9:55
    QVERIFY(toasts.messages.last().startsWith(QStringLiteral("5分钟后开始上课")));
    QCOMPARE(at(10, 0, 0), 1);
    QCOMPARE(at(10, 1, 0), 1);
    QVERIFY(host.ring->played.isEmpty());
    QCOMPARE(at(10, 1, 30), 2); // the bell's 10:00
    QCOMPARE(host.ring->played.size(), 1);
    QCOMPARE(toasts.messages.last(), QStringLiteral("快去【10班】上课吧"));

    // The lesson timer proposes the full 40 minutes from the bell's start.
    panel.startLessonButton->click();
    QVERIFY(app.lesson().dialog() != nullptr);
    QCOMPARE(app.lesson().dialog()->lessonTimeEdit->text(), QStringLiteral("40"));
}

void SpecialDaysTest::windowSetsDaysAndOffset() {
    AppHost host;
    host.storeClasses({classLine(1, "10班", 10, 0, 1), classLine(5, "5班", 10, 30, 1)});
    Application& app = host.start(9, 0);
    SpecialDaysDialog* d = openDialog(app);
    QVERIFY(d != nullptr);
    QCOMPARE(d->size(), QSize(600, 420));
    QCOMPARE(d->windowTitle(), QStringLiteral("调休与放假"));
    QCOMPARE(d->importButton->text(), QStringLiteral("导入课表（CSES）…"));
    QCOMPARE(d->exportButton->text(), QStringLiteral("导出课表（CSES）…"));
    QCOMPARE(d->calendar->minimumDate(), QDate(2026, 12, 14));
    QCOMPARE(openDialog(app), d);                                 // a second opening brings the same window forward
    QVERIFY(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint)); // above the panel, which is on top

    // A Sunday that follows Friday, and New Year's Day off.
    pickRule(d, QDate(2026, 12, 20), 5);
    pickRule(d, QDate(2027, 1, 1), 8);
    QCOMPARE(loadSpecialDays(app.table()), (SpecialDays{{{2026, 12, 20}, 5}, {{2027, 1, 1}, SpecialDay::kHoliday}}));
    QCOMPARE(d->comingList->count(), 2);
    QCOMPARE(d->comingList->item(0)->text(), QStringLiteral("12月20日 星期7  按星期5上课"));
    QCOMPARE(d->comingList->item(1)->text(), QStringLiteral("1月1日 星期5  放假"));
    QCOMPARE(app.state().todayWeekday, 1); // not today: the reminders go on as they were
    d->calendar->setSelectedDate(QDate(2026, 12, 20));
    QCOMPARE(d->ruleBox->currentIndex(), 5);
    saveShot(d, QStringLiteral("special-days"));

    // Today made a holiday: the reminders take it at once; and back.
    pickRule(d, QDate(2026, 12, 14), 8);
    QCOMPARE(app.state().todayWeekday, SpecialDay::kHoliday);
    QCOMPARE(app.panel().headlineLabel->text(), QStringLiteral("今日已无上课班级！"));
    QVERIFY(app.panel().greetingLabel->text().endsWith(QStringLiteral("（放假）")));
    pickRule(d, QDate(2026, 12, 14), 0);
    QCOMPARE(app.state().todayWeekday, 1);
    QCOMPARE(app.panel().promptLabel->text(), QStringLiteral("下节上课班级：10班   上课时间：10时0分"));

    // Removing a day from the list.
    QVERIFY(d->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    d->comingList->setCurrentRow(1);
    d->removeButton->click();
    QCOMPARE(loadSpecialDays(app.table()), (SpecialDays{{{2026, 12, 20}, 5}}));

    // The bell offset is stored and the countdown follows it at once.
    d->offsetBox->setValue(90);
    QCOMPARE(loadBellOffset(app.table()), 90);
    QCOMPARE(app.bellClock().offsetSeconds(), 90);
    QCOMPARE(app.panel().countdownLabel->text(), QStringLiteral("离下节上课时间还有 【1时2分】"));
    // Closed, the window is gone and the next opening makes a new one. (Compared by
    // a guard, not by address: the new window may be given the old one's memory.)
    QPointer<SpecialDaysDialog> closed(d);
    d->closeButton->click();
    QTRY_VERIFY(closed.isNull());
    QVERIFY(openDialog(app) != nullptr);

    // A later run finds both in the schedule's file.
    host.app.reset();
    Application& again = host.start(9, 0);
    QCOMPARE(again.bellClock().offsetSeconds(), 90);
    QCOMPARE(loadSpecialDays(again.table()), (SpecialDays{{{2026, 12, 20}, 5}}));
}

void SpecialDaysTest::windowExportsAndImports() {
    AppHost host;
    Application& app = startOnMonday(host);
    SpecialDaysDialog* d = openDialog(app);
    QVERIFY(d != nullptr);

    const auto exported = host.dir / "week.yaml";
    host.dialogs.answerNextFile(QString::fromStdString(exported.string()));
    d->exportButton->click();
    QVERIFY(lastMessage(host).startsWith(QStringLiteral("课表已导出到：")));
    const CsesReadResult written = readCses(fileBytes(exported));
    QVERIFY(written.timetable);
    QCOMPARE(written.timetable->schedules.size(), std::size_t{1});
    QCOMPARE(written.timetable->schedules[0].classes[0].subject, std::string("10班"));

    // 李老师 takes maths and physics from a class's timetable.
    host.dialogs.answerNextFile(QStringLiteral(TIDELARK_TEST_DATA_DIR "/cses/grade7-class2.yaml"));
    d->importButton->click();
    QCOMPARE(d->pages->currentIndex(), 1);
    QCOMPARE(d->importSubjects->count(), 5);
    QCOMPARE(d->importSubjects->item(1)->text(), QStringLiteral("数学 —— 李老师（201）"));
    QVERIFY(!d->oddWeeksButton->isVisible());
    d->importClassEdit->setText(QStringLiteral("七年级2班"));
    d->importSubjects->item(1)->setCheckState(Qt::Checked);
    d->importSubjects->item(3)->setCheckState(Qt::Checked);
    saveShot(d, QStringLiteral("special-days-import"));
    d->importOkButton->click();
    QCOMPARE(lastMessage(host), QStringLiteral("已导入5节课。"));
    QCOMPARE(d->pages->currentIndex(), 0);
    // Appended to the working list as Add does, and stored.
    QCOMPARE(app.scheduleList().rowCount(), 6);
    QVERIFY(app.scheduleList().rowText(1).find(gbk("七年级2班")) != std::string::npos);
    QCOMPARE(storedWeek(app.table()).size(), std::size_t{6});
    // Monday now has three classes; the scan has run: at 9:00 the appended 8:55 class has
    // begun and counts as taught, and the 10:00 row is next.
    QCOMPARE(app.panel().counterLabel->text(), QStringLiteral("已上1节课，今日还有2节课"));
    QCOMPARE(app.state().nextTaskRow, 0);
}

void SpecialDaysTest::windowRefusesBadFilesAndKeepsTheTable() {
    AppHost host;
    Application& app = startOnMonday(host);
    SpecialDaysDialog* d = openDialog(app);
    QVERIFY(d != nullptr);
    const std::string before = fileBytes(host.dir / "Tidelark.edb");

    const auto bad = host.dir / "bad.yaml";
    std::ofstream(bad) << "version: 1\nsubjects:\n  - name: 数学\nschedules:\n  - name: 星期一\n    enable_day: 1\n"
                          "    weeks: all\n    classes:\n      - {subject: 数学, start_time: \"8:00:00\", "
                          "end_time: \"08:45:00\"}\n";
    host.dialogs.answerNextFile(QString::fromStdString(bad.string()));
    d->importButton->click();
    QVERIFY(lastMessage(host).contains(QStringLiteral("第1个课表“星期一”的第1节课的开始时间“8:00:00”")));
    QCOMPARE(d->pages->currentIndex(), 0);

    // Neither UTF-8 nor GBK: refused for what it is, not for a false reason.
    std::ofstream(bad, std::ios::binary) << "version: 1\nsubjects:\n  - name: \xFF\xFE\n";
    host.dialogs.answerNextFile(QString::fromStdString(bad.string()));
    d->importButton->click();
    QCOMPARE(lastMessage(host), QStringLiteral("文件不是 UTF-8 或 GBK 编码的文本。"));
    QCOMPARE(d->pages->currentIndex(), 0);

    // A name too long is refused on the questions' page, which stays open.
    host.dialogs.answerNextFile(QStringLiteral(TIDELARK_TEST_DATA_DIR "/cses/grade7-class2.yaml"));
    d->importButton->click();
    d->importClassEdit->setText(QStringLiteral("七年级二班ABC"));
    d->importSubjects->item(0)->setCheckState(Qt::Checked);
    d->importOkButton->click();
    QVERIFY(lastMessage(host).contains(QStringLiteral("班级名称太长")));
    QCOMPARE(d->pages->currentIndex(), 1);
    d->importCancelButton->click();
    QCOMPARE(d->pages->currentIndex(), 0);

    QCOMPARE(app.scheduleList().rowCount(), 1);
    QVERIFY(fileBytes(host.dir / "Tidelark.edb") == before);
}

// A teacher takes their lessons from two classes' timetables, one file each;
// the second file's classes come after the first's in the table, though earlier
// in the day. On Monday every one of them is announced and rung.
void SpecialDaysTest::twoClassesTimetablesAnnounceEveryClass() {
    AppHost host;
    {
        Application& app = host.start(7, 0);
        SpecialDaysDialog* d = openDialog(app);
        QVERIFY(d != nullptr);
        importFrom(host, d, fixturePath("grade7-class2.yaml"), QStringLiteral("七年级2班"),
                   {QStringLiteral("数学"), QStringLiteral("物理")});
        QCOMPARE(lastMessage(host), QStringLiteral("已导入5节课。"));
        importFrom(host, d, fixturePath("grade7-class3.yaml"), QStringLiteral("七年级3班"), {QStringLiteral("数学")});
        QCOMPARE(lastMessage(host), QStringLiteral("已导入2节课。"));

        // The same file again adds nothing.
        importFrom(host, d, fixturePath("grade7-class3.yaml"), QStringLiteral("七年级3班"), {QStringLiteral("数学")});
        QCOMPARE(lastMessage(host), QStringLiteral("已导入0节课，跳过2节已有的课。"));
        QCOMPARE(d->pages->currentIndex(), 0);

        // 英语 of 七年级3班 starts with 七年级2班's maths: the teacher is asked, and No skips it.
        const std::string before = fileBytes(host.dir / "Tidelark.edb");
        host.dialogs.answerNext(Dialogs::Answer::No);
        importFrom(host, d, fixturePath("grade7-class3.yaml"), QStringLiteral("七年级3班"), {QStringLiteral("英语")});
        const auto& asked = host.dialogs.asked();
        QCOMPARE(asked[asked.size() - 2].title, QStringLiteral("询问"));
        QCOMPARE(asked[asked.size() - 2].buttons, Dialogs::Buttons::YesNo);
        QVERIFY(asked[asked.size() - 2].text.contains(QStringLiteral("星期1 8时55分 七年级3班（已有：七年级2班）")));
        QCOMPARE(lastMessage(host), QStringLiteral("已导入0节课。\n跳过1节与已有的课同时开始的课。"));
        QVERIFY(fileBytes(host.dir / "Tidelark.edb") == before);
        QCOMPARE(storedWeek(app.table()).size(), std::size_t{7});
        host.app.reset();
    }

    Application& app = host.start(7, 31);
    app.panel().ringPathEdit->setText(QStringLiteral("/music/上课.mp3"));
    ToastClicker toasts;
    QStringList started;
    for (int minute = 7 * 60 + 32; minute <= 14 * 60 + 5; ++minute) {
        host.clock.setTime(minute / 60, minute % 60);
        app.scan().onTimerTick();
    }
    for (const QString& message : toasts.messages) {
        if (message.startsWith(QStringLiteral("快去"))) {
            started.append(message);
        }
    }
    QCOMPARE(started,
             (QStringList{QStringLiteral("快去【七年级3班】上课吧"), QStringLiteral("快去【七年级2班】上课吧"),
                          QStringLiteral("快去【七年级3班】上课吧"), QStringLiteral("快去【七年级2班】上课吧")}));
    QCOMPARE(toasts.messages.size(), 8); // and each had its five-minute toast
    QCOMPARE(host.ring->played.size(), 4);
    QCOMPARE(app.panel().counterLabel->text(), QStringLiteral("已上4节课，今日还有0节课"));
}

// A timetable saved by a Windows tool in GBK: read as GBK, and the teacher is told.
void SpecialDaysTest::aGbkFileIsImportedAndSaidSo() {
    AppHost host;
    Application& app = startOnMonday(host);
    SpecialDaysDialog* d = openDialog(app);
    QVERIFY(d != nullptr);
    const auto file = host.dir / "gbk.yaml";
    std::ofstream(file, std::ios::binary) << gbk("version: 1\nsubjects:\n  - {name: 数学, teacher: 李老师}\n"
                                                 "schedules:\n  - name: 星期二\n    enable_day: 2\n    weeks: all\n"
                                                 "    classes:\n      - {subject: 数学, start_time: \"08:00:00\", "
                                                 "end_time: \"08:45:00\"}\n");
    host.dialogs.answerNextFile(QString::fromStdString(file.string()));
    d->importButton->click();
    QCOMPARE(d->importSubjects->item(0)->text(), QStringLiteral("数学 —— 李老师"));
    QVERIFY(d->importFileLabel->text().contains(QStringLiteral("已按 GBK 编码读取")));
    d->importSubjects->item(0)->setCheckState(Qt::Checked);
    d->importOkButton->click();
    QCOMPARE(lastMessage(host), QStringLiteral("已导入1节课。\n文件不是 UTF-8 编码，已按 GBK 编码读取。"));
    QCOMPARE(app.scheduleList().rowText(1),
             ScheduleEntryLine::build(2, gbk("早上"), gbk("第1节"), gbk("数学"), 8, 0, 1));
}

void SpecialDaysTest::greetingNearMidnightIsTheComputersDay_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("day");
    QTest::addColumn<int>("weekday");
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("greeting");
    // +90: the bell is still on Monday 23:59:00 while the computer has passed midnight.
    QTest::newRow("bell behind") << 90 << 15 << 2 << 30 << QStringLiteral("12月15日 星期2");
    // -90: the bell is on Tuesday while the computer still shows Monday 23:59.
    QTest::newRow("bell ahead") << -90 << 14 << 1 << 0 << QStringLiteral("12月14日 星期1");
}

void SpecialDaysTest::greetingNearMidnightIsTheComputersDay() {
    QFETCH(int, offset);
    QFETCH(int, day);
    QFETCH(int, weekday);
    QFETCH(int, second);
    QFETCH(QString, greeting);
    AppHost host;
    host.storeClasses({classLine(1, "10班", 10, 0, 1)});
    storeSpecialDays(host, {}, offset);
    Application& app = host.start(22, 0);
    host.clock.setDate(2026, 12, day, weekday);
    host.clock.setTime(day == 15 ? 0 : 23, day == 15 ? 0 : 59, second);
    app.scan().run();
    const QString text = app.panel().greetingLabel->text();
    QVERIFY2(text.endsWith(greeting), qPrintable(text)); // no special-day note from the other day
}

void SpecialDaysTest::oddAndEvenWeeksThroughTheScan() {
    AppHost host;
    host.storeClasses(
        {classLine(1, "单周班", 8, 0, 1), classLine(1, "双周班", 9, 0, 2), classLine(1, "每周班", 10, 0, 3)});
    // The term began on Monday 14 December: that week is odd, the next even. On the
    // Sunday of the even week Monday's classes are made up.
    storeWeeks(host, {{{1, 1}, WeekRule::Odd}, {{1, 2}, WeekRule::Even}}, CalendarDate{2026, 12, 14});
    storeSpecialDays(host, {{{2026, 12, 27}, 1}});
    Application& app = host.start(7, 0);
    MainPanel& panel = app.panel();
    panel.ringPathEdit->setText(QStringLiteral("/music/上课.mp3"));
    ToastClicker toasts;
    const auto at = [&](int hour, int minute) {
        host.clock.setTime(hour, minute);
        app.scan().onTimerTick();
    };
    const auto todaysList = [&] {
        QStringList rows;
        QTest::mouseClick(panel.todayListButton, Qt::LeftButton);
        for (int r = 0; r < panel.dayList->topLevelItemCount(); ++r) {
            rows << panel.dayList->topLevelItem(r)->text(0).split(QStringLiteral("班级:")).last().split(' ').first();
        }
        QTest::mouseClick(panel.todayListButton, Qt::LeftButton); // folded again
        return rows;
    };

    // Week 1, odd: the odd class and the every-week class; the even one is not today's.
    QCOMPARE(app.state().nextTaskRow, 0);
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上0节课，今日还有2节课"));
    QCOMPARE(todaysList(), (QStringList{QStringLiteral("单周班"), QStringLiteral("每周班")}));
    for (const auto& [hour, minute] : {std::pair{7, 55}, {8, 0}, {8, 55}, {9, 0}, {9, 55}, {10, 0}}) {
        at(hour, minute);
        if (hour == 8 && minute == 55) {
            // Between the odd class and the every-week one the floating window names the latter.
            QCOMPARE(app.state().nextTaskRow, 2);
        }
    }
    QCOMPARE(
        toasts.messages,
        (QStringList{QStringLiteral("5分钟后开始上课\n上课班级：【单周班】"), QStringLiteral("快去【单周班】上课吧"),
                     QStringLiteral("5分钟后开始上课\n上课班级：【每周班】"), QStringLiteral("快去【每周班】上课吧")}));
    QCOMPARE(host.ring->played.size(), 2);
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上2节课，今日还有0节课"));

    // A week on, even: the even class instead of the odd one.
    toasts.messages.clear();
    host.clock.setDate(2026, 12, 21, 1);
    at(7, 0);
    QCOMPARE(app.state().nextTaskRow, 1);
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上0节课，今日还有2节课"));
    QCOMPARE(todaysList(), (QStringList{QStringLiteral("双周班"), QStringLiteral("每周班")}));
    for (const auto& [hour, minute] : {std::pair{7, 55}, {8, 0}, {8, 55}, {9, 0}}) {
        at(hour, minute);
    }
    QCOMPARE(toasts.messages, (QStringList{QStringLiteral("5分钟后开始上课\n上课班级：【双周班】"),
                                           QStringLiteral("快去【双周班】上课吧")}));
    QCOMPARE(host.ring->played.size(), 3);

    // The make-up Sunday of that even week takes Monday's classes of an even week.
    host.clock.setDate(2026, 12, 27, 7);
    at(7, 0);
    QCOMPARE(app.state().todayWeekday, 1);
    QCOMPARE(app.state().nextTaskRow, 1);
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上0节课，今日还有2节课"));
}

void SpecialDaysTest::termStartInTheWindow() {
    AppHost host;
    host.storeClasses({classLine(1, "双周班", 10, 0, 1), classLine(1, "单周班", 8, 0, 2)});
    storeWeeks(host, {{{1, 1}, WeekRule::Even}, {{1, 2}, WeekRule::Odd}}, std::nullopt);
    Application& app = host.start(9, 0);
    // No term start: every class is held every week.
    QCOMPARE(app.state().nextTaskRow, 0);
    QCOMPARE(app.panel().counterLabel->text(), QStringLiteral("已上1节课，今日还有1节课"));
    SpecialDaysDialog* d = openDialog(app);
    QVERIFY(d != nullptr);
    QVERIFY(!d->termStartCheck->isChecked());
    QVERIFY(!d->termStartEdit->isEnabled());
    QCOMPARE(d->termWeekLabel->text(), QStringLiteral("不分单双周：每节课每周都上。"));

    // Ticked, it proposes this week's Monday: week 1, odd. The even class leaves today at once.
    d->termStartCheck->setChecked(true);
    QCOMPARE(loadTermStart(app.table()), (CalendarDate{2026, 12, 14}));
    QCOMPARE(d->termWeekLabel->text(), QStringLiteral("本周是第1周（单周）"));
    QCOMPARE(app.state().nextTaskRow, -1);
    QCOMPARE(app.panel().headlineLabel->text(), QStringLiteral("今日已无上课班级！"));
    QCOMPARE(app.panel().counterLabel->text(), QStringLiteral("已上1节课，今日还有0节课"));

    // A term that began a week earlier makes this week even.
    d->termStartEdit->setDate(QDate(2026, 12, 9));
    QCOMPARE(loadTermStart(app.table()), (CalendarDate{2026, 12, 9}));
    QCOMPARE(d->termWeekLabel->text(), QStringLiteral("本周是第2周（双周）"));
    QCOMPARE(app.state().nextTaskRow, 0);
    // The odd 8:00 class is no longer today's: it is not counted as taught either.
    QCOMPARE(app.panel().counterLabel->text(), QStringLiteral("已上0节课，今日还有1节课"));
    const QStringList cut = clippedControls(d);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    saveShot(d, QStringLiteral("special-days-term-start"));

    // A term still to come: every week until then.
    d->termStartEdit->setDate(QDate(2027, 2, 22));
    QCOMPARE(d->termWeekLabel->text(), QStringLiteral("学期还没有开始：每节课每周都上。"));

    d->termStartCheck->setChecked(false);
    QCOMPARE(loadTermStart(app.table()), std::nullopt);
    QVERIFY(!d->termStartEdit->isEnabled());
}

QTEST_MAIN(SpecialDaysTest)
#include "specialdays_test.moc"
