/*
 * Lists and skip marks for the main panel: the table fills the lists, and the working schedule
 * list holds the skip marks. A click on a list button goes through toggleList, which folds the
 * other list if it was the last one opened, refills the list, then folds or unfolds the backdrop.
 * The slides pump events at each step, so the list buttons stay disabled while the backdrop moves.
 * Skip and restore change the working list only and rerun the scan so that the next class is found
 * again.
 */
#include "reminder/daylists.h"

#include "calendar/weekrules.h"
#include "panel/mainpanel.h"
#include "program/programstate.h"
#include "reminder/schedulescan.h"
#include "schedule/schedulelist.h"
#include "store/scheduledatabase.h"
#include "ui/eventwait.h"
#include "ui/qtext.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <algorithm>

namespace tidelark {

namespace {

// Each step grows the backdrop by 22 and raises its top by 11, half that, so its bottom edge also
// moves down by 11 and it opens around its middle.
constexpr int kHeightStep = 22;
constexpr int kTopStep = 11;

} // namespace

DayLists::DayLists(const ProgramParts& parts, ScheduleScan& scan, QObject* parent)
    : QObject(parent), panel_(parts.panel), table_(parts.table), scheduleList_(parts.scheduleList), scan_(scan),
      state_(parts.state) {
    connect(panel_.todayListButton, &QAbstractButton::clicked, this, &DayLists::toggleTodayList);
    connect(panel_.weekListButton, &QAbstractButton::clicked, this, &DayLists::toggleWeekList);
    connect(&panel_, &MainPanel::skipPressed, this, &DayLists::skipNextClass);
    connect(&panel_, &MainPanel::restorePressed, this, &DayLists::restoreSkippedClasses);
}

void DayLists::setListButtonsEnabled(bool enabled) {
    panel_.todayListButton->setEnabled(enabled);
    panel_.weekListButton->setEnabled(enabled);
}

void DayLists::unfold() {
    setListButtonsEnabled(false);
    QLabel* backdrop = panel_.listBackdrop;
    backdrop->show();
    // The loop stops only at exactly 220: from a folded height of 0 that takes ten steps of 22,
    // each with 1 ms of event processing so the window repaints.
    while (backdrop->height() != kUnfoldedHeight) {
        backdrop->setGeometry(backdrop->x(), backdrop->y() - kTopStep, backdrop->width(),
                              backdrop->height() + kHeightStep);
        waitProcessingEvents(1);
    }
    // The list and its labels appear only once the backdrop is fully open.
    panel_.dayList->show();
    setListButtonsEnabled(true);
    panel_.counterLabel->show();
    panel_.rowCountLabel->show();
}

void DayLists::fold() {
    setListButtonsEnabled(false);
    // The contents are hidden before the backdrop shrinks, 22 pixels a step.
    panel_.dayList->hide();
    panel_.rowCountLabel->hide();
    panel_.counterLabel->hide();
    QLabel* backdrop = panel_.listBackdrop;
    while (backdrop->height() > 0) {
        backdrop->setGeometry(backdrop->x(), backdrop->y() + kTopStep, backdrop->width(),
                              backdrop->height() - kHeightStep);
        waitProcessingEvents(1);
    }
    backdrop->hide();
    setListButtonsEnabled(true);
}

void DayLists::fillList(bool wholeWeek) {
    QTreeWidget* list = panel_.dayList;
    list->clear();
    // Today's list is the one day, clamped to 1..7: on Wednesday (3) firstDay and lastDay are both
    // 3. The week list runs from 1 to 7.
    const int firstDay = wholeWeek ? 1 : std::max(1, state_.todayWeekday);
    const int lastDay = wholeWeek ? 7 : std::min(7, state_.todayWeekday);
    const ScheduleDatabase::WeekFields week = table_.readWeek();
    // This week's classes: one held only in the other kind of week is not among them.
    const WeekOfDay thisWeek = weekOfDay(table_, {state_.dayYear, state_.dayMonth, state_.dayOfMonth});
    for (int day = firstDay; day <= lastDay; ++day) {
        // The week's fields are indexed from 0, so day 3 reads week[2].
        for (const std::string& line : week[static_cast<std::size_t>(day - 1)]) {
            if (thisWeek.runs(line)) {
                list->addTopLevelItem(new QTreeWidgetItem(QStringList{fromGbk(line)}));
            }
        }
    }
    list->move(18, 65);
}

void DayLists::toggleWeekList() {
    QTreeWidget* list = panel_.dayList;
    // The count is written after toggleList because fillList refills the list.
    panel_.rowCountLabel->move(list->width() - panel_.rowCountLabel->width(), list->y() + 3);
    toggleList(true);
    panel_.rowCountLabel->setText(QStringLiteral("全部共有【%1】项任务").arg(list->topLevelItemCount()));
    panel_.counterLabel->hide();
}

void DayLists::toggleTodayList() {
    QTreeWidget* list = panel_.dayList;
    QLabel* rows = panel_.rowCountLabel;
    QLabel* counter = panel_.counterLabel;
    // The row count sits left of the counter with 10 pixels between them, and both line up with
    // the list's right edge.
    rows->move(list->width() - rows->width() - counter->width() - 10, list->y() + 3);
    counter->move(list->width() - counter->width(), list->y() + 3);
    toggleList(false);
    rows->setText(QStringLiteral("今日共有【%1】项任务").arg(list->topLevelItemCount()));
}

void DayLists::toggleList(bool wholeWeek) {
    // The other list was the last one shown (the week list also before any list): fold first.
    if (weekList_ != wholeWeek) {
        fold();
        // The 100 ms pause lets the fold finish showing before the list refills.
        waitProcessingEvents(100);
    }
    fillList(wholeWeek);
    // A switch has just hidden the backdrop, so the new list unfolds. Only a second click on the
    // same list finds it visible.
    if (panel_.listBackdrop->isVisible()) {
        fold(); // this list was showing: the click puts it away
    } else {
        // weekList_ changes only on unfolding, so it names the last list opened.
        weekList_ = wholeWeek;
        unfold();
    }
    panel_.setFocus();
}

void DayLists::skipNextClass() {
    // -1 means there is no next class, so there is nothing to skip.
    if (state_.nextTaskRow < 0) {
        return;
    }
    std::string line = scheduleList_.rowText(state_.nextTaskRow);
    const auto firstNonSpace = line.find_first_not_of(' ');
    // Leading spaces are trimmed and "*" is put in front: "  3A..." becomes "*3A...", and an
    // all-space line becomes "*".
    line = "*" + (firstNonSpace == std::string::npos ? std::string() : line.substr(firstNonSpace));
    scheduleList_.setRowText(state_.nextTaskRow, line);
    panel_.restoreLabel->show();
    scan_.run();
}

void DayLists::restoreSkippedClasses() {
    // Reloading from the table drops every skip mark at once.
    scheduleList_.loadScheduleList();
    scan_.run();
    panel_.restoreLabel->hide();
}

} // namespace tidelark
