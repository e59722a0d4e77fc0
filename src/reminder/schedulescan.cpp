#include "reminder/schedulescan.h"

#include "calendar/specialdays.h"
#include "calendar/weekrules.h"
#include "panel/mainpanel.h"
#include "panel/trayicon.h"
#include "platform/bellclock.h"
#include "platform/ringplayer.h"
#include "program/programstate.h"
#include "reminder/floatingstatuswindow.h"
#include "reminder/notificationtoast.h"
#include "reminder/scanrules.h"
#include "reminder/statustexts.h"
#include "schedule/schedulelist.h"
#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "store/settingsstore.h"
#include "text/gbk.h"
#include "ui/qtext.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace tidelark {

namespace {

void setLabelColour(QLabel* label, HeadlineColour colour) {
    QColor c;
    switch (colour) {
    case HeadlineColour::Unchanged:
        return;
    case HeadlineColour::White:
        c = QColor(255, 255, 255);
        break;
    case HeadlineColour::Black:
        c = QColor(0, 0, 0);
        break;
    case HeadlineColour::Orange:
        c = QColor(255, 128, 0);
        break;
    case HeadlineColour::Green:
        c = QColor(0, 255, 0);
        break;
    }
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, c);
    label->setPalette(pal);
}

} // namespace

ScheduleScan::ScheduleScan(const ProgramParts& parts, std::function<void()> startNewsFetch, QObject* parent)
    : QObject(parent), parts_(parts), startNewsFetch_(std::move(startNewsFetch)) {
    // Each tick's scan runs from the event queue, not inside the timer's own handler: Qt
    // holds back a timer whose handler is still running, and a scan waiting on a toast
    // must not keep the next minute's scan from running.
    connect(parts_.panel.scanTimer, &QTimer::timeout, this, [this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                onTimerTick();
                emit ticked();
            },
            Qt::QueuedConnection);
    });
}

std::string ScheduleScan::row(int index) const {
    return parts_.scheduleList.rowText(index);
}

void ScheduleScan::onTimerTick() {
    LocalDateTime now = parts_.bell.now();
    const std::string minute = clockMinuteText(now.hour, now.minute);
    if (minute != parts_.state.lastScanMinuteText) {
        // Noted before the scan, so the ticks that come while a toast is up start a
        // scan only when the minute changes again.
        parts_.state.lastScanMinuteText = minute;
        run();
    }
    // Read the clock again: a toast may have kept the scan for a while.
    now = parts_.bell.now();
    parts_.state.lastScanMinuteText = clockMinuteText(now.hour, now.minute);
}

void ScheduleScan::startNewDayIfDateChanged() {
    const LocalDateTime now = parts_.bell.now();
    ProgramState& s = parts_.state;
    if (now.year == s.dayYear && now.month == s.dayMonth && now.day == s.dayOfMonth) {
        return;
    }
    // A classroom computer left on overnight: today is a new weekday with its own
    // classes, yesterday's skips are dropped and the taught classes counted afresh.
    s.dayYear = now.year;
    s.dayMonth = now.month;
    s.dayOfMonth = now.day;
    s.todayWeekday = classesWeekdayFor(now, specialDaysInForce(parts_.table, s.schoolDays));
    s.firstScanPending = true;
    if (!parts_.floating.isLessonRunning()) {
        s.inClassRow = -2;
    }
    // The ring-once guard names a minute and a row, which come round again next week;
    // yesterday's unclicked toast is not today's.
    s.announcedStart.clear();
    s.toastRepeatPending = false;
    parts_.scheduleList.loadScheduleList();
    parts_.panel.restoreLabel->hide();
}

void ScheduleScan::run() {
    startNewDayIfDateChanged();
    ProgramState& s = parts_.state;
    const LocalDateTime now = parts_.bell.now();

    // 1-3: walk the list for the next class of today.
    const bool recounting = s.firstScanPending;
    if (s.firstScanPending) {
        s.tasksPassedToday = 0;
    }
    // A class held only in the other kind of week is not walked at all: it is
    // neither next nor counted as past.
    const WeekOfDay thisWeek = weekOfDay(parts_.table, {s.dayYear, s.dayMonth, s.dayOfMonth});
    std::vector<std::string> rows;
    const int rowCount = parts_.scheduleList.rowCount();
    rows.reserve(static_cast<std::size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        std::string text = row(r);
        if (!thisWeek.runs(text)) {
            text.clear();
        }
        rows.push_back(std::move(text));
    }
    const ScheduleWalk walk = walkSchedule(rows, s.todayWeekday, now.hour, now.minute, s.firstScanPending);
    s.tasksPassedToday += walk.classesPast;
    s.nextTaskRow = walk.nextTaskRow;
    parts_.scheduleList.setCurrentRow(walk.selectedRow);
    s.firstScanPending = false;

    // 4: countdown.
    if (s.nextTaskRow != -1) {
        const Countdown left = countdownTo(row(s.nextTaskRow), now.hour, now.minute);
        s.hoursToNextClass = left.hours;
        s.minutesToNextClass = left.minutes;
        parts_.panel.countdownLabel->setText(uiText(countdownText(left)));
        parts_.panel.countdownLabel->setVisible(parts_.panel.headlineLabel->text() != uiText(idleHeadline()));
    }

    // 5-6. Without "xfc.dll" step 11 hides the floating window again, so it is
    // not shown here at all unless a toast comes up in between: the teacher sees
    // the same windows, and the desktop is not asked to map and unmap the window
    // once a minute.
    FloatingHold hold;
    hold.gateOpen = floatingGateOpen();
    showDisplayState(hold);
    testReminders(walk.selectedRow, recounting, hold);

    // 7: the news line is refilled when it is empty.
    if (parts_.panel.newsLabel->text().isEmpty() && startNewsFetch_) {
        startNewsFetch_();
    }

    // 8-12
    writeGreeting();
    const bool dayOver = parts_.panel.headlineLabel->text() == uiText(idleHeadline());
    parts_.panel.promptLabel->setVisible(!dayOver);
    parts_.panel.countdownLabel->setVisible(!dayOver);
    const std::string nextRow = row(s.nextTaskRow);
    if (const auto pages = pageCountLabel(nextRow)) {
        parts_.panel.pageCountLabel->setText(uiText(*pages));
        parts_.panel.pageCountLabel->show();
    } else {
        parts_.panel.pageCountLabel->hide();
    }
    // The floating window stays only when the teacher asked for it, or while it shows a lesson.
    if (!floatingGateOpen()) {
        parts_.floating.hide();
        parts_.floating.setPagePeriod(0);
    } else if (hold.held) {
        showFloating();
    }
    parts_.panel.skipLabel->setToolTip(uiText(skipTooltip(row(s.nextTaskRow + 1))));

    // 13-15
    s.lastAnnouncedClass = ScheduleEntryLine::className(nextRow);
    writeCounters(thisWeek);
    if (s.toastRepeatPending) {
        repeatClassToast();
    }
}

bool ScheduleScan::floatingGateOpen() const {
    return !parts_.settings.readSettingText(SettingsStore::kFloatingWindowFile).empty() ||
           parts_.floating.isLessonRunning();
}

void ScheduleScan::showFloating() {
    parts_.floating.show();
    if (!parts_.floating.isLessonRunning()) {
        parts_.floating.setPagePeriod(6000);
    }
}

void ScheduleScan::showFloating(FloatingHold& hold) {
    if (hold.gateOpen) {
        showFloating();
    } else {
        hold.held = true;
    }
}

void ScheduleScan::showHeldWindowsBeforeToast(FloatingHold& hold) {
    if (hold.held) {
        showFloating();
        hold.held = false;
    }
    parts_.panel.setAlwaysOnTop(false); // the toast comes up above everything
}

void ScheduleScan::showDisplayState(FloatingHold& hold) {
    ProgramState& s = parts_.state;
    MainPanel& p = parts_.panel;
    const DisplayState state = displayStateFor(s.nextTaskRow, s.inClassRow);

    if (state == DisplayState::NextIsInProgress) {
        // Within the start minute the class just begun is still "next": keep the display.
        showFloating(hold);
        p.countdownLabel->hide();
        return;
    }

    StatusDisplay display;
    std::string balloon;
    if (state == DisplayState::Idle) {
        display = idleDisplay(s.skinTextColour);
    } else if (state == DisplayState::InClass) {
        display = inClassDisplay();
    } else {
        const std::string next = row(s.nextTaskRow);
        const std::string name = ScheduleEntryLine::className(next);
        const std::string time = ScheduleEntryLine::startTimeText(next);
        const Countdown left{s.hoursToNextClass, s.minutesToNextClass};
        display = nextClassDisplay(name, time, left);
        if (name != s.lastAnnouncedClass) {
            balloon = nextClassBalloonText(name, time, left);
        }
        showFloating(hold);
    }

    setLabelColour(p.headlineLabel, display.colour);
    p.headlineLabel->setText(uiText(display.headline));
    p.promptLabel->setText(uiText(display.prompt));
    if (!balloon.empty()) {
        parts_.tray.showBalloon(uiText(balloonTitle()), uiText(balloon), 5000);
    }
    parts_.tray.setToolTip(uiText(trayTipFirstLine()));
    parts_.tray.setToolTip(uiText(trayTipFirstLine() + display.tipTail));

    if (state == DisplayState::Idle && !parts_.floating.isLessonRunning()) {
        hold.held = false;
        parts_.floating.hide();
        parts_.floating.setPagePeriod(0);
        p.trayFloatingAction->setText(QStringLiteral("显示悬浮窗"));
    }
    p.skipLabel->setVisible(state == DisplayState::NextClass);
    if (state == DisplayState::NextClass) {
        p.countdownLabel->show();
    }
}

void ScheduleScan::testReminders(int selectedRow, bool recounting, FloatingHold& hold) {
    ProgramState& s = parts_.state;
    if (!rowIsToday(row(selectedRow), s.todayWeekday)) {
        return;
    }
    // The panel leaves always-on-top only while a toast is up: switched off and on
    // again with nothing in between, the teacher would see no difference.

    LocalDateTime now = parts_.bell.now();
    const int lead = parts_.settings.reminderLeadFromStore();
    if (const std::string next = row(s.nextTaskRow); isFiveMinutesBefore(next, now.hour, now.minute, lead)) {
        showHeldWindowsBeforeToast(hold);
        showClassToast(next, classToastMessage(ScheduleEntryLine::className(next), false, lead));
    }

    now = parts_.bell.now();
    const std::string next = row(s.nextTaskRow);
    if (isStartMinute(next, now.hour, now.minute)) {
        // Any scan in the start minute finds the class here (start-up, the timer, a
        // closed editor): ring and announce it once. A scan that counted the day
        // afresh has not counted the class begun, so it counts it again.
        const std::string start = clockMinuteText(now.hour, now.minute) + "#" + std::to_string(s.nextTaskRow);
        const bool firstTime = start != s.announcedStart;
        s.announcedStart = start;
        const QString ringPath = parts_.panel.ringPathEdit->text();
        if (firstTime && !ringPath.isEmpty()) {
            parts_.ring.play(ringPath);
        }
        s.inClassRow = s.nextTaskRow;
        if (firstTime || recounting) {
            s.tasksPassedToday += 1;
        }
        if (firstTime) {
            showHeldWindowsBeforeToast(hold);
            showClassToast(next, classToastMessage(ScheduleEntryLine::className(next), true));
        }
        parts_.panel.promptLabel->setText(
            uiText(classStartedPrompt(ScheduleEntryLine::className(next), ScheduleEntryLine::startTimeText(next))));
    }
    if (!parts_.panel.isAlwaysOnTop()) {
        parts_.panel.setAlwaysOnTop(true);
    }
}

void ScheduleScan::showClassToast(const std::string& line, const std::string& message) {
    ProgramState& s = parts_.state;
    s.toastRepeatPending = false;
    ToastOptions options = parts_.toast;
    options.message = uiText(message);
    options.newsMode = false;
    options.ring = &parts_.ring;
    // The toast never holds the program: the teacher may start the lesson while it is up.
    if (NotificationToast::open(std::move(options)) == ToastClose::TimedOut && !parts_.floating.isLessonRunning()) {
        // Not acknowledged: it comes back at the end of the following scans until the teacher clicks it.
        s.toastRepeatPending = true;
        s.toastRepeatLine = line;
    }
}

void ScheduleScan::repeatClassToast() {
    ProgramState& s = parts_.state;
    s.toastRepeatPending = false;
    const std::string line = s.toastRepeatLine;
    // The class as the list holds it now: a class skipped, deleted or edited meanwhile is not reminded.
    bool listed = false;
    for (int r = 0; r < parts_.scheduleList.rowCount() && !listed; ++r) {
        listed = row(r) == line;
    }
    const std::string name = ScheduleEntryLine::className(line);
    if (!listed || name.empty() || parts_.floating.isLessonRunning()) {
        return;
    }
    const LocalDateTime now = parts_.bell.now();
    const int start = ScheduleEntryLine::startHour(line) * 60 + ScheduleEntryLine::startMinute(line);
    const ToastRepeat repeat =
        toastRepeatAt(start, now.hour * 60 + now.minute, parts_.settings.lessonLengthFromStore());
    switch (repeat.kind) {
    case ToastRepeat::Kind::None:
        return;
    case ToastRepeat::Kind::Before:
        showClassToast(line, classToastMessage(name, false, repeat.minutesLeft));
        return;
    case ToastRepeat::Kind::Started:
        showClassToast(line, classToastMessage(name, true));
        return;
    }
}

void ScheduleScan::writeGreeting() {
    // The greeting is the computer's day: its date, its weekday and that date's
    // special-day note. Only the reminders follow the bell, so near midnight the
    // two may name different days; the greeting never mixes them.
    const LocalDateTime now = parts_.bell.computerClock().now();
    const ProgramState& s = parts_.state;
    const bool reminderDay = now.year == s.dayYear && now.month == s.dayMonth && now.day == s.dayOfMonth;
    const int classesOf =
        reminderDay ? s.todayWeekday : classesWeekdayFor(now, specialDaysInForce(parts_.table, s.schoolDays));
    const std::string note = specialDayNote(classesOf, now.weekday);
    parts_.panel.greetingLabel->setText(uiText(greetingText(now.hour, now.month, now.day, now.weekday) + note));
}

void ScheduleScan::writeCounters(const WeekOfDay& thisWeek) {
    const ScheduleDatabase::DayFields today = parts_.table.readDay(parts_.state.todayWeekday);
    const auto storedToday = static_cast<int>(
        std::count_if(today.begin(), today.end(), [&](const std::string& line) { return thisWeek.runs(line); }));
    parts_.panel.counterLabel->setText(uiText(classCounterText(parts_.state.tasksPassedToday, storedToday)));
}

} // namespace tidelark
