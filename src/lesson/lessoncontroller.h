#pragma once

#include "panel/windoweffects.h"
#include "program/programparts.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <string>

namespace tidelark {

class Clock;
class Dialogs;
class FloatingStatusWindow;
class MainPanel;
class RingPlayer;
class ScheduleDatabase;
class ScheduleList;
class ScheduleScan;
class SettingsStore;
class StartClassDialog;
struct ProgramState;

// Times one lesson at a time: opens the start-class dialog (a new one on each
// opening, gone when it closes), turns the floating window into the countdown
// and back, counts the minutes, warns before the end, records the page count
// in the schedule, and puts the reminders back to work when the lesson is over.
//
// While the dialog is open for a lesson the scan, news and health timers of the
// main panel rest, so that nothing writes over the countdown; every way out of
// a lesson sets them going again.
class LessonController : public QObject {
    Q_OBJECT
public:
    static constexpr int kLessonTickMs = 60000;
    static constexpr int kScanPeriodMs = 1000;
    static constexpr int kNewsPeriodMs = 300000;
    static constexpr int kPagePeriodAfterLessonMs = 5000;
    static constexpr int kOpacityAfterLesson = 200;
    static constexpr int kOpacityAfterIdleClose = 225;
    static constexpr int kWarningBelowTop = 35; // the balloon's place below the floating window's top

    LessonController(const ProgramParts& parts, ScheduleScan& scan, QObject* parent = nullptr);
    ~LessonController() override;

    // The main panel's "开始上课" button.
    void startFromPanel();
    // The floating window's "开始上课" item.
    void startFromFloating();
    // The floating window's "显示窗口" / "隐藏窗口" item.
    void toggleDialogFromFloating();
    // The floating window's "结束上课" item: the lesson ends and the dialog comes back, idle.
    void endLesson();

    // The dialog's own events (connected to its controls; public for tests).
    void startOrEndLesson(); // 按钮开始上课
    void lessonTick();       // 时钟1, once a minute while a lesson runs
    void savePageCount();    // 按钮保存
    void closeRequested();   // the dialog's close box

    // The open dialog; null when none is open.
    StartClassDialog* dialog() const;
    // A lesson runs exactly while the floating window shows the countdown.
    bool isLessonRunning() const;
    // The class (GBK) the open dialog records pages for; empty when there is none.
    const std::string& lessonClass() const { return lessonClass_; }
    // The last warning balloon shown, and how many have been shown.
    const QString& lastWarning() const { return lastWarning_; }
    int warningsShown() const { return warningsShown_; }

signals:
    void warningShown(const QString& text);
    // The lesson's time ran out and the teacher asked to be told: the ring and the toast came.
    void lessonOverAnnounced();

private:
    // The panel animations keep both caption items true to the panel.
    PanelCaptionUpdate panelCaptions();
    void openDialog();
    void startLesson();
    void finishLesson(int opacity);
    void endLessonAndMaybeShow(bool bringDialogBack);
    void pauseReminders();
    void resumeReminders();
    void applyColourRule();
    void showWarning(const QString& text);
    void announceLessonOver();
    void closeDialog();
    void showDialog();
    void hideDialog();
    void tell(const QString& text, bool failed);

    ProgramParts parts_;
    ScheduleScan& scan_;
    QPointer<StartClassDialog> dialog_;
    QList<QPointer<StartClassDialog>> closing_; // closed, waiting to be deleted
    std::string lessonClass_;
    bool handlingClose_ = false;
    QString lastWarning_;
    int warningsShown_ = 0;
};

} // namespace tidelark
