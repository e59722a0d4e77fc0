#include "lesson/lessoncontroller.h"

#include "lesson/lessonrules.h"
#include "lesson/startclassdialog.h"
#include "panel/mainpanel.h"
#include "panel/panelcommands.h"
#include "platform/bellclock.h"
#include "platform/ringplayer.h"
#include "program/programstate.h"
#include "reminder/floatingstatuswindow.h"
#include "reminder/notificationtoast.h"
#include "reminder/schedulescan.h"
#include "schedule/schedulelist.h"
#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "store/settingsstore.h"
#include "text/gbk.h"
#include "text/textops.h"
#include "ui/dialogs.h"
#include "ui/qtext.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include <vector>

namespace tidelark {

namespace {

const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);

const QString kShowItem = QStringLiteral("显示窗口");
const QString kHideItem = QStringLiteral("隐藏窗口");

QString startCaption() {
    return QStringLiteral("开始上课");
}

QString endCaption() {
    return QStringLiteral("下课");
}

// A box's text as the core's GBK bytes; text GBK cannot hold reads as empty.
std::string boxText(const QLineEdit* box) {
    return toGbk(box->text()).value_or(std::string());
}

} // namespace

LessonController::LessonController(const ProgramParts& parts, ScheduleScan& scan, QObject* parent)
    : QObject(parent), parts_(parts), scan_(scan) {
    connect(parts_.panel.startLessonButton, &QAbstractButton::clicked, this, &LessonController::startFromPanel);
    FloatingStatusWindow& f = parts_.floating;
    connect(f.startLessonAction, &QAction::triggered, this, &LessonController::startFromFloating);
    connect(f.dialogAction, &QAction::triggered, this, &LessonController::toggleDialogFromFloating);
    connect(f.endLessonAction, &QAction::triggered, this, &LessonController::endLesson);
}

LessonController::~LessonController() {
    delete dialog_.data();
    for (const auto& closed : closing_) {
        delete closed.data();
    }
}

PanelCaptionUpdate LessonController::panelCaptions() {
    return [this](bool panelShown) {
        parts_.panelCommands.setCaptions(panelShown);
    };
}

StartClassDialog* LessonController::dialog() const {
    return dialog_;
}

bool LessonController::isLessonRunning() const {
    return parts_.floating.isLessonRunning();
}

void LessonController::pauseReminders() {
    // The countdown owns the floating window and the teacher's attention until the lesson ends.
    parts_.panel.healthTimer->stop();
    parts_.panel.scanTimer->stop();
    parts_.panel.newsTimer->stop();
}

void LessonController::resumeReminders() {
    // After any lesson the next class must still be announced and the news kept fresh.
    parts_.panel.scanTimer->start(kScanPeriodMs);
    parts_.panel.newsTimer->start(kNewsPeriodMs);
    const int healthMs = parts_.settings.healthPeriodFromStore();
    if (healthMs > 0) {
        parts_.panel.healthTimer->start(healthMs);
    } else {
        parts_.panel.healthTimer->stop();
    }
}

void LessonController::startFromPanel() {
    pauseReminders();
    hideMainPanelAnimated(&parts_.panel, parts_.settings, parts_.bell, panelCaptions());
    openDialog();
}

void LessonController::startFromFloating() {
    parts_.panel.hide();
    parts_.panelCommands.setCaptions(false);
    parts_.floating.setPagePeriod(0);
    pauseReminders();
    openDialog();
}

void LessonController::openDialog() {
    if (dialog_ != nullptr && isLessonRunning()) {
        // One lesson at a time: a second "开始上课" brings the running lesson forward.
        showDialog();
        return;
    }
    if (dialog_ == nullptr) {
        dialog_ = new StartClassDialog;
        connect(dialog_->startButton, &QPushButton::clicked, this, &LessonController::startOrEndLesson);
        connect(dialog_->saveButton, &QPushButton::clicked, this, &LessonController::savePageCount);
        connect(dialog_->lessonTimer, &QTimer::timeout, this, &LessonController::lessonTick);
        connect(dialog_, &StartClassDialog::closeRequested, this, &LessonController::closeRequested);
    }
    // An idle dialog opened again proposes afresh, from the clock and the class as they are now.
    StartClassDialog* d = dialog_;

    // The class begun, or else the next one. Its name is kept for the page count:
    // the list may be reordered and the next class may move on while the dialog is open.
    const int row = lessonRowIndex(parts_.state.inClassRow, parts_.state.nextTaskRow);
    const std::string line = row >= 0 ? parts_.scheduleList.rowText(row) : std::string();
    lessonClass_ = ScheduleEntryLine::className(line);

    const LocalDateTime now = parts_.bell.now();
    const int minutesLeft = proposedLessonMinutes(line, now.hour, now.minute, parts_.settings.lessonLengthFromStore());
    const std::string pages = ScheduleEntryLine::pageCount(line);
    d->pageEdit->setText(pages.empty() ? StartClassDialog::noRecordText() : fromGbk(pages));
    d->lessonTimeEdit->setText(QString::number(minutesLeft));
    parts_.floating.show();

    showDialog();
    d->lessonTimeEdit->setFocus();
    d->lessonTimeEdit->selectAll();
}

void LessonController::startOrEndLesson() {
    if (dialog_ == nullptr) {
        return;
    }
    if (dialog_->startButton->text() == startCaption()) {
        startLesson();
    } else {
        // "下课": the lesson ends, the dialog stays open and idle.
        finishLesson(kOpacityAfterLesson);
    }
}

void LessonController::startLesson() {
    StartClassDialog* d = dialog_;
    // A second lesson from the same dialog rests the reminders just as the first did.
    pauseReminders();
    // The teacher is in class: the toast that called them there does not come back.
    parts_.state.toastRepeatPending = false;
    d->lessonTimer->start(kLessonTickMs);
    FloatingStatusWindow& f = parts_.floating;
    if (!f.isVisible()) {
        f.show();
    }
    f.upperLabel->clear();
    FloatingStatusWindow::setTextColour(f.upperLabel, kBlack);
    f.lowerLabel->setText(d->lessonTimeEdit->text());
    FloatingStatusWindow::setTextColour(f.lowerLabel, kBlack);
    f.setPagePeriod(0);
    applyColourRule();
    hideDialog();
    f.setLessonLook(true);
    d->startButton->setText(endCaption());
}

void LessonController::finishLesson(int opacity) {
    if (dialog_ != nullptr) {
        dialog_->lessonTimer->stop();
        dialog_->startButton->setText(startCaption());
    }
    parts_.floating.setPagePeriod(kPagePeriodAfterLessonMs);
    parts_.floating.setLessonLook(false);
    resumeReminders();
    setWindowOpacity(&parts_.floating, opacity);
}

void LessonController::endLesson() {
    endLessonAndMaybeShow(true);
}

void LessonController::endLessonAndMaybeShow(bool bringDialogBack) {
    if (dialog_ == nullptr && !isLessonRunning()) {
        return; // no lesson and no dialog: nothing to end
    }
    finishLesson(kOpacityAfterLesson);
    if (bringDialogBack && dialog_ != nullptr) {
        showDialog();
    }
}

void LessonController::lessonTick() {
    if (dialog_ == nullptr) {
        return;
    }
    StartClassDialog* d = dialog_;
    const std::string minutesBefore = boxText(d->lessonTimeEdit);
    const std::string minutesLeft = lessonTimeAfterTick(minutesBefore);
    d->lessonTimeEdit->setText(fromGbk(minutesLeft));

    FloatingStatusWindow& f = parts_.floating;
    f.upperLabel->clear();
    f.lowerLabel->setText(d->lessonTimeEdit->text());
    applyColourRule();

    const std::string warning = boxText(d->warningEdit);
    if (lessonWarningDue(warning, minutesLeft)) {
        showWarning(fromGbk(lessonWarningText(warning)));
    }
    if (lessonTimeIsUp(minutesBefore, minutesLeft) && parts_.settings.endOfLessonRingFromStore()) {
        announceLessonOver();
    }
}

void LessonController::announceLessonOver() {
    // A balloon in a corner is easily missed in front of a class: the ring and the
    // toast say the lesson is over, once; the toast does not come back.
    const QString ringPath = parts_.panel.ringPathEdit->text();
    if (!ringPath.isEmpty()) {
        parts_.ring.play(ringPath);
    }
    emit lessonOverAnnounced();
    ToastOptions options = parts_.toast;
    options.message = fromGbk(lessonOverText());
    options.newsMode = false;
    options.ring = &parts_.ring;
    options.repeatPending = nullptr; // a class toast still owed keeps its repeat
    NotificationToast::open(std::move(options));
}

void LessonController::applyColourRule() {
    FloatingStatusWindow& f = parts_.floating;
    switch (lessonColour(textToNumber(boxText(dialog_->lessonTimeEdit)))) {
    case LessonColour::Red:
        FloatingStatusWindow::setTextColour(f.lowerLabel, kRed);
        break;
    case LessonColour::Overtime:
        FloatingStatusWindow::setTextColour(f.lowerLabel, kBlack);
        f.upperLabel->setText(fromGbk(overtimeCaption()));
        break;
    case LessonColour::Unchanged:
        break;
    }
}

void LessonController::showWarning(const QString& text) {
    const QPoint at(parts_.floating.x(), parts_.floating.y() + kWarningBelowTop);
    QToolTip::showText(at, text, nullptr, QRect(), 10000);
    lastWarning_ = text;
    ++warningsShown_;
    emit warningShown(text);
}

void LessonController::toggleDialogFromFloating() {
    if (dialog_ == nullptr) {
        return;
    }
    if (parts_.floating.dialogAction->text() == kShowItem) {
        showDialog();
    } else {
        hideDialog();
    }
}

void LessonController::showDialog() {
    showInFront(dialog_);
    // The floating window's item always offers what can be done next, however the dialog came up.
    parts_.floating.dialogAction->setText(kHideItem);
}

void LessonController::hideDialog() {
    dialog_->hide();
    parts_.floating.dialogAction->setText(kShowItem);
}

void LessonController::tell(const QString& text, bool failed) {
    parts_.dialogs.message(dialog_, QStringLiteral("提示"), text, Dialogs::Buttons::Ok,
                           failed ? Dialogs::Icon::Critical : Dialogs::Icon::Information);
}

void LessonController::savePageCount() {
    if (dialog_ == nullptr) {
        return;
    }
    const QString typed = dialog_->pageEdit->text();
    if (typed.isEmpty() || typed == StartClassDialog::noRecordText()) {
        tell(QStringLiteral("保存失败，请输入页数！"), true);
        return;
    }
    const auto pages = toGbk(typed);
    if (!pages) {
        // The schedule keeps GBK text only; a character it cannot hold would be lost.
        tell(QStringLiteral("保存失败，页数中有无法保存的字符，请输入数字！"), true);
        return;
    }
    if (lessonClass_.empty()) {
        tell(QStringLiteral("保存失败，现在没有正在上或即将上的课，页数无处记录！"), true);
        return;
    }

    std::vector<std::string> rows;
    const int rowCount = parts_.scheduleList.rowCount();
    rows.reserve(static_cast<std::size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        rows.push_back(parts_.scheduleList.rowText(r));
    }
    const auto writes = pageCountWrites(rows, lessonClass_, *pages);
    if (writes.empty()) {
        tell(QStringLiteral("保存失败，课程表中已没有【") + fromGbk(lessonClass_) + QStringLiteral("】这个班级！"),
             true);
        return;
    }
    bool stored = true;
    for (const PageCountWrite& w : writes) {
        // The working list follows the table: a row takes the count only once it is stored.
        parts_.table.goToRecord(w.slot);
        if (parts_.table.writeText(w.weekday, w.storedText)) {
            parts_.scheduleList.setRowText(w.row, w.rowText);
        } else {
            stored = false;
        }
    }
    if (!stored) {
        tell(QStringLiteral("保存失败，课程表文件无法写入！"), true);
        return;
    }
    tell(QStringLiteral("保存成功！"), false);
}

void LessonController::closeRequested() {
    if (dialog_ == nullptr || handlingClose_) {
        return;
    }
    handlingClose_ = true;
    if (!isLessonRunning()) {
        parts_.panel.show();
        dialog_->lessonTimer->stop();
        parts_.state.inClassRow = -2;
        scan_.run();
        showMainPanelAnimated(&parts_.panel, parts_.settings, parts_.bell, panelCaptions());
        finishLesson(kOpacityAfterIdleClose);
        closeDialog();
    } else {
        const auto answer = parts_.dialogs.message(dialog_, QStringLiteral("询问"),
                                                   uiText(gbk("你确定要下课吗？\r\n按确定下课，按取消继续上课！")),
                                                   Dialogs::Buttons::OkCancel, Dialogs::Icon::None);
        if (answer == Dialogs::Answer::Ok) {
            endLessonAndMaybeShow(false);
            parts_.state.inClassRow = -2;
            scan_.run();
            closeDialog();
        } else if (dialog_ != nullptr) {
            // The lesson goes on; the dialog steps aside.
            hideDialog();
        }
    }
    handlingClose_ = false;
}

void LessonController::closeDialog() {
    if (dialog_ == nullptr) {
        return;
    }
    StartClassDialog* d = dialog_;
    dialog_ = nullptr;
    lessonClass_.clear();
    d->lessonTimer->stop();
    d->hide();
    parts_.floating.dialogAction->setText(kShowItem);
    // The close event that asked for this is still on the stack: delete later.
    closing_.removeAll(nullptr);
    closing_.append(d);
    d->deleteLater();
}

} // namespace tidelark
