#pragma once

#include "calendar/specialdays.h"
#include "exchange/scheduleexchangepage.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCalendarWidget;
class QCheckBox;
class QDateEdit;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

namespace tidelark {

class BellClock;
class Dialogs;
class ScheduleDatabase;
class ScheduleList;

// What the window works on. Everything must outlive it.
struct SpecialDaysInputs {
    ScheduleDatabase& table;
    ScheduleList& scheduleList;
    BellClock& bell;
    Dialogs& dialogs;
    // The reminders take in a change at once: the bell moved; the week's classes changed (the
    // classes already past are counted afresh); today's classes changed (the day is set up
    // afresh, as at midnight).
    std::function<void()> runScan;
    std::function<void()> recountClasses;
    std::function<void()> startDayAfresh;
    // The school's special days and bell offset, as its feed gives them; none without a feed.
    std::function<SpecialDays()> schoolDays;
    std::function<std::optional<int>()> schoolBellOffset;
    // The school's lesson length in minutes, for the classes' ends in an export; empty: 40.
    std::function<int()> lessonLength = {};
    // On a computer that follows the school's feed, the strip that shows the feed's state: the
    // window takes it over and places it at its foot. Null without a feed.
    QLabel* schoolFeedStrip = nullptr;
    // The timetables the feed offers for import, and where what is taken from one of them is remembered.
    std::function<std::vector<OfferedTimetable>()> offeredTimetables = {};
    RememberOffered rememberOffered = {};
};

// "调休与放假": the teacher marks dates that follow another weekday's classes
// (make-up working days) or have none (holidays, exam days), sets how far the
// school's bell is off the computer's clock and from which week classes alternate,
// and exchanges the week with other class-schedule programs as CSES. Every change
// is stored in the schedule's file at once; a change for today or an import
// reaches the reminders at once.
class SpecialDaysDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 600;
    static constexpr int kHeight = 420;
    // The strip that shows the school's feed, below the rest, only on a computer that follows one;
    // at least this tall, taller when its text needs it.
    static constexpr int kSchoolFeedHeight = 64;

    explicit SpecialDaysDialog(SpecialDaysInputs inputs, QWidget* parent = nullptr);

    void showAndRaise();

    // The rule of the chosen date as the teacher picks it: 0 照常上课, 1-7 按星期N上课, 8 放假.
    void chooseRuleForSelectedDate(int index);

    // Main page.
    QStackedWidget* pages;
    QCalendarWidget* calendar;          // 日历
    QComboBox* ruleBox;                 // 组合框安排
    QListWidget* comingList;            // 列表框特殊日
    QPushButton* removeButton;          // 按钮删除特殊日
    QSpinBox* offsetBox;                // 编辑框铃声偏差
    QCheckBox* termStartCheck;          // 选择框单双周: the school alternates some classes by week
    QDateEdit* termStartEdit;           // 编辑框学期第一周: a day of the term's first week
    QLabel* termWeekLabel;              // 标签本周: which week this is
    QPushButton* importButton;          // 按钮导入课表
    QPushButton* exportButton;          // 按钮导出课表
    QPushButton* closeButton;           // 按钮关闭
    QLabel* schoolFeedLabel;            // 标签学校数据: the school feed's strip, hidden without a feed
    QComboBox* schoolTimetableBox;      // 组合框学校课表: the school's timetables
    QPushButton* schoolTimetableButton; // 按钮从学校课表导入
    // Import page (the exchange's): the questions about the chosen file.
    QLabel* importFileLabel;         // 标签导入文件
    QLineEdit* importClassEdit;      // 编辑框导入班级
    QListWidget* importSubjects;     // 列表框导入科目
    QLabel* importWeeksCaption;      // 标签单双周
    QRadioButton* oddWeeksButton;    // 单选框单周
    QRadioButton* evenWeeksButton;   // 单选框双周
    QPushButton* importOkButton;     // 按钮确定导入
    QPushButton* importCancelButton; // 按钮取消导入

public slots:
    // The school's feed was looked at: the window makes room for its strip and shows the
    // timetables it offers and the days in force with it.
    void showSchoolFeed();
    void removeSelectedDay();

private:
    void buildMainPage(QWidget* page);
    void buildExchangePage();
    std::vector<OfferedTimetable> offeredTimetables() const;
    void importSchoolTimetable();
    void showRules();
    void showRuleOfSelectedDate();
    void changeRule(const QDate& date, std::optional<int> classesOf);
    void changeOffset(int seconds);
    void changeTermStart();
    void showTermStart();
    void showTermWeek();
    void tell(const QString& text, bool failed);
    QDate today() const;

    SpecialDaysInputs c_;
    ScheduleExchangePage* exchange_;
};

} // namespace tidelark
