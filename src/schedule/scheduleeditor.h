#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

namespace tidelark {

class Clock;
class Dialogs;
class ScheduleDatabase;
class ScheduleList;

// The window in which the teacher enters the weekly schedule. Its list shows
// the program's working copy of the schedule (ScheduleList), which the
// reminders read for the whole run; what the teacher adds, deletes or clears
// goes into the table and that list. Most runs never show it: it is built the
// first time the teacher opens it, and only hidden and shown afterwards.
// What the editor asks of the reminders and tells them.
struct EditorHooks {
    std::function<int()> todayWeekday; // whose classes run today, 1 = Monday ... 7 = Sunday
    std::function<void()> classAdded;  // the next scan counts the classes already past afresh
};

class ScheduleEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 500;
    static constexpr int kHeight = 444;

    // Shows `rows` as they are, with their current row. Both `rows` and `table` must outlive the window.
    ScheduleEditor(ScheduleList& rows, ScheduleDatabase& table, EditorHooks hooks, const Clock& clock, Dialogs& dialogs,
                   QWidget* parent = nullptr);

    // Reloads the list, sets the time pickers to now and shows the editor.
    // (The caller hides the main panel first.)
    void openScheduleEditor();

    // The skin name that clear-all keeps in the table (GBK); set by the main panel's owner.
    void setSkinNameSource(std::function<std::string()> source) { skinName_ = std::move(source); }

    // The editor stays above other windows, except while it asks the teacher something.
    bool isOnTop() const;

    QLabel* frame1;                // 标签1
    QLabel* weekdayCaption;        // 标签4
    QComboBox* weekdayBox;         // 组合框星期
    QComboBox* partOfDayBox;       // 组合框时间
    QComboBox* lessonBox;          // 组合框节
    QComboBox* hourBox;            // 组合框时
    QLabel* hourCaption;           // 标签时
    QComboBox* minuteBox;          // 组合框分
    QLabel* minuteCaption;         // 标签分
    QLabel* frame2;                // 标签2
    QLabel* classCaption;          // 标签3
    QComboBox* classBox;           // 组合框班级
    QLabel* weeksCaption;          // 标签上课周
    QComboBox* weeksBox;           // 组合框单双周: 每周, 单周, 双周 for the class being added
    QPushButton* addButton;        // 按钮添加
    QPushButton* closeButton;      // 按钮退出
    QPushButton* deleteButton;     // 按钮删除选中
    QPushButton* clearAllButton;   // 按钮1
    QCheckBox* autoAdvanceBox;     // 选择框1
    QLineEdit* advanceMinutesEdit; // 编辑框1
    QLabel* advanceUnitCaption;    // 标签5
    QLabel* rowCountLabel;         // 透明标签任务数量
    QTreeView* list;               // 列表框1, showing the ScheduleList

signals:
    // The teacher closed the editor (button or close box); it is hidden already.
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;
    // Enter adds the class; Esc closes the editor, as its button does.
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void addEntry();            // 按钮添加
    void deleteSelected();      // 按钮删除选中
    void clearAll();            // 按钮1
    void closeEditor();         // 按钮退出
    void hourPicked(int index); // an hour chosen from the drop-down of 组合框时
    void updateDeleteButton();  // the list's selection changed

private:
    int selectedRow() const; // -1: none
    void showCurrentRow(int row);
    int freeSlot(int weekday); // first record whose field for the weekday is empty; 0 when all 15 are taken
    void advanceStartTime(int hour, int minute);
    void showCurrentTime();
    void showPartOfDay(int index);
    void refreshRowCount();
    void setOnTop(bool on);
    void tell(const QString& text); // a notice titled "提示"

    ScheduleList& rows_;
    ScheduleDatabase& table_;
    EditorHooks hooks_;
    const Clock& clock_;
    Dialogs& dialogs_;
    std::function<std::string()> skinName_;
    bool hourTyped_ = false; // the hour box is finishing an edit, not reporting a pick
};

} // namespace tidelark
