/*
 * Drives the schedule editor window through QtTest against a real schedule table kept in a
 * temporary directory. It checks both what the widgets show and the exact GBK bytes written to the
 * table. Each test builds a Rig, which opens the table and loads the shared ScheduleList from it.
 * The Rig then hands list, table, fake clock and unattended dialogs to a new ScheduleEditor. Tests
 * type into the editor's public boxes, click its buttons, and read back table fields, list rows
 * and the dialogs recorded as asked, with any yes/no answer queued by answerNext before the click
 * that asks. storedLine lays out the expected columns by hand, apart from
 * ScheduleEntryLine::build, so a change in the line format shows up as a byte mismatch.
 */
#include "schedule/scheduleeditor.h"

#include "gui/support/apphost.h"

#include "calendar/weekrules.h"
#include "program/programstate.h"
#include "schedule/schedulelist.h"
#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "support/fakeclock.h"
#include "support/tempdir.h"
#include "text/gbk.h"
#include "text/textops.h"
#include "ui/dialogs.h"
#include "ui/qtext.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeView>
#include <QWindow>

#include <memory>
#include <string>

namespace tidelark::testing {
namespace {

std::string spaces(std::size_t n) {
    return std::string(n, ' ');
}

// Both the field name of a weekday in the table and the day label inside a stored line; for
// example 3 gives the GBK bytes of 星期 followed by "3".
std::string dayField(int weekday) {
    return gbk("星期") + std::to_string(weekday);
}

// A stored line written out piece by piece, independent of the line builder.
std::string storedLine(int weekday, const char* partOfDay, const char* lesson, const char* className,
                       std::size_t padding, const std::string& time, int slot) {
    return " " + dayField(weekday) + "   " + gbk(partOfDay) + " " + gbk(lesson) + gbk("   班级:") + gbk(className) +
           spaces(padding) + gbk("开始时间：") + time + spaces(10) + std::to_string(slot) + spaces(8);
}

// The size is passed explicitly, so the whole string is copied even past an embedded zero, and a
// mismatch prints as differing bytes rather than as decoded text.
QByteArray bytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// A fresh table in a temporary directory, the schedule list loaded from it as
// start-up loads it, and an editor showing that list.
struct Rig {
    // Declaration order is construction order: the directory exists before the table opens a file
    // in it, and the table exists before rows binds to it. The editor is declared last, so it is
    // destroyed first, before everything it was given.
    TempDir dir;
    ScheduleDatabase table;
    ScheduleList rows{table};
    ProgramState state;
    FakeClock clock;
    Dialogs dialogs;
    std::unique_ptr<ScheduleEditor> editor;

    // Defaults put the clock at 9:00 on weekday 3. Both hooks capture this, so a Rig must stay
    // where it was built. The first hook reads state.todayWeekday at call time, so a later change
    // to it is seen on the next open. The second sets firstScanPending, which the add tests check.
    explicit Rig(int hour = 9, int minute = 0, int weekday = 3) {
        table.open(dir / "Tidelark.edb");
        state.todayWeekday = weekday;
        clock.setTime(hour, minute);
        dialogs.setUnattended(true); // an unexpected message box must not block the run
        // Loaded before the editor exists, as at start-up, so the editor starts with whatever the
        // table already holds.
        rows.loadScheduleList();
        editor = std::make_unique<ScheduleEditor>(rows, table,
                                                  EditorHooks{[this] { return state.todayWeekday; },
                                                              [this] {
                                                                  state.firstScanPending = true;
                                                              }},
                                                  clock, dialogs);
    }

    // Moves the table's current record and then reads the field by its day name, so every call
    // leaves the table positioned on this record.
    std::string field(int record, int weekday) {
        table.goToRecord(record);
        return table.readText(dayField(weekday));
    }
    void store(int record, int weekday, const std::string& line) {
        table.goToRecord(record);
        // Inside a void helper, a failing QVERIFY returns from the helper only; the test is marked
        // failed, but the caller keeps running.
        QVERIFY(table.writeText(weekday, line));
    }
    // Every class field of the table, record by record, to see that nothing else moved.
    std::vector<std::string> allFields() {
        std::vector<std::string> all;
        // Record-major order, 7 fields per record, so an untouched table compares equal to a
        // vector of 105 empty strings when kRecordCount is 15.
        for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
            for (int day = 1; day <= 7; ++day) {
                all.push_back(field(record, day));
            }
        }
        return all;
    }
    // The weekday box is indexed from 0, so weekday 1 is index 0. setEditText lets values outside
    // the item lists, such as "24" or "-1", reach the editor as typed. Part of day and lesson are
    // left as they are.
    void enter(int weekday, const QString& hour, const QString& minute, const QString& className) {
        editor->weekdayBox->setCurrentIndex(weekday - 1);
        editor->hourBox->setEditText(hour);
        editor->minuteBox->setEditText(minute);
        editor->classBox->setEditText(className);
    }
    QString countText() const { return editor->rowCountLabel->text(); }
    // What the editor's list shows in a row.
    QString shown(int row) const { return editor->list->model()->index(row, 0).data().toString(); }
};

// The line the editor itself writes when 3班 is added at 8:0 with part of day and lesson on their
// first items. A fresh Rig at 9:00 starts with exactly those choices, so tests can compare against
// it.
std::string someLine(int weekday, int slot) {
    return ScheduleEntryLine::build(weekday, gbk("早上"), gbk("第1节"), gbk("3班"), 8, 0, slot);
}

} // namespace

// QtTest runs each private slot as a test; a slot named X_data supplies the rows, and X then runs
// once per row.
class ScheduleEditorTest : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void itemsAndList();

    void timeAndDayFromClock_data();
    void timeAndDayFromClock();

    void addStoresTheLine_data();
    void addStoresTheLine();
    void listKeepsTableOrderAndAppendsAdds();
    void advancesStartTime_data();
    void advancesStartTime();
    void fifteenPerWeekday();
    void theSameClassTwiceIsAsked();
    void refusesWhatWouldShiftTheColumns_data();
    void refusesWhatWouldShiftTheColumns();
    void validatorsKeepHourAndMinuteShort();

    void deleteEmptiesTheSlotAndAddRefillsIt();
    void deleteLeavesTheTableAlone_data();
    void deleteLeavesTheTableAlone();
    void clearAllKeepsOnlyTheSkin();
    void refusedWritesAreReportedAndTheListFollowsTheTable();

    void pickingAnHourSetsPartOfDay_data();
    void pickingAnHourSetsPartOfDay();
    void typingAnHourLeavesPartOfDay();

    void rowsKeepTheirBytes();
    void selectionIsTheCurrentRow_data();
    void selectionIsTheCurrentRow();
    void closeHidesAndStaysLoaded();
    void enterAddsEscCloses();
    void weekOfTheClass();
};

void ScheduleEditorTest::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");

    // Each row's tag doubles as the widget's object name, so a renamed widget fails its own row by
    // name.
    const auto row = [](const char* name, QRect place, const char* text) {
        QTest::newRow(name) << QString::fromUtf8(name) << place << QString::fromUtf8(text);
    };
    row("标签1", {5, 8, 255, 96}, "");
    row("标签4", {17, 10, 40, 24}, "星期：");
    row("组合框星期", {65, 13, 182, 20}, "");
    row("组合框时间", {16, 42, 73, 20}, "");
    row("组合框节", {97, 43, 150, 20}, "");
    row("组合框时", {16, 72, 72, 20}, "");
    row("标签时", {97, 70, 16, 24}, "时");
    row("组合框分", {129, 72, 96, 20}, "");
    row("标签分", {231, 70, 16, 24}, "分");
    row("标签2", {5, 112, 255, 30}, "");
    row("标签3", {17, 115, 80, 24}, "上课班级：");
    row("组合框班级", {140, 117, 107, 20}, "");
    row("按钮添加", {280, 8, 80, 26}, "添加");
    row("按钮退出", {392, 8, 80, 26}, "退出");
    row("按钮删除选中", {280, 65, 80, 26}, "删除选中");
    row("按钮1", {392, 65, 80, 26}, "清空全部");
    row("选择框1", {280, 120, 128, 16}, "添加后自动增加时间");
    row("编辑框1", {412, 117, 40, 20}, "50");
    row("标签5", {458, 116, 14, 24}, "分");
    row("透明标签任务数量", {356, 154, 123, 14}, "");
    row("列表框1", {4, 152, 480, 256}, "");
}

void ScheduleEditorTest::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    Rig rig;

    // Exactly one match is required, so two widgets sharing a name fail here as well as a missing
    // one.
    const auto found = rig.editor->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QWidget* control = found.first();
    QCOMPARE(control->geometry(), place);
    // Text is compared only for labels, buttons and line edits, so the empty text given for combo
    // boxes and the list is never checked.
    if (auto* l = qobject_cast<QLabel*>(control)) {
        QCOMPARE(l->text(), text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(control)) {
        QCOMPARE(b->text(), text);
    } else if (auto* e = qobject_cast<QLineEdit*>(control)) {
        QCOMPARE(e->text(), text);
    }
}

void ScheduleEditorTest::itemsAndList() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    QCOMPARE(ed.size(), QSize(500, 444));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(ed.minimumSize(), ed.maximumSize());
    QVERIFY(ed.isOnTop());

    const auto items = [](const QComboBox* box) {
        QStringList all;
        for (int i = 0; i < box->count(); ++i) {
            all << box->itemText(i);
        }
        return all;
    };
    QStringList hours;
    QStringList minutes;
    // A single loop fills both lists: 0–59 for minutes, and only the values below 24 for hours.
    for (int n = 0; n < 60; ++n) {
        if (n < 24) {
            hours << QString::number(n);
        }
        minutes << QString::number(n);
    }
    QCOMPARE(items(ed.weekdayBox), QStringList({"星期1", "星期2", "星期3", "星期4", "星期5", "星期6", "星期7"}));
    QCOMPARE(items(ed.partOfDayBox), QStringList({"早上", "下午", "晚上"}));
    QCOMPARE(items(ed.lessonBox), QStringList({"第1节", "第2节", "第3节", "第4节", "第5节"}));
    QCOMPARE(items(ed.hourBox), hours);
    QCOMPARE(items(ed.minuteBox), minutes);
    QCOMPARE(ed.classBox->count(), 0);
    QCOMPARE(ed.classBox->currentText(), QString());
    for (const QComboBox* box : {ed.weekdayBox, ed.partOfDayBox, ed.lessonBox}) {
        QVERIFY(!box->isEditable());
    }
    for (const QComboBox* box : {ed.hourBox, ed.minuteBox, ed.classBox}) {
        QVERIFY(box->isEditable());
    }

    // Every text in the interface font, the list in its monospaced sibling so the columns line up.
    for (const QWidget* w : ed.findChildren<QWidget*>()) {
        if (qobject_cast<const QLabel*>(w) || qobject_cast<const QAbstractButton*>(w) ||
            qobject_cast<const QLineEdit*>(w) || qobject_cast<const QComboBox*>(w)) {
            QVERIFY2(w->font().family() == QStringLiteral("Noto Sans CJK SC"), qPrintable(w->objectName()));
        }
    }
    QCOMPARE(ed.list->font().family(), QStringLiteral("Noto Sans Mono CJK SC"));

    QCOMPARE(ed.list->model()->columnCount(), 1);
    QCOMPARE(ed.list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("您设置的课程"));
    QCOMPARE(ed.list->columnWidth(0), 476);
    QCOMPARE(rig.rows.rowCount(), 0);
    // The count label at (356,154,123,14) lies wholly inside the list at (4,152,480,256), since
    // 479 ≤ 484 and 168 ≤ 408, so it is drawn over the list's header area.
    QVERIFY(ed.rowCountLabel->geometry().intersects(ed.list->geometry()));
    QVERIFY(ed.list->geometry().contains(ed.rowCountLabel->geometry()));
}

void ScheduleEditorTest::timeAndDayFromClock_data() {
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("partOfDay");
    // Boundaries the editor uses from the clock: hours 0–12 give 早上, 13–17 give 下午, and 18–23 give
    // 晚上.
    QTest::newRow("midnight") << 0 << "早上";
    QTest::newRow("12:xx is still morning") << 12 << "早上";
    QTest::newRow("13") << 13 << "下午";
    QTest::newRow("17") << 17 << "下午";
    QTest::newRow("18") << 18 << "晚上";
    QTest::newRow("23") << 23 << "晚上";
}

void ScheduleEditorTest::timeAndDayFromClock() {
    QFETCH(int, hour);
    QFETCH(QString, partOfDay);
    // The clock is set to the row's hour and minute 7, on weekday 6.
    Rig rig(hour, 7, 6);
    ScheduleEditor& ed = *rig.editor;

    QCOMPARE(ed.hourBox->currentText(), QString::number(hour));
    QCOMPARE(ed.minuteBox->currentText(), QStringLiteral("7"));
    QCOMPARE(ed.partOfDayBox->currentText(), partOfDay);
    QCOMPARE(ed.weekdayBox->currentText(), QStringLiteral("星期6"));
    QCOMPARE(rig.countText(), QString()); // creation does not count yet

    // Opening later, on another day, takes the time and day afresh.
    ed.partOfDayBox->setCurrentIndex((ed.partOfDayBox->currentIndex() + 1) % 3);
    // Each box is moved away from the clock's values first, so the open below must overwrite all
    // of them rather than leave them as they were.
    ed.weekdayBox->setCurrentIndex(0);
    ed.hourBox->setEditText(QStringLiteral("5"));
    rig.clock.setTime(hour, 59);
    rig.state.todayWeekday = 2;
    ed.openScheduleEditor();
    QVERIFY(ed.isVisible());
    QCOMPARE(ed.hourBox->currentText(), QString::number(hour));
    QCOMPARE(ed.minuteBox->currentText(), QStringLiteral("59"));
    QCOMPARE(ed.partOfDayBox->currentText(), partOfDay);
    QCOMPARE(ed.weekdayBox->currentText(), QStringLiteral("星期2"));
    // The count label is filled by openScheduleEditor, not by construction.
    QCOMPARE(rig.countText(), QStringLiteral("共有【0】项任务"));
}

void ScheduleEditorTest::addStoresTheLine_data() {
    QTest::addColumn<int>("weekday");
    // Part of day and lesson are item indexes, not texts.
    QTest::addColumn<int>("partOfDay");
    QTest::addColumn<int>("lesson");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("nextLesson");

    const std::string eightFive = "8 " + gbk("时") + "5 ";
    QTest::newRow("16班 at 8:05, 第2节") << 3 << 0 << 1 << "16班"
                                         << "8"
                                         << "5" << bytes(storedLine(3, "早上", "第2节", "16班", 8, eightFive, 1))
                                         << "第3节";
    // "08" and "05" are stored as 8 and 5, giving the same bytes as the row before.
    QTest::newRow("leading zeros are stored plain")
        << 3 << 0 << 1 << "16班"
        << "08"
        << "05" << bytes(storedLine(3, "早上", "第2节", "16班", 8, eightFive, 1)) << "第3节";
    // Six Chinese characters are 12 GBK bytes, which fills the class column with no padding.
    QTest::newRow("six characters fill the class column")
        << 1 << 1 << 0 << "初二年级七班"
        << "14"
        << "30" << bytes(storedLine(1, "下午", "第1节", "初二年级七班", 0, "14" + gbk("时") + "30", 1)) << "第2节";
    // "Class 9B" is 8 bytes, so 4 spaces pad it to 12; the minute 9 is followed by one space to
    // fill its two bytes.
    QTest::newRow("the lesson number wraps after 第5节")
        << 7 << 2 << 4 << "Class 9B"
        << "23"
        << "9" << bytes(storedLine(7, "晚上", "第5节", "Class 9B", 4, "23" + gbk("时") + "9 ", 1)) << "第1节";
}

void ScheduleEditorTest::addStoresTheLine() {
    QFETCH(int, weekday);
    QFETCH(int, partOfDay);
    QFETCH(int, lesson);
    QFETCH(QString, className);
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    QFETCH(QByteArray, expected);
    QFETCH(QString, nextLesson);
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    // Cleared first, so the check below proves that the add itself set the flag.
    rig.state.firstScanPending = false;
    // With advancing off, the hour and minute boxes must keep what was typed.
    ed.autoAdvanceBox->setChecked(false);
    rig.enter(weekday, hour, minute, className);
    ed.partOfDayBox->setCurrentIndex(partOfDay);
    ed.lessonBox->setCurrentIndex(lesson);

    ed.addButton->click();

    QCOMPARE(expected.size(), 74);
    QCOMPARE(bytes(rig.field(1, weekday)), expected);
    QCOMPARE(rig.rows.rowCount(), 1);
    QCOMPARE(bytes(rig.rows.rowText(0)), expected);
    QCOMPARE(rig.shown(0), fromGbk(expected.toStdString()));
    QCOMPARE(ed.lessonBox->currentText(), nextLesson);
    // The stored class name becomes item 0 of the class box.
    QCOMPARE(ed.classBox->findText(className), 0);
    // The second hook ran, so the scan starts afresh with the new class.
    QVERIFY(rig.state.firstScanPending);
    QCOMPARE(rig.countText(), QStringLiteral("共有【1】项任务"));
    QVERIFY(rig.dialogs.asked().isEmpty());
    QCOMPARE(ed.hourBox->currentText(), hour); // no advance asked for
    QCOMPARE(ed.minuteBox->currentText(), minute);
}

void ScheduleEditorTest::listKeepsTableOrderAndAppendsAdds() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    rig.store(1, 7, someLine(7, 1));
    rig.store(3, 1, someLine(1, 3));
    rig.store(1, 1, someLine(1, 1));
    rig.store(15, 3, someLine(3, 15));
    rig.rows.loadScheduleList();
    // Loaded order is by weekday and then by record, not by the order of the writes: (1,1), (1,3),
    // (3,15), (7,1).
    const std::vector<std::string> loaded{someLine(1, 1), someLine(1, 3), someLine(3, 15), someLine(7, 1)};
    QCOMPARE(rig.rows.rowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(rig.rows.rowText(row), loaded[static_cast<std::size_t>(row)]);
    }

    // An added class goes to the first free slot of its day, but to the end of the list.
    ed.autoAdvanceBox->setChecked(false);
    // The first free record of weekday 1 is 2, because records 1 and 3 are taken.
    rig.enter(1, "8", "0", "3班");
    rig.dialogs.answerNext(Dialogs::Answer::Yes); // the same class is stored already: added anyway
    ed.addButton->click();
    QCOMPARE(rig.rows.rowCount(), 5);
    QCOMPARE(rig.rows.rowText(4), someLine(1, 2));
    QCOMPARE(rig.field(2, 1), someLine(1, 2));

    // After a reload the added line moves from the end of the list to its table place, second
    // among the weekday 1 rows.
    rig.rows.loadScheduleList();
    QCOMPARE(rig.rows.rowText(1), someLine(1, 2));
    QCOMPARE(rig.rows.rowText(4), someLine(7, 1));
}

void ScheduleEditorTest::advancesStartTime_data() {
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");
    QTest::addColumn<QString>("minutesToAdd");
    QTest::addColumn<QString>("newHour");
    QTest::addColumn<QString>("newMinute");
    QTest::addColumn<QString>("partOfDay");

    // 7:45 plus 50 minutes is 8:35.
    QTest::newRow("7:45") << "7"
                          << "45"
                          << "50"
                          << "8"
                          << "35"
                          << "早上";
    QTest::newRow("12:30") << "12"
                           << "30"
                           << "50"
                           << "13"
                           << "20"
                           << "下午";
    // 17:50 plus 50 is 18:40, and after an advance hour 18 still counts as 下午, unlike picking 18
    // from the hour list, which gives 晚上.
    QTest::newRow("17:50 stays afternoon") << "17"
                                           << "50"
                                           << "50"
                                           << "18"
                                           << "40"
                                           << "下午";
    QTest::newRow("18:20") << "18"
                           << "20"
                           << "50"
                           << "19"
                           << "10"
                           << "晚上";
    // 23:30 plus 50 is 24:20, and the hour wraps to 0.
    QTest::newRow("23:30 wraps to 0") << "23"
                                      << "30"
                                      << "50"
                                      << "0"
                                      << "20"
                                      << "早上";
    // 10:00 plus 130 is 10:130, that is 12:10.
    QTest::newRow("130 minutes carry two hours") << "10"
                                                 << "0"
                                                 << "130"
                                                 << "12"
                                                 << "10"
                                                 << "早上";
    QTest::newRow("no carry") << "14"
                              << "0"
                              << "5"
                              << "14"
                              << "5"
                              << "下午";
    // A non-number adds nothing, so the part of day follows hour 19.
    QTest::newRow("a non-number adds nothing") << "19"
                                               << "15"
                                               << "abc"
                                               << "19"
                                               << "15"
                                               << "晚上";
}

void ScheduleEditorTest::advancesStartTime() {
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    QFETCH(QString, minutesToAdd);
    QFETCH(QString, newHour);
    QFETCH(QString, newMinute);
    QFETCH(QString, partOfDay);
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    ed.autoAdvanceBox->setChecked(true);
    ed.advanceMinutesEdit->setText(minutesToAdd);
    rig.enter(2, hour, minute, "5班");
    // Start from another part of the day, so that the advance has to set it.
    ed.partOfDayBox->setCurrentIndex((ed.partOfDayBox->findText(partOfDay) + 1) % 3);

    ed.addButton->click();

    // The line is written with the time as entered; only the boxes move on for the next class.
    QCOMPARE(ScheduleEntryLine::startHour(rig.field(1, 2)), hour.toInt()); // the line keeps the old time
    QCOMPARE(ed.hourBox->currentText(), newHour);
    QCOMPARE(ed.minuteBox->currentText(), newMinute);
    if (newHour == QStringLiteral("0")) {
        // Hour 0 must select the first item, not just show "0" as edit text.
        QCOMPARE(ed.hourBox->currentIndex(), 0); // past midnight the first item is chosen
    }
    QCOMPARE(ed.partOfDayBox->currentText(), partOfDay);
}

void ScheduleEditorTest::fifteenPerWeekday() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    // All 15 records of weekday 2 are filled, so that day has no free slot.
    for (int record = 1; record <= 15; ++record) {
        rig.store(record, 2, someLine(2, record));
    }
    rig.rows.loadScheduleList();
    const auto before = rig.allFields();

    rig.enter(2, "8", "0", "3班");
    ed.addButton->click();

    QCOMPARE(rig.dialogs.asked().size(), 1);
    QCOMPARE(rig.dialogs.asked().first().title, QStringLiteral("提示"));
    QCOMPARE(rig.dialogs.asked().first().text, QStringLiteral("对不起，一天最多设定15项任务"));
    QCOMPARE(rig.dialogs.asked().first().buttons, Dialogs::Buttons::Ok);
    QCOMPARE(rig.dialogs.asked().first().icon, Dialogs::Icon::Critical);
    QVERIFY(rig.allFields() == before);
    QCOMPARE(rig.rows.rowCount(), 15);
    // A refused add does not advance the time, even though advancing was not switched off here.
    QCOMPARE(ed.hourBox->currentText(), QStringLiteral("8")); // the start time is not advanced
    QVERIFY(ed.isOnTop());

    rig.enter(4, "8", "0", "3班");
    // Both are reset to their first items, so the stored line can equal someLine(4, 1).
    ed.lessonBox->setCurrentIndex(0);
    ed.partOfDayBox->setCurrentIndex(0);
    ed.addButton->click();
    // Weekday 4 is empty, so no same-class question is asked and the count stays at the earlier
    // refusal.
    QCOMPARE(rig.dialogs.asked().size(), 1);
    QCOMPARE(rig.field(1, 4), someLine(4, 1));
    QCOMPARE(rig.rows.rowCount(), 16);
    QCOMPARE(rig.countText(), QStringLiteral("共有【16】项任务"));
}

void ScheduleEditorTest::theSameClassTwiceIsAsked() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    rig.store(1, 1, someLine(1, 1)); // Monday 8:00 3班
    rig.rows.loadScheduleList();
    ed.autoAdvanceBox->setChecked(false);
    const auto before = rig.allFields();

    // No: nothing changes, not even the lesson number.
    rig.enter(1, "8", "0", "3班");
    // The lesson would move to the next one after a real add, so it is kept here to show that No
    // changes nothing.
    const int lesson = ed.lessonBox->currentIndex();
    rig.dialogs.answerNext(Dialogs::Answer::No);
    ed.addButton->click();
    QCOMPARE(rig.dialogs.asked().size(), 1);
    QCOMPARE(rig.dialogs.asked().last().title, QStringLiteral("询问"));
    QCOMPARE(rig.dialogs.asked().last().text, QStringLiteral("已有相同的课，仍然添加吗？"));
    QCOMPARE(rig.dialogs.asked().last().buttons, Dialogs::Buttons::YesNo);
    QVERIFY(rig.allFields() == before);
    QCOMPARE(rig.rows.rowCount(), 1);
    QCOMPARE(ed.lessonBox->currentIndex(), lesson);

    // Another class at that minute, or the same class at another, is not asked about.
    rig.enter(1, "8", "0", "4班");
    ed.addButton->click();
    rig.enter(1, "8", "1", "3班");
    ed.addButton->click();
    QCOMPARE(rig.dialogs.asked().size(), 1);
    QCOMPARE(rig.rows.rowCount(), 3);

    // Yes: stored in the next free slot like any other class.
    rig.enter(1, "8", "0", "3班");
    rig.dialogs.answerNext(Dialogs::Answer::Yes);
    ed.addButton->click();
    QCOMPARE(rig.dialogs.asked().size(), 2);
    QCOMPARE(rig.rows.rowCount(), 4);
    // Slots 1–3 are taken by the first 3班, by 4班 and by 3班 at 8:01, so the confirmed copy goes to
    // slot 4.
    QCOMPARE(ScheduleEntryLine::slotNumber(rig.field(4, 1)), 4);
}

void ScheduleEditorTest::refusesWhatWouldShiftTheColumns_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("hour");
    QTest::addColumn<QString>("minute");

    // Seven Chinese characters make 14 GBK bytes, more than the 12-byte class column.
    QTest::newRow("seven Chinese characters") << "初二年级七班甲"
                                              << "8"
                                              << "0";
    QTest::newRow("13 ASCII bytes") << "Class 9B west"
                                    << "8"
                                    << "0";
    // A character with no GBK encoding cannot be written into the line.
    QTest::newRow("a character GBK lacks") << "3班🙂"
                                           << "8"
                                           << "0";
    QTest::newRow("empty class") << ""
                                 << "8"
                                 << "0";
    // An ASCII space, a full-width space and another ASCII space count as an empty name.
    QTest::newRow("only spaces") << " 　 "
                                 << "8"
                                 << "0";
    QTest::newRow("hour 24") << "3班"
                             << "24"
                             << "0";
    QTest::newRow("hour not a number") << "3班"
                                       << "ab"
                                       << "0";
    QTest::newRow("empty hour") << "3班"
                                << ""
                                << "0";
    QTest::newRow("minute 60") << "3班"
                               << "8"
                               << "60";
    QTest::newRow("negative minute") << "3班"
                                     << "8"
                                     << "-1";
    // A full-width digit is not taken as a number.
    QTest::newRow("full-width minute") << "3班"
                                       << "8"
                                       << "５";
}

void ScheduleEditorTest::refusesWhatWouldShiftTheColumns() {
    QFETCH(QString, className);
    QFETCH(QString, hour);
    QFETCH(QString, minute);
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    rig.state.firstScanPending = false;
    rig.enter(3, hour, minute, className);
    const int lesson = ed.lessonBox->currentIndex();

    ed.addButton->click();

    QCOMPARE(rig.dialogs.asked().size(), 1);
    QCOMPARE(rig.dialogs.asked().first().title, QStringLiteral("提示"));
    QVERIFY(!rig.dialogs.asked().first().text.isEmpty());
    // Nothing is written anywhere: all 105 class fields are still empty.
    QVERIFY(rig.allFields() == std::vector<std::string>(15 * 7));
    QCOMPARE(rig.rows.rowCount(), 0);
    QCOMPARE(ed.lessonBox->currentIndex(), lesson);
    QCOMPARE(ed.classBox->count(), 0);
    // The boxes keep the refused text, so it can be corrected and added again.
    QCOMPARE(ed.hourBox->currentText(), hour);
    QCOMPARE(ed.minuteBox->currentText(), minute);
    // A refused add must not restart the scan.
    QVERIFY(!rig.state.firstScanPending);
    QVERIFY(ed.isOnTop());
}

void ScheduleEditorTest::validatorsKeepHourAndMinuteShort() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    ed.openScheduleEditor();
    for (QComboBox* box : {ed.hourBox, ed.minuteBox}) {
        box->lineEdit()->clear();
        // Letters and the minus sign are dropped and only two digits are kept: "a1-x234" becomes
        // "12".
        QTest::keyClicks(box->lineEdit(), QStringLiteral("a1-x234"));
        QCOMPARE(box->currentText(), QStringLiteral("12"));
    }
    ed.advanceMinutesEdit->clear();
    // Up to three digits are kept in the advance field: "-9x0123" becomes "901".
    QTest::keyClicks(ed.advanceMinutesEdit, QStringLiteral("-9x0123"));
    QCOMPARE(ed.advanceMinutesEdit->text(), QStringLiteral("901"));
}

void ScheduleEditorTest::deleteEmptiesTheSlotAndAddRefillsIt() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    for (int record = 1; record <= 12; ++record) {
        rig.store(record, 5, someLine(5, record));
    }
    rig.store(12, 4, someLine(4, 12)); // the same record, another day
    // Opening the editor reloads the list from the table; no loadScheduleList call is made here.
    ed.openScheduleEditor();
    QCOMPARE(rig.rows.rowCount(), 13);
    QVERIFY(!ed.deleteButton->isEnabled()); // nothing chosen yet

    // The list has 13 rows: row 0 is the weekday 4 line, and rows 1–12 are weekday 5 slots 1–12,
    // so row 12 is slot 12.
    rig.rows.setCurrentRow(12); // 星期4 comes first, then 星期5 in slots 1-12
    QCOMPARE(rig.rows.rowText(12), someLine(5, 12));
    QVERIFY(ed.deleteButton->isEnabled());
    rig.dialogs.answerNext(Dialogs::Answer::Yes);
    ed.deleteButton->click();

    QCOMPARE(rig.dialogs.asked().size(), 1);
    QCOMPARE(rig.dialogs.asked().first().title, QStringLiteral("询问"));
    QCOMPARE(rig.dialogs.asked().first().text, QStringLiteral("你确定要删除这条提示信息？"));
    QCOMPARE(rig.dialogs.asked().first().buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(rig.dialogs.asked().first().icon, Dialogs::Icon::None);
    // Only the chosen day's field of record 12 is emptied; the weekday 4 line in the same record
    // stays.
    QCOMPARE(rig.field(12, 5), std::string());
    QCOMPARE(rig.field(12, 4), someLine(4, 12));
    for (int record = 1; record <= 11; ++record) {
        QCOMPARE(rig.field(record, 5), someLine(5, record));
    }
    QCOMPARE(rig.rows.rowCount(), 12);
    QCOMPARE(rig.rows.rowText(11), someLine(5, 11));
    // After a delete no row is current, so the delete button is disabled again.
    QVERIFY(!ed.deleteButton->isEnabled());
    QCOMPARE(rig.countText(), QStringLiteral("共有【12】项任务"));
    // The window went back on top without being re-created or hidden.
    QVERIFY(ed.isOnTop());
    QVERIFY(ed.isVisible());
    QVERIFY(ed.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));

    ed.autoAdvanceBox->setChecked(false);
    rig.enter(5, "8", "0", "3班");
    ed.partOfDayBox->setCurrentIndex(0);
    ed.lessonBox->setCurrentIndex(0);
    rig.dialogs.answerNext(Dialogs::Answer::Yes); // the same class is stored already: added anyway
    ed.addButton->click();
    // Slots 1–11 of weekday 5 are still full, so the refill lands in the emptied slot 12.
    const std::string refilled = rig.field(12, 5);
    QCOMPARE(refilled, someLine(5, 12));
    // Slot 12 has two digits, so the line is one byte longer than the 74 of a one-digit slot.
    QCOMPARE(refilled.size(), std::size_t{75});
    QCOMPARE(ScheduleEntryLine::slotNumber(refilled), 12);
    QCOMPARE(rig.rows.rowText(12), refilled);
}

void ScheduleEditorTest::deleteLeavesTheTableAlone_data() {
    QTest::addColumn<bool>("rowChosen");
    QTest::newRow("answered No") << true;
    QTest::newRow("no row chosen") << false;
}

void ScheduleEditorTest::deleteLeavesTheTableAlone() {
    QFETCH(bool, rowChosen);
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    rig.store(1, 3, someLine(3, 1));
    rig.store(2, 3, someLine(3, 2));
    ed.openScheduleEditor();
    const auto before = rig.allFields();
    // -1 leaves no current row; the button is then enabled by hand to reach the delete path
    // anyway.
    rig.rows.setCurrentRow(rowChosen ? 0 : -1);
    ed.deleteButton->setEnabled(true);
    rig.dialogs.answerNext(Dialogs::Answer::No);

    ed.deleteButton->click();

    // With no row chosen no question is asked at all, and the queued No is never used.
    QCOMPARE(rig.dialogs.asked().size(), rowChosen ? 1 : 0);
    QVERIFY(rig.allFields() == before);
    QCOMPARE(rig.rows.rowCount(), 2);
    QCOMPARE(rig.rows.rowText(0), someLine(3, 1));
    // The button ends disabled whether or not anything was deleted.
    QVERIFY(!ed.deleteButton->isEnabled());
    QVERIFY(ed.isOnTop());
}

void ScheduleEditorTest::clearAllKeepsOnlyTheSkin() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    // The skin written after a clear comes from this source, not from the value the table held
    // before.
    ed.setSkinNameSource([] { return gbk("白蓝"); });
    rig.store(1, 1, someLine(1, 1));
    rig.store(15, 7, someLine(7, 15));
    rig.table.goToRecord(1);
    // Record 1 is set to on-top and given the skin 橙黄 before the clear.
    QVERIFY(rig.table.writeNumber(ScheduleDatabase::kOnTopField, 1));
    QVERIFY(rig.table.writeText(ScheduleDatabase::kSkinField, gbk("橙黄")));
    ed.openScheduleEditor();
    const auto before = rig.allFields();

    rig.dialogs.answerNext(Dialogs::Answer::No);
    ed.clearAllButton->click();
    QVERIFY(rig.allFields() == before);
    QCOMPARE(rig.rows.rowCount(), 2);

    rig.dialogs.answerNext(Dialogs::Answer::Yes);
    ed.clearAllButton->click();

    QCOMPARE(rig.dialogs.asked().size(), 2);
    QCOMPARE(rig.dialogs.asked().last().title, QStringLiteral("询问"));
    QCOMPARE(rig.dialogs.asked().last().text, QStringLiteral("您确定要删除全部提示信息？"));
    QCOMPARE(rig.dialogs.asked().last().buttons, Dialogs::Buttons::YesNo);
    QCOMPARE(rig.dialogs.asked().last().icon, Dialogs::Icon::None);
    QCOMPARE(rig.rows.rowCount(), 0);
    QCOMPARE(rig.countText(), QStringLiteral("共有【0】项任务"));
    QVERIFY(ed.isOnTop());
    // Every class field of every record is emptied.
    QVERIFY(rig.allFields() == std::vector<std::string>(15 * 7));
    for (int record = 1; record <= 15; ++record) {
        rig.table.goToRecord(record);
        // Only record 1 gets a skin, the one from the source; the on-top number is 0 in every
        // record.
        QCOMPARE(rig.table.readText(gbk("皮肤")), record == 1 ? gbk("白蓝") : std::string());
        QCOMPARE(rig.table.readNumber(gbk("总在最前")), 0);
    }
    // Exactly 15 records: the 15th can be written, a 16th does not exist.
    rig.table.goToRecord(16);
    // Writing past the last record fails, so the table holds exactly 15 records.
    QVERIFY(!rig.table.writeText(1, "x"));
    rig.table.goToRecord(15);
    QVERIFY(rig.table.writeText(1, "x"));
}

// When the table does not take a delete or a clear, the teacher is told and the
// list keeps the classes the table still holds: they would come back at the next start.
void ScheduleEditorTest::refusedWritesAreReportedAndTheListFollowsTheTable() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    rig.store(1, 3, someLine(3, 1));
    rig.store(2, 3, someLine(3, 2));
    ed.openScheduleEditor();
    // Closing the table makes every later write fail, while the list still holds the two rows
    // loaded at open.
    rig.table.close(); // the file can no longer be written

    rig.rows.setCurrentRow(1);
    rig.dialogs.answerNext(Dialogs::Answer::Yes);
    ed.deleteButton->click();
    // Two dialogs: the delete question, then the report of the failed write.
    QCOMPARE(rig.dialogs.asked().size(), 2);
    QCOMPARE(rig.dialogs.asked().last().title, QStringLiteral("提示"));
    QVERIFY(rig.dialogs.asked().last().text.contains(QStringLiteral("未能")));
    QCOMPARE(rig.rows.rowCount(), 2);
    QCOMPARE(rig.rows.rowText(1), someLine(3, 2));
    QCOMPARE(rig.countText(), QStringLiteral("共有【2】项任务"));
    QVERIFY(ed.isOnTop());

    rig.dialogs.answerNext(Dialogs::Answer::Yes);
    ed.clearAllButton->click();
    // Again two more: the clear question and its failure report.
    QCOMPARE(rig.dialogs.asked().size(), 4);
    QCOMPARE(rig.dialogs.asked().last().title, QStringLiteral("提示"));
    QVERIFY(rig.dialogs.asked().last().text.contains(QStringLiteral("未能")));
    QCOMPARE(rig.rows.rowCount(), 2);
    QCOMPARE(rig.countText(), QStringLiteral("共有【2】项任务"));
    QVERIFY(ed.isOnTop());

    // The table indeed still holds both.
    QCOMPARE(rig.table.open(rig.dir / "Tidelark.edb"), ScheduleDatabase::OpenResult::Opened);
    QCOMPARE(rig.field(1, 3), someLine(3, 1));
    QCOMPARE(rig.field(2, 3), someLine(3, 2));
}

void ScheduleEditorTest::pickingAnHourSetsPartOfDay_data() {
    QTest::addColumn<int>("hour");
    QTest::addColumn<QString>("partOfDay");
    QTest::newRow("9") << 9 << "早上";
    QTest::newRow("12") << 12 << "早上";
    QTest::newRow("13") << 13 << "下午";
    QTest::newRow("17") << 17 << "下午";
    QTest::newRow("18") << 18 << "晚上";
    QTest::newRow("23") << 23 << "晚上";
}

void ScheduleEditorTest::pickingAnHourSetsPartOfDay() {
    QFETCH(int, hour);
    QFETCH(QString, partOfDay);
    // The clock is put on a part of the day other than the expected one: 20:00 for hours below 13
    // and 8:00 otherwise.
    Rig rig(hour < 13 ? 20 : 8); // the clock proposes another part of the day
    ScheduleEditor& ed = *rig.editor;
    ed.openScheduleEditor();
    QVERIFY(ed.partOfDayBox->currentText() != partOfDay);

    ed.hourBox->showPopup();
    QAbstractItemView* view = ed.hourBox->view();
    // The popup opens asynchronously, so QTRY polls until its view is visible.
    QTRY_VERIFY(view->isVisible());
    // Items run 0–23 in order, so the row number equals the hour.
    const QModelIndex item = view->model()->index(hour, 0);
    view->scrollTo(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());

    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(ed.hourBox->currentText(), QString::number(hour));
    QCOMPARE(ed.partOfDayBox->currentText(), partOfDay);
}

void ScheduleEditorTest::typingAnHourLeavesPartOfDay() {
    Rig rig(8);
    ScheduleEditor& ed = *rig.editor;
    ed.openScheduleEditor();
    ed.hourBox->lineEdit()->clear();
    QTest::keyClicks(ed.hourBox->lineEdit(), QStringLiteral("20"));
    QTest::keyClick(ed.hourBox->lineEdit(), Qt::Key_Return);
    QCOMPARE(ed.hourBox->currentText(), QStringLiteral("20"));
    // Only picking an item sets the part of day; typing "20" leaves the 早上 that the 8:00 clock
    // gave.
    QCOMPARE(ed.partOfDayBox->currentText(), QStringLiteral("早上"));
    // 24 items means Return did not insert "20" as a new item.
    QCOMPARE(ed.hourBox->count(), 24); // Enter adds no item either
}

void ScheduleEditorTest::rowsKeepTheirBytes() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    rig.store(1, 2, someLine(2, 1));
    rig.store(2, 2, someLine(2, 2));
    rig.rows.loadScheduleList();

    // A skip mark and a page count, as the day lists and the lesson dialog write them.
    std::string marked = someLine(2, 2);
    // The first byte of a stored line is a space, and a skip mark replaces it.
    marked[0] = '*';
    marked += gbk("  ppt页数：") + "5 ";
    // Changes only the list's copy of the row; the table is not written.
    rig.rows.setRowText(1, marked);
    QCOMPARE(rig.rows.rowText(1), marked);
    QCOMPARE(rig.shown(1), fromGbk(marked));
    QCOMPARE(rig.rows.rowText(0), someLine(2, 1));
    // Rows outside the list read as empty strings, on either side.
    QCOMPARE(rig.rows.rowText(-1), std::string());
    QCOMPARE(rig.rows.rowText(2), std::string());
    rig.rows.setRowText(5, marked); // outside the list: nothing happens
    QCOMPARE(rig.rows.rowCount(), 2);

    rig.rows.setCurrentRow(1);
    QCOMPARE(rig.rows.currentRow(), 1);
    QVERIFY(ed.deleteButton->isEnabled());
    rig.rows.setCurrentRow(-1);
    QCOMPARE(rig.rows.currentRow(), -1);
    QVERIFY(!ed.deleteButton->isEnabled());

    // Reloading drops the skip mark: the table never had it.
    rig.rows.loadScheduleList();
    QCOMPARE(rig.rows.rowText(1), someLine(2, 2));
}

void ScheduleEditorTest::selectionIsTheCurrentRow_data() {
    QTest::addColumn<int>("deleted");
    QTest::newRow("a row in the middle") << 1;
    QTest::newRow("the last row") << 2;
}

// The list's selection and the schedule's current row are one: what the scan
// chooses is selected, what the teacher clicks is current, and after a delete
// the current row is the row the list shows selected.
void ScheduleEditorTest::selectionIsTheCurrentRow() {
    QFETCH(int, deleted);
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    for (int slot = 1; slot <= 3; ++slot) {
        // Records 1–3 of weekday 2, so list row r holds record r+1.
        rig.store(slot, 2, someLine(2, slot));
    }
    ed.openScheduleEditor();
    QTreeView* view = ed.list;
    const auto selected = [view] {
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    };

    // Set from code, the current row shows as the list's selection.
    rig.rows.setCurrentRow(2);
    QCOMPARE(selected(), 2);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(view->model()->index(deleted, 0)).center());
    // A mouse click works the other way, making the clicked row current.
    QCOMPARE(rig.rows.currentRow(), deleted);
    QVERIFY(ed.deleteButton->isEnabled());

    rig.dialogs.answerNext(Dialogs::Answer::Yes);
    ed.deleteButton->click();
    QCOMPARE(rig.rows.rowCount(), 2);
    // Row r is record r+1 here, so the deleted record's weekday 2 field is empty.
    QCOMPARE(rig.field(deleted + 1, 2), std::string());
    // Holds even when nothing is left selected, since both sides are then -1.
    QCOMPARE(rig.rows.currentRow(), selected());
}

void ScheduleEditorTest::closeHidesAndStaysLoaded() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    QSignalSpy closed(&ed, &ScheduleEditor::closed);

    ed.openScheduleEditor();
    QVERIFY(ed.isVisible());
    ed.closeButton->click();
    QVERIFY(!ed.isVisible());
    QCOMPARE(closed.count(), 1);

    ed.openScheduleEditor();
    // close() returns false because the close is refused, yet the window is hidden and closed is
    // still emitted.
    QVERIFY(!ed.close()); // the close box is refused, the window only hides
    QVERIFY(!ed.isVisible());
    QCOMPARE(closed.count(), 2);

    ed.openScheduleEditor();
    QVERIFY(ed.isVisible());
}

void ScheduleEditorTest::enterAddsEscCloses() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    QSignalSpy closed(&ed, &ScheduleEditor::closed);
    ed.openScheduleEditor();
    // Key clicks only reach the editor while its window is active, so the test waits for that
    // first.
    QApplication::setActiveWindow(&ed);
    QVERIFY(QTest::qWaitForWindowActive(&ed));
    ed.autoAdvanceBox->setChecked(false);

    // The class typed, Enter in its box: added as the button would.
    rig.enter(3, QStringLiteral("8"), QStringLiteral("5"), QStringLiteral("16班"));
    ed.classBox->setFocus();
    QTest::keyClick(ed.classBox, Qt::Key_Return);
    QCOMPARE(rig.rows.rowCount(), 1);
    QCOMPARE(ScheduleEntryLine::className(rig.field(1, 3)), gbk("16班"));
    // The one item is the name the add put into the box; Return itself inserted nothing.
    QCOMPARE(ed.classBox->count(), 1); // Enter put nothing into the box by itself

    // From the minute box too, with the keypad's Enter.
    rig.enter(3, QStringLiteral("9"), QStringLiteral("0"), QStringLiteral("17班"));
    ed.minuteBox->setFocus();
    QTest::keyClick(ed.minuteBox, Qt::Key_Enter);
    QCOMPARE(rig.rows.rowCount(), 2);

    // Enter on another button is not an add.
    ed.deleteButton->setEnabled(true);
    ed.deleteButton->setFocus();
    QTest::keyClick(ed.deleteButton, Qt::Key_Return);
    QCOMPARE(rig.rows.rowCount(), 2);
    QCOMPARE(closed.count(), 0);

    // A refused class (no name) is refused by Enter just the same.
    rig.enter(3, QStringLiteral("10"), QStringLiteral("0"), QString());
    ed.classBox->setFocus();
    QTest::keyClick(ed.classBox, Qt::Key_Return);
    QCOMPARE(rig.rows.rowCount(), 2);
    // One refusal dialog, the first dialog of this test, since the earlier adds asked nothing.
    QCOMPARE(rig.dialogs.asked().size(), 1);

    // Esc closes the editor as its button does.
    QTest::keyClick(ed.classBox, Qt::Key_Escape);
    QVERIFY(!ed.isVisible());
    QCOMPARE(closed.count(), 1);
}

void ScheduleEditorTest::weekOfTheClass() {
    Rig rig;
    ScheduleEditor& ed = *rig.editor;
    ed.autoAdvanceBox->setChecked(false);
    QCOMPARE(ed.weeksBox->count(), 3);
    QCOMPARE(ed.weeksBox->itemText(0), QStringLiteral("每周"));
    QCOMPARE(ed.weeksBox->currentIndex(), 0);

    // Every week, as always: the line alone, and nothing beside it.
    rig.enter(3, QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("16班"));
    ed.addButton->click();
    // An every-week class writes nothing under kWeekRulesKey.
    QCOMPARE(rig.table.readExtra(kWeekRulesKey), std::string());
    QCOMPARE(rig.shown(0), fromGbk(rig.field(1, 3)));

    // Odd weeks: stored beside its slot, shown after the line; the line keeps its bytes.
    ed.weeksBox->setCurrentIndex(1);
    rig.enter(3, QStringLiteral("9"), QStringLiteral("0"), QStringLiteral("17班"));
    ed.addButton->click();
    ed.weeksBox->setCurrentIndex(2);
    rig.enter(5, QStringLiteral("9"), QStringLiteral("0"), QStringLiteral("18班"));
    ed.addButton->click();
    // Rules are keyed by weekday and slot: {3,2} for 17班 in odd weeks and {5,1} for 18班 in even
    // weeks.
    QCOMPARE(loadWeekRules(rig.table), (WeekRules{{{3, 2}, WeekRule::Odd}, {{5, 1}, WeekRule::Even}}));
    // The list row keeps the table's bytes; only the shown text carries the week.
    QCOMPARE(bytes(rig.rows.rowText(1)), bytes(rig.field(2, 3)));
    const auto shownWithWeek = [](std::string line, const char* week) {
        line.erase(line.find_last_not_of(' ') + 1); // the week takes the place of the trailing spaces
        return fromGbk(line) + QStringLiteral("  ") + QString::fromUtf8(week);
    };
    QCOMPARE(rig.shown(1), shownWithWeek(rig.field(2, 3), "单周"));
    QCOMPARE(rig.shown(2), shownWithWeek(rig.field(1, 5), "双周"));
    // Seen whole: the week is not cut off at the list's edge.
    const QFontMetrics metrics(ed.list->font());
    // The shown text must fit the 476-pixel column less 8, that is 468 pixels in the list's font.
    QVERIFY(metrics.horizontalAdvance(rig.shown(1)) <= ed.list->columnWidth(0) - 8);
    ed.show();
    saveShot(&ed, QStringLiteral("editor-weeks"));

    // Reloaded from the table, the list shows the same.
    rig.rows.loadScheduleList();
    QCOMPARE(rig.shown(1), shownWithWeek(rig.field(2, 3), "单周"));

    // Deleting the class takes its week away with it: an every-week class added into the slot is every week.
    rig.dialogs.answerNext(Dialogs::Answer::Yes);
    rig.rows.setCurrentRow(1);
    ed.deleteButton->click();
    // The delete removes only the {3,2} rule; the weekday 5 rule stays.
    QCOMPARE(loadWeekRules(rig.table), (WeekRules{{{5, 1}, WeekRule::Even}}));
    ed.weeksBox->setCurrentIndex(0);
    rig.enter(3, QStringLiteral("10"), QStringLiteral("0"), QStringLiteral("19班"));
    ed.addButton->click();
    // The new every-week class reuses slot 2 and adds no rule, so it does not inherit odd weeks.
    QCOMPARE(ScheduleEntryLine::slotNumber(rig.field(2, 3)), 2);
    QCOMPARE(loadWeekRules(rig.table), (WeekRules{{{5, 1}, WeekRule::Even}}));

    // Clear all clears the weeks too.
    rig.dialogs.answerNext(Dialogs::Answer::Yes);
    ed.clearAllButton->click();
    QCOMPARE(loadWeekRules(rig.table), WeekRules{});
}

} // namespace tidelark::testing

// QTEST_MAIN supplies main, creating the application and running the slots. The moc file is
// included because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tidelark::testing::ScheduleEditorTest)
#include "scheduleeditor_test.moc"
