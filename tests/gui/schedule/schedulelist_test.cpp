// The working copy of the schedule on its own, without the editor's window.

#include "schedule/schedulelist.h"

#include "gui/support/apphost.h"

#include <QSignalSpy>

namespace tidelark::testing {

class ScheduleListTest : public QObject {
    Q_OBJECT

private slots:
    void currentRowFollowsItsClass_data();
    void currentRowFollowsItsClass();
};

void ScheduleListTest::currentRowFollowsItsClass_data() {
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("expected");
    QTest::addColumn<int>("rowsLeft");

    QTest::newRow("a row above goes: it moves up with its class") << 2 << "remove" << 0 << 1 << 3;
    QTest::newRow("a row below goes: it stays") << 1 << "remove" << 3 << 1 << 3;
    QTest::newRow("its own row goes: none is current") << 1 << "remove" << 1 << -1 << 3;
    QTest::newRow("a row outside the list: nothing goes") << 1 << "remove" << 4 << 1 << 4;
    QTest::newRow("reloaded from the table: none is current") << 2 << "reload" << 0 << -1 << 4;
    QTest::newRow("cleared: none is current") << 2 << "clear" << 0 << -1 << 0;
    QTest::newRow("a row outside the list is none") << 2 << "select" << 4 << -1 << 4;
    QTest::newRow("choosing the same row again changes nothing") << 2 << "select" << 2 << 2 << 4;
}

// The scan and the lesson name classes by row index, and the editor shows the
// current row as its selection: after a change the current row names the same
// class or none, and whoever shows it hears of every change, and only then.
void ScheduleListTest::currentRowFollowsItsClass() {
    QFETCH(int, current);
    QFETCH(QString, change);
    QFETCH(int, row);
    QFETCH(int, expected);
    QFETCH(int, rowsLeft);
    TempDir dir;
    ScheduleDatabase table;
    table.open(dir / "Tidelark.edb");
    for (int slot = 1; slot <= 4; ++slot) {
        table.goToRecord(slot);
        QVERIFY(table.writeText(2, classLine(2, "16班", 7 + slot, 0, slot)));
    }
    ScheduleList rows(table);
    rows.loadScheduleList();
    rows.setCurrentRow(current);
    const std::string currentClass = rows.rowText(current);
    QSignalSpy told(&rows, &ScheduleList::currentRowChanged);

    if (change == QStringLiteral("remove")) {
        rows.removeScheduleRow(row);
    } else if (change == QStringLiteral("reload")) {
        rows.loadScheduleList();
    } else if (change == QStringLiteral("clear")) {
        rows.clearScheduleList();
    } else {
        rows.setCurrentRow(row);
    }

    QCOMPARE(rows.rowCount(), rowsLeft);
    QCOMPARE(rows.currentRow(), expected);
    if (expected >= 0 && change != QStringLiteral("select")) {
        QCOMPARE(rows.rowText(expected), currentClass);
    }
    QCOMPARE(told.size(), expected == current ? 0 : 1);
    if (!told.isEmpty()) {
        QCOMPARE(told.first().first().toInt(), expected);
    }
}

} // namespace tidelark::testing

QTEST_MAIN(tidelark::testing::ScheduleListTest)
#include "schedulelist_test.moc"
