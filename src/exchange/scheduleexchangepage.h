#pragma once

#include "exchange/cses.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tidelark {

class Dialogs;
class ScheduleDatabase;

// Notes which classes (GBK lines, as stored) the teacher took from an offered timetable
// with which answers, so that a later version of it can be offered; false when that
// could not be stored.
using RememberOffered = std::function<bool(const OfferedTimetable& taken, const CsesImportChoice& choice,
                                           const std::vector<std::string>& lines)>;

// What the exchange works on. The table and the dialogs must outlive the page.
struct ScheduleExchangeInputs {
    ScheduleDatabase& table;
    Dialogs& dialogs;
    // The school's lesson length in minutes, for the classes' ends in an export; empty: 40.
    std::function<int()> lessonLength;
    // The imported lines, stored already, join the working list of classes.
    std::function<void(const std::vector<std::string>& lines)> classesAdded;
    // Empty where nothing is offered.
    RememberOffered rememberOffered = {};
};

// The week exchanged with other class-schedule programs as CSES: written to a file,
// or read from a file or an offered timetable. This page asks what to take of a
// timetable (which subjects, under which class name); nothing is stored before the
// teacher confirms. The window it sits in shows it while the questions are open.
class ScheduleExchangePage : public QWidget {
    Q_OBJECT
public:
    explicit ScheduleExchangePage(ScheduleExchangeInputs inputs, QWidget* parent = nullptr);

    QLabel* importFileLabel;         // 标签导入文件
    QLineEdit* importClassEdit;      // 编辑框导入班级
    QListWidget* importSubjects;     // 列表框导入科目
    QLabel* importWeeksCaption;      // 标签单双周
    QRadioButton* oddWeeksButton;    // 单选框单周
    QRadioButton* evenWeeksButton;   // 单选框双周
    QPushButton* importOkButton;     // 按钮确定导入
    QPushButton* importCancelButton; // 按钮取消导入

public slots:
    void exportWeek(); // asks where, writes the week
    void importFile(); // asks for a file, reads it and asks what to take
    // The same questions for an offered timetable; what is taken is remembered, so a
    // later version of it can be offered.
    void importOffered(const OfferedTimetable& offered);
    void confirmImport(); // stores what the teacher chose
    void cancelImport();

signals:
    void questionsAsked();  // a timetable was read: the page is to be shown
    void questionsClosed(); // confirmed or cancelled

private:
    void readImportFile();
    void askAboutPending(const QString& fileName);
    void storeChosenClasses();
    void tell(const QString& text, bool failed);

    ScheduleExchangeInputs in_;
    std::optional<CsesTimetable> pending_;           // the timetable read, while the questions are open
    bool pendingWasGbk_ = false;                     // that file was read as GBK
    std::optional<OfferedTimetable> pendingOffered_; // it is an offered one
};

} // namespace tidelark
