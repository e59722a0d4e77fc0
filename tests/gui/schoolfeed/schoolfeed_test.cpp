#include "gui/support/apphost.h"
#include "gui/support/windowchecks.h"

#include "calendar/specialdays.h"
#include "exchange/cses.h"
#include "panel/mainpanel.h"
#include "platform/bellclock.h"
#include "reminder/schedulescan.h"
#include "schedule/schedulelist.h"
#include "schedule/specialdaysdialog.h"
#include "schoolfeed/schoolfeedpoller.h"
#include "store/entryline.h"
#include "support/nginxserver.h"
#include "support/schooloffice.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace tidelark {

using testing::AppHost;
using testing::classLine;
using testing::clippedControls;
using testing::fileBytes;
using testing::NginxServer;
using testing::overlappingControls;
using testing::saveShot;
using testing::SchoolOffice;
using testing::ToastClicker;

namespace {

// A look at nginx on a busy machine: generous room, never a fixed sleep.
constexpr int kLookTimeoutMs = 60'000;

const std::string kDays = R"({"year": 2026, "days": [
    {"name": "调休", "date": "2026-12-20", "isOffDay": false},
    {"name": "校庆", "date": "2026-12-21", "isOffDay": true}]})";

// A school with its feed on nginx: Sunday 20 December is a make-up working day
// (Friday's classes), Monday 21 a holiday, and the bell 90 s behind the computers.
struct School {
    SchoolOffice office;
    std::unique_ptr<NginxServer> server;

    School() {
        office.put("days.json", kDays);
        office.put("bell.json", R"({"offset": 90})");
        office.publish("2026-12-18T07:00:00+08:00", {"days.json", "bell.json"});
        server = std::make_unique<NginxServer>(office.folder);
    }
    SchoolFeedConfig config() const { return {server->baseUrl(), office.publicKey}; }
};

void waitForFirstLook(Application& app) {
    QTRY_VERIFY_WITH_TIMEOUT(app.schoolFeed() != nullptr, kLookTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!app.schoolFeed()->isChecking(), kLookTimeoutMs);
}

SpecialDaysDialog* openDialog(Application& app) {
    app.openSpecialDays();
    return app.panel().findChild<SpecialDaysDialog*>();
}

// The school's strip comes below the rest of the window, the term's first week
// included: no control cut off or covered, and its text whole.
void checkStripWhole(SpecialDaysDialog* d) {
    QVERIFY(d->termStartCheck->isVisible() && d->schoolFeedLabel->isVisible());
    QCOMPARE_GE(d->height(), SpecialDaysDialog::kHeight + SpecialDaysDialog::kSchoolFeedHeight);
    const QStringList cut = clippedControls(d);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
    const QStringList covered = overlappingControls(d);
    QVERIFY2(covered.isEmpty(), qPrintable(covered.join(", ")));
    QLabel* strip = d->schoolFeedLabel;
    QCOMPARE_LE(strip->heightForWidth(strip->width()), strip->height());
}

// One class's timetable as the school publishes it: Chinese with 王老师, maths with
// 李老师; `chinese` are the Chinese lessons as "weekday HH:MM".
std::string timetable(const std::vector<std::pair<int, std::string>>& chinese) {
    std::string yaml =
        "version: 1\nsubjects:\n  - name: 语文\n    teacher: 王老师\n  - name: 数学\n    teacher: 李老师\n"
        "schedules:\n";
    for (int day = 1; day <= 5; ++day) {
        std::string classes;
        for (const auto& [d, time] : chinese) {
            if (d == day) {
                classes += "      - subject: 语文\n        start_time: \"" + time + ":00\"\n        end_time: \"" +
                           time + ":40\"\n";
            }
        }
        if (day == 1) {
            classes += "      - subject: 数学\n        start_time: \"08:55:00\"\n        end_time: \"09:40:00\"\n";
        }
        if (!classes.empty()) {
            yaml += "  - name: d" + std::to_string(day) + "\n    enable_day: " + std::to_string(day) +
                    "\n    weeks: all\n    classes:\n" + classes;
        }
    }
    return yaml;
}

// The stored week as "weekday H:M class", sorted.
QStringList weekOf(Application& app) {
    QStringList week;
    for (const std::string& line : storedWeek(app.table())) {
        week << QStringLiteral("%1 %2:%3 %4")
                    .arg(ScheduleEntryLine::weekdayDigit(line))
                    .arg(ScheduleEntryLine::startHour(line))
                    .arg(ScheduleEntryLine::startMinute(line), 2, 10, QLatin1Char('0'))
                    .arg(fromGbk(ScheduleEntryLine::className(line)));
    }
    week.sort();
    return week;
}

} // namespace

class SchoolFeedTest : public QObject {
    Q_OBJECT

private slots:
    void makeUpDayHolidayAndBellComeFromTheFeed();
    void theTeachersOwnRuleWins();
    void aRefusedFeedChangesNothing();
    void noticesShowOnceWhenTheyStart();
    void aChangedTimetableIsOfferedAndAppliedOnConfirmation();
    void nothingRunsWithoutTheConfiguration();
};

void SchoolFeedTest::makeUpDayHolidayAndBellComeFromTheFeed() {
    School school;
    AppHost host;
    host.storeClasses({classLine(5, "5班", 10, 0, 1), classLine(7, "周日班", 9, 40, 1)});
    host.schoolFeed = school.config();
    host.clock.setDate(2026, 12, 20, 7);
    Application& app = host.start(9, 30);
    // Nothing of the feed runs before the panel's first paint.
    QVERIFY(app.schoolFeed() == nullptr);
    waitForFirstLook(app);

    // The make-up Sunday takes Friday's classes; the bell is the school's.
    QCOMPARE(app.state().todayWeekday, 5);
    QCOMPARE(app.bellClock().offsetSeconds(), 90);
    QCOMPARE(app.panel().greetingLabel->text(), QStringLiteral("早上好！，今天是12月20日 星期7（按星期5上课）"));
    app.panel().ringPathEdit->setText(QStringLiteral("/music/上课.mp3"));
    ToastClicker toasts;
    host.clock.setTime(10, 1, 0);
    app.scan().onTimerTick();
    QVERIFY(host.ring->played.isEmpty());
    host.clock.setTime(10, 1, 30); // the bell's 10:00
    app.scan().onTimerTick();
    QCOMPARE(host.ring->played.size(), 1);
    QCOMPARE(toasts.messages.last(), QStringLiteral("快去【5班】上课吧"));

    // Monday is the school's holiday: no classes all day, through the real scan at midnight.
    host.clock.setDate(2026, 12, 21, 1);
    host.clock.setTime(0, 5);
    app.scan().onTimerTick();
    QCOMPARE(app.state().todayWeekday, SpecialDay::kHoliday);
    QCOMPARE(app.state().nextTaskRow, -1);

    // The dialog says where the days come from and the feed's state.
    SpecialDaysDialog* d = openDialog(app);
    QVERIFY(d != nullptr);
    QVERIFY(d->schoolFeedLabel->isVisible());
    QVERIFY(d->schoolFeedLabel->text().contains(QString::fromStdString(school.server->baseUrl())));
    QVERIFY(d->schoolFeedLabel->text().contains(QStringLiteral("数据时间：2026-12-18 07:00 +08:00")));
    QVERIFY(!d->schoolFeedLabel->text().contains(QStringLiteral("上次拒收")));
    QCOMPARE(d->comingList->count(), 1); // Monday 21 on: the holiday
    QCOMPARE(d->comingList->item(0)->text(), QStringLiteral("12月21日 星期1  放假（学校）"));
}

void SchoolFeedTest::theTeachersOwnRuleWins() {
    School school;
    AppHost host;
    host.storeClasses({classLine(3, "3班", 10, 0, 1), classLine(5, "5班", 10, 0, 1)});
    {
        ScheduleDatabase table;
        table.open(host.dir / "Tidelark.edb");
        saveSpecialDays(table, {{{2026, 12, 20}, 3}}); // the teacher teaches Wednesday's classes that Sunday
        saveBellOffset(table, -20);
    }
    host.schoolFeed = school.config();
    host.clock.setDate(2026, 12, 20, 7);
    Application& app = host.start(9, 30);
    waitForFirstLook(app);
    QCOMPARE(app.state().todayWeekday, 3);
    QCOMPARE(app.bellClock().offsetSeconds(), -20);
    SpecialDaysDialog* d = openDialog(app);
    QVERIFY(d != nullptr);
    QCOMPARE(d->comingList->item(0)->text(), QStringLiteral("12月20日 星期7  按星期3上课（自己设置，优先于学校）"));
}

void SchoolFeedTest::aRefusedFeedChangesNothing() {
    School school;
    AppHost host;
    host.storeClasses({classLine(5, "5班", 10, 0, 1)});
    host.schoolFeed = school.config();
    host.clock.setDate(2026, 12, 20, 7);
    Application& app = host.start(9, 30);
    waitForFirstLook(app);
    QCOMPARE(app.state().todayWeekday, 5);
    // The next look is the school's interval away (30 minutes, the spread's middle).
    QVERIFY(app.schoolFeed()->pollTimer().isActive());
    QCOMPARE(app.schoolFeed()->nextDelay(), std::chrono::milliseconds(30 * 60'000));

    const std::string keptBefore = fileBytes(host.dir / "school-feed.json");
    const std::string tableBefore = fileBytes(host.dir / "Tidelark.edb");
    QVERIFY(!keptBefore.empty());

    // The office's folder is taken over: a newer index saying Sunday is a holiday, signed by another key.
    school.office.put("days.json", R"({"days": [{"name": "x", "date": "2026-12-20", "isOffDay": true}]})");
    SchoolOffice::makeKey(school.office.dir / "other.key", school.office.dir / "other.pub");
    school.office.publish("2026-12-19T07:00:00+08:00", {"days.json", "bell.json"}, {}, school.office.dir / "other.key");
    QSignalSpy finished(app.schoolFeed(), &SchoolFeedPoller::checkFinished);
    app.schoolFeed()->checkNow();
    QVERIFY(finished.wait(kLookTimeoutMs));

    QCOMPARE(app.state().todayWeekday, 5);
    QCOMPARE(app.bellClock().offsetSeconds(), 90);
    QVERIFY(fileBytes(host.dir / "school-feed.json") == keptBefore);
    QVERIFY(fileBytes(host.dir / "Tidelark.edb") == tableBefore);
    SpecialDaysDialog* d = openDialog(app);
    QVERIFY(d->schoolFeedLabel->text().contains(QStringLiteral("上次拒收")));
    QVERIFY(d->schoolFeedLabel->text().contains(QStringLiteral("签名")));
    // The refusal's reason takes lines of its own: the strip grows to hold them.
    checkStripWhole(d);
    if (QTest::currentTestFailed()) {
        return;
    }
    saveShot(d, QStringLiteral("special-days-school-feed-refused"));

    // Offline the next morning: a new run follows the last good copy from the data folder.
    school.server->stop();
    host.app.reset();
    Application& again = host.start(9, 30);
    waitForFirstLook(again);
    QCOMPARE(again.state().todayWeekday, 5);
    QCOMPARE(again.bellClock().offsetSeconds(), 90);
}

void SchoolFeedTest::noticesShowOnceWhenTheyStart() {
    School school;
    school.office.put("notices.json", R"({"notices": [
        {"text": "今天下午大扫除", "from": "2026-12-14T09:00:00Z", "until": "2026-12-14T12:00:00Z"},
        {"text": "十一点到礼堂开会", "from": "2026-12-14T11:00:00Z", "until": "2026-12-14T11:30:00Z"}]})");
    school.office.publish("2026-12-14T07:00:00+08:00", {"days.json", "bell.json", "notices.json"});
    AppHost host; // Monday 14 December; the tests run in UTC
    host.storeClasses({classLine(1, "10班", 15, 0, 1)});
    host.schoolFeed = school.config();
    ToastClicker toasts;
    Application& app = host.start(9, 30);
    waitForFirstLook(app);
    QTRY_COMPARE_WITH_TIMEOUT(toasts.messages, QStringList{QStringLiteral("今天下午大扫除")}, kLookTimeoutMs);

    host.clock.setTime(10, 0);
    app.showSchoolNotices();
    QCOMPARE(toasts.messages.size(), 1);
    host.clock.setTime(11, 0);
    app.showSchoolNotices();
    QCOMPARE(toasts.messages.size(), 2);
    QCOMPARE(toasts.messages.last(), QStringLiteral("十一点到礼堂开会"));

    // A restart within their time shows neither again.
    host.app.reset();
    Application& again = host.start(11, 10);
    waitForFirstLook(again);
    again.showSchoolNotices(); // a toast would be up and clicked before this returns
    QCOMPARE(toasts.messages.size(), 2);
}

void SchoolFeedTest::aChangedTimetableIsOfferedAndAppliedOnConfirmation() {
    School school;
    school.office.put("timetables/初一2班.yaml", timetable({{1, "08:00"}, {1, "10:00"}}));
    school.office.publish("2026-12-14T07:00:00+08:00", {"days.json", "bell.json", "timetables/初一2班.yaml"});
    AppHost host;
    host.storeClasses({classLine(1, "自习", 14, 0, 1)}); // entered by hand
    host.schoolFeed = school.config();
    Application& app = host.start(7, 0);
    waitForFirstLook(app);

    // The teacher takes their Chinese lessons from the school's file, once.
    SpecialDaysDialog* d = openDialog(app);
    QVERIFY(d->schoolTimetableButton->isVisible());
    checkStripWhole(d);
    if (QTest::currentTestFailed()) {
        return;
    }
    saveShot(d, QStringLiteral("special-days-school-feed"));
    QCOMPARE(d->schoolTimetableBox->currentText(), QStringLiteral("初一2班.yaml"));
    d->schoolTimetableButton->click();
    QCOMPARE(d->pages->currentIndex(), 1);
    d->importClassEdit->setText(QStringLiteral("初一2班"));
    for (int i = 0; i < d->importSubjects->count(); ++i) {
        QListWidgetItem* item = d->importSubjects->item(i);
        item->setCheckState(item->data(Qt::UserRole).toString() == QStringLiteral("语文") ? Qt::Checked
                                                                                          : Qt::Unchecked);
    }
    d->importOkButton->click();
    QCOMPARE(weekOf(app), (QStringList{"1 10:00 初一2班", "1 14:00 自习", "1 8:00 初一2班"}));

    // The school moves one lesson and adds one: offered, applied on "是", the hand-entered class untouched.
    school.office.put("timetables/初一2班.yaml", timetable({{1, "08:00"}, {1, "10:50"}, {3, "09:00"}}));
    school.office.publish("2026-12-14T08:00:00+08:00", {"days.json", "bell.json", "timetables/初一2班.yaml"});
    const qsizetype askedBefore = host.dialogs.asked().size();
    host.dialogs.answerNext(Dialogs::Answer::Yes);
    QSignalSpy finished(app.schoolFeed(), &SchoolFeedPoller::checkFinished);
    app.schoolFeed()->checkNow();
    QVERIFY(finished.wait(kLookTimeoutMs));
    QCOMPARE(host.dialogs.asked().size(), askedBefore + 1);
    QVERIFY(host.dialogs.asked().last().text.startsWith(QStringLiteral("学校课表有更新：新增2节，取消1节")));
    QCOMPARE(weekOf(app), (QStringList{"1 10:50 初一2班", "1 14:00 自习", "1 8:00 初一2班", "3 9:00 初一2班"}));
    QCOMPARE(app.scheduleList().rowCount(), 4);

    // Turned down, a version is not offered again; the week stays as it was.
    school.office.put("timetables/初一2班.yaml", timetable({{1, "08:00"}}));
    school.office.publish("2026-12-14T09:00:00+08:00", {"days.json", "bell.json", "timetables/初一2班.yaml"});
    host.dialogs.answerNext(Dialogs::Answer::No);
    app.schoolFeed()->checkNow();
    QVERIFY(finished.wait(kLookTimeoutMs));
    QVERIFY(host.dialogs.asked().last().text.startsWith(QStringLiteral("学校课表有更新：取消2节")));
    QCOMPARE(weekOf(app).size(), 4);
    const qsizetype askedAfterNo = host.dialogs.asked().size();
    host.app.reset();
    Application& again = host.start(7, 0);
    waitForFirstLook(again);
    QCOMPARE(host.dialogs.asked().size(), askedAfterNo);
    QCOMPARE(weekOf(again).size(), 4);
}

void SchoolFeedTest::nothingRunsWithoutTheConfiguration() {
    AppHost host;
    Application& app = host.start(9, 30);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    QVERIFY(app.schoolFeed() == nullptr);
    QVERIFY(!std::filesystem::exists(host.dir / "school-feed.json"));
    SpecialDaysDialog* d = openDialog(app);
    QVERIFY(!d->schoolFeedLabel->isVisible());
    QCOMPARE(d->height(), SpecialDaysDialog::kHeight);
}

} // namespace tidelark

QTEST_MAIN(tidelark::SchoolFeedTest)
#include "schoolfeed_test.moc"
