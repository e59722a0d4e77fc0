/*
 * Lets the teacher mark coming days as holidays or as days that follow another weekday's classes,
 * set a bell offset, choose the term's first week for odd and even weeks, and import or export the
 * schedule. A stacked widget holds two pages: the main page at index 0 and the exchange page's
 * questions at index 1, switched by that page's signals. Every change is written to the schedule
 * table first and the widgets are redrawn from the table afterwards, so a failed write leaves the
 * dialog showing what is stored. After a successful change the dialog calls the reminders back
 * through the inputs: a recount, a fresh day or a new scan.
 */
#include "schedule/specialdaysdialog.h"

#include "calendar/specialdays.h"
#include "calendar/weekrules.h"
#include "platform/bellclock.h"
#include "schedule/schedulelist.h"
#include "store/scheduledatabase.h"
#include "ui/dialogs.h"
#include "ui/placed.h"
#include "ui/qtext.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextCharFormat>

#include <algorithm>

namespace tidelark {

namespace {

// Index 0 means no rule of one's own; 1 to 7 are stored as that weekday's number, and this index
// stands for SpecialDay::kHoliday in both directions.
constexpr int kHolidayIndex = 8; // the rule box: 0 照常上课, 1-7 按星期N上课, 8 放假

// The two conversions copy year, month and day field by field.
CalendarDate calendarDate(const QDate& d) {
    return {d.year(), d.month(), d.day()};
}

QDate qDate(const CalendarDate& d) {
    return {d.year, d.month, d.day};
}

} // namespace

SpecialDaysDialog::SpecialDaysDialog(SpecialDaysInputs inputs, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      c_(std::move(inputs)) {
    setObjectName(QStringLiteral("SpecialDaysDialog"));
    setWindowTitle(QStringLiteral("调休与放假"));
    // Qt deletes the widget once it is closed, so pointers to it or its children must not be kept
    // past a close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    QFont ui(QStringLiteral("Noto Sans CJK SC"));
    ui.setPixelSize(12);
    setFont(ui);

    // The main page must be added first so that it is index 0; the exchange page's signals switch
    // between indexes 0 and 1.
    pages = new QStackedWidget(this);
    pages->setGeometry(0, 0, kWidth, kHeight);
    auto* main = new QWidget(pages);
    pages->addWidget(main);
    buildMainPage(main);
    buildExchangePage();

    // Filling the widgets only after both pages are built, since showRules and showSchoolFeed use
    // widgets from the main page.
    showRules();
    showRuleOfSelectedDate();
    showSchoolFeed();
    // Without the blocker, loading the stored offset would fire valueChanged, save the same value
    // back and start a scan.
    const QSignalBlocker quiet(offsetBox);
    offsetBox->setValue(loadBellOffset(c_.table));
    showTermStart();
}

void SpecialDaysDialog::showTermStart() {
    // Signals are blocked while the stored value is shown; otherwise toggled and dateChanged would
    // call changeTermStart and write it straight back.
    const std::optional<CalendarDate> start = loadTermStart(c_.table);
    const QSignalBlocker quietCheck(termStartCheck);
    const QSignalBlocker quietDate(termStartEdit);
    termStartCheck->setChecked(start.has_value());
    // Unset, the box proposes this week's Monday.
    const QDate monday = today().addDays(1 - today().dayOfWeek());
    termStartEdit->setDate(start ? QDate(start->year, start->month, start->day) : monday);
    termStartEdit->setEnabled(start.has_value());
    showTermWeek();
}

// Reads the date in the edit, not the table; an odd week number is shown as an odd week, and an
// empty result means the term has not begun.
void SpecialDaysDialog::showTermWeek() {
    if (!termStartCheck->isChecked()) {
        termWeekLabel->setText(QStringLiteral("不分单双周：每节课每周都上。"));
        return;
    }
    const QDate d = today();
    const QDate start = termStartEdit->date();
    const auto week = termWeekNumber({start.year(), start.month(), start.day()}, {d.year(), d.month(), d.day()});
    termWeekLabel->setText(week ? QStringLiteral("本周是第%1周（%2）")
                                      .arg(*week)
                                      .arg(*week % 2 == 1 ? QStringLiteral("单周") : QStringLiteral("双周"))
                                : QStringLiteral("学期还没有开始：每节课每周都上。"));
}

// Both the check box and the date edit lead here; unchecked, an empty start is saved.
void SpecialDaysDialog::changeTermStart() {
    termStartEdit->setEnabled(termStartCheck->isChecked());
    std::optional<CalendarDate> start;
    if (termStartCheck->isChecked()) {
        const QDate d = termStartEdit->date();
        start = CalendarDate{d.year(), d.month(), d.day()};
    }
    if (!saveTermStart(c_.table, start)) {
        tell(QStringLiteral("学期第一周未能保存到课程表文件，请检查文件是否可写。"), true);
        // The failed write leaves the table as it was, so the widgets are set back from it with
        // signals blocked.
        showTermStart();
        return;
    }
    showTermWeek();
    // This week's classes may have changed: the day is counted afresh, as after an import.
    c_.recountClasses();
}

void SpecialDaysDialog::buildMainPage(QWidget* page) {
    placedLabel(page, "标签日历说明", {16, 10, 300, 22}, QStringLiteral("在日历上选一天，再选这一天怎样上课："));
    calendar = placed(new QCalendarWidget(page), "日历", {16, 36, 300, 220});
    calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setGridVisible(true);
    // Rules for past days are of no use: the calendar starts today.
    calendar->setMinimumDate(today());
    calendar->setSelectedDate(today());

    placedLabel(page, "标签这一天", {16, 266, 60, 24}, QStringLiteral("这一天："));
    ruleBox = placed(new QComboBox(page), "组合框安排", {76, 266, 240, 24});
    ruleBox->addItem(QStringLiteral("照常上课"));
    for (int day = 1; day <= 7; ++day) {
        ruleBox->addItem(QStringLiteral("按星期%1上课").arg(day));
    }
    ruleBox->addItem(QStringLiteral("放假"));

    placedLabel(page, "标签即将到来", {336, 10, 248, 22}, QStringLiteral("即将到来的调休与放假："));
    comingList = placed(new QListWidget(page), "列表框特殊日", {336, 36, 248, 220});
    removeButton = placedButton(page, "按钮删除特殊日", {484, 265, 100, 26}, QStringLiteral("删除选中"));

    auto* line = placed(new QFrame(page), "分隔线", {16, 302, 568, 2});
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);

    placedLabel(page, "标签铃声偏差", {16, 318, 70, 24}, QStringLiteral("铃声偏差："));
    offsetBox = placed(new QSpinBox(page), "编辑框铃声偏差", {86, 318, 100, 24});
    // The spin box keeps the offset within what the bell clock accepts, in both directions.
    offsetBox->setRange(-BellClock::kMaxOffsetSeconds, BellClock::kMaxOffsetSeconds);
    offsetBox->setSuffix(QStringLiteral(" 秒"));
    // valueChanged fires once editing finishes, not at each keystroke, so each entry is saved and
    // scanned only once.
    offsetBox->setKeyboardTracking(false);
    auto* hint =
        placedLabel(page, "标签偏差说明", {196, 310, 388, 36},
                    QStringLiteral("铃声比电脑时间晚响填正数，早响填负数。\n只影响上课提醒，显示的日期和时间不变。"));
    hint->setStyleSheet(QStringLiteral("color: #555b66;"));

    // Odd and even weeks count from the term's first week.
    termStartCheck =
        placed(new QCheckBox(QStringLiteral("分单双周，学期第一周："), page), "选择框单双周", {16, 346, 170, 24});
    termStartEdit = placed(new QDateEdit(page), "编辑框学期第一周", {186, 346, 130, 24});
    termStartEdit->setCalendarPopup(true);
    termStartEdit->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    termWeekLabel = placedLabel(page, "标签本周", {326, 346, 258, 24}, QString());
    termWeekLabel->setStyleSheet(QStringLiteral("color: #555b66;"));

    importButton = placedButton(page, "按钮导入课表", {16, 376, 160, 28}, QStringLiteral("导入课表（CSES）…"));
    exportButton = placedButton(page, "按钮导出课表", {186, 376, 160, 28}, QStringLiteral("导出课表（CSES）…"));
    closeButton = placedButton(page, "按钮关闭", {484, 376, 100, 28}, QStringLiteral("关闭"));
    // The school feed's strip, the window's from now on; without a feed its place stays empty.
    QLabel* strip = c_.schoolFeedStrip != nullptr ? c_.schoolFeedStrip : new QLabel;
    // The strip sits at y = kHeight, below the window's fixed height, until showSchoolFeed makes
    // the window taller.
    strip->setParent(page);
    schoolFeedLabel = placed(strip, "标签学校数据", {16, kHeight, 360, kSchoolFeedHeight - 8});
    schoolTimetableBox = placed(new QComboBox(page), "组合框学校课表", {384, kHeight, 200, 24});
    schoolTimetableButton =
        placedButton(page, "按钮从学校课表导入", {384, kHeight + 28, 200, 26}, QStringLiteral("从学校课表导入…"));
    // The school controls stay hidden; showSchoolFeed shows them only when there is a feed and
    // timetables are offered.
    schoolTimetableBox->hide();
    schoolTimetableButton->hide();
    connect(schoolTimetableButton, &QPushButton::clicked, this, &SpecialDaysDialog::importSchoolTimetable);
    schoolFeedLabel->hide();

    connect(calendar, &QCalendarWidget::selectionChanged, this, &SpecialDaysDialog::showRuleOfSelectedDate);
    // activated fires only on the teacher's own choice, so setting the box in
    // showRuleOfSelectedDate never writes a rule.
    connect(ruleBox, &QComboBox::activated, this, &SpecialDaysDialog::chooseRuleForSelectedDate);
    // Selecting a listed day selects its date, kept as item data, in the calendar, whose
    // selectionChanged then shows that day's rule.
    connect(comingList, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
        if (item != nullptr) {
            calendar->setSelectedDate(item->data(Qt::UserRole).toDate());
        }
    });
    connect(removeButton, &QPushButton::clicked, this, &SpecialDaysDialog::removeSelectedDay);
    connect(offsetBox, &QSpinBox::valueChanged, this, &SpecialDaysDialog::changeOffset);
    connect(termStartCheck, &QCheckBox::toggled, this, &SpecialDaysDialog::changeTermStart);
    connect(termStartEdit, &QDateEdit::dateChanged, this, &SpecialDaysDialog::changeTermStart);
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
}

void SpecialDaysDialog::buildExchangePage() {
    // Lines taken in by the exchange page go through the same path as an Add in the editor.
    const auto classesAdded = [this](const std::vector<std::string>& lines) {
        // As after the editor's Add: the rows come at the end of the list, and the
        // next scan counts today's classes afresh.
        c_.scheduleList.appendScheduleLines(lines);
        c_.recountClasses();
    };
    exchange_ = new ScheduleExchangePage({.table = c_.table,
                                          .dialogs = c_.dialogs,
                                          .lessonLength = c_.lessonLength,
                                          .classesAdded = classesAdded,
                                          .rememberOffered = c_.rememberOffered},
                                         pages);
    pages->addWidget(exchange_);
    // The exchange page's widgets are reachable through this dialog's members as well.
    importFileLabel = exchange_->importFileLabel;
    importClassEdit = exchange_->importClassEdit;
    importSubjects = exchange_->importSubjects;
    importWeeksCaption = exchange_->importWeeksCaption;
    oddWeeksButton = exchange_->oddWeeksButton;
    evenWeeksButton = exchange_->evenWeeksButton;
    importOkButton = exchange_->importOkButton;
    importCancelButton = exchange_->importCancelButton;

    connect(importButton, &QPushButton::clicked, exchange_, &ScheduleExchangePage::importFile);
    connect(exportButton, &QPushButton::clicked, exchange_, &ScheduleExchangePage::exportWeek);
    // The exchange page takes the whole window while it asks about an import, and gives it back
    // when done.
    connect(exchange_, &ScheduleExchangePage::questionsAsked, this, [this] { pages->setCurrentIndex(1); });
    connect(exchange_, &ScheduleExchangePage::questionsClosed, this, [this] { pages->setCurrentIndex(0); });
}

void SpecialDaysDialog::showAndRaise() {
    // Centring happens only while the dialog is hidden, so a visible dialog the teacher moved
    // keeps its place.
    if (!isVisible() && parentWidget() != nullptr && parentWidget()->isVisible()) {
        // Over the panel it was opened from.
        move(parentWidget()->geometry().center() - rect().center());
    }
    showInFront(this);
}

QDate SpecialDaysDialog::today() const {
    // The date comes from the computer clock, whereas changeRule compares against the bell clock's
    // now.
    const LocalDateTime now = c_.bell.computerClock().now();
    return {now.year, now.month, now.day};
}

void SpecialDaysDialog::showSchoolFeed() {
    if (c_.schoolFeedStrip == nullptr) {
        return;
    }
    // The chosen timetable is found again by its text; when it is gone, findText gives -1 and the
    // first item is chosen.
    const QString chosen = schoolTimetableBox->currentText();
    schoolTimetableBox->clear();
    for (const OfferedTimetable& offered : offeredTimetables()) {
        schoolTimetableBox->addItem(QString::fromStdString(offered.shown), QString::fromStdString(offered.file));
    }
    schoolTimetableBox->setCurrentIndex(std::max(0, schoolTimetableBox->findText(chosen)));
    schoolTimetableBox->setVisible(schoolTimetableBox->count() > 0);
    schoolTimetableButton->setVisible(schoolTimetableBox->count() > 0);
    // The strip is as tall as its text needs (a refusal's reason takes lines of its own).
    constexpr int kMargin = 8;
    // For example, a label needing 70 pixels at its width gives a strip of the larger of
    // kSchoolFeedHeight and 78.
    const int strip = std::max(kSchoolFeedHeight, schoolFeedLabel->heightForWidth(schoolFeedLabel->width()) + kMargin);
    schoolFeedLabel->resize(schoolFeedLabel->width(), strip - kMargin);
    setFixedSize(kWidth, kHeight + strip);
    pages->setGeometry(0, 0, kWidth, kHeight + strip);
    schoolFeedLabel->show();
    // The lists are redrawn too, so the school's days are listed beside the strip.
    showRules();
}

std::vector<OfferedTimetable> SpecialDaysDialog::offeredTimetables() const {
    // Without a source the list is empty, so the school box and its button stay hidden.
    return c_.offeredTimetables ? c_.offeredTimetables() : std::vector<OfferedTimetable>{};
}

void SpecialDaysDialog::importSchoolTimetable() {
    // The item's data holds the file; if the offer is no longer there, nothing is imported.
    const std::string file = schoolTimetableBox->currentData().toString().toStdString();
    for (const OfferedTimetable& offered : offeredTimetables()) {
        if (offered.file == file) {
            exchange_->importOffered(offered);
            return;
        }
    }
}

void SpecialDaysDialog::showRules() {
    // Only days from today on are taken; the teacher's days are merged with the school's by
    // daysInForce.
    const SpecialDays own = comingDays(loadSpecialDays(c_.table), calendarDate(today()));
    const SpecialDays schoolDays = c_.schoolDays();
    const SpecialDays coming = comingDays(daysInForce(own, schoolDays), calendarDate(today()));
    // Blocked so that clearing and refilling the list does not fire currentItemChanged and move
    // the calendar's selection.
    const QSignalBlocker quiet(comingList);
    comingList->clear();
    // A null date resets every date's format, removing marks of days that no longer have a rule.
    calendar->setDateTextFormat(QDate(), QTextCharFormat());
    for (const SpecialDay& day : coming) {
        // A listed day counts as the teacher's own only when it equals an own day in full, while a
        // school day matches by date alone.
        const bool mine = std::find(own.begin(), own.end(), day) != own.end();
        const bool school =
            std::any_of(schoolDays.begin(), schoolDays.end(), [&](const SpecialDay& d) { return d.date == day.date; });
        QString text = uiText(specialDayListText(day));
        if (mine && school) {
            text += QStringLiteral("（自己设置，优先于学校）");
        } else if (school) {
            text += QStringLiteral("（学校）");
        }
        auto* item = new QListWidgetItem(text, comingList);
        item->setData(Qt::UserRole, qDate(day.date));
        QTextCharFormat mark;
        mark.setFontWeight(QFont::Bold);
        // A holiday reads red like a weekend; a make-up day reads as a working day.
        const bool holiday = day.classesOf == SpecialDay::kHoliday;
        mark.setBackground(holiday ? QColor(255, 214, 214) : QColor(204, 228, 255));
        mark.setForeground(holiday ? QColor(200, 0, 0) : QColor(0, 0, 0));
        calendar->setDateTextFormat(qDate(day.date), mark);
    }
    // Only the teacher's own days can be removed, so the button is off when there are none.
    removeButton->setEnabled(!own.empty());
}

void SpecialDaysDialog::showRuleOfSelectedDate() {
    const CalendarDate date = calendarDate(calendar->selectedDate());
    int index = 0;
    // With no day in force for the date the box shows index 0; a holiday maps to the last item,
    // any other rule to its weekday's index.
    for (const SpecialDay& day : specialDaysInForce(c_.table, c_.schoolDays())) {
        if (day.date == date) {
            index = day.classesOf == SpecialDay::kHoliday ? kHolidayIndex : day.classesOf;
        }
    }
    ruleBox->setCurrentIndex(index);
}

void SpecialDaysDialog::chooseRuleForSelectedDate(int index) {
    std::optional<int> classesOf;
    // Index 0 gives no value, so choosing it removes the date's own rule.
    if (index == kHolidayIndex) {
        classesOf = SpecialDay::kHoliday;
    } else if (index >= 1 && index <= 7) {
        classesOf = index;
    }
    changeRule(calendar->selectedDate(), classesOf);
}

void SpecialDaysDialog::removeSelectedDay() {
    const QListWidgetItem* item = comingList->currentItem();
    if (item != nullptr) {
        changeRule(item->data(Qt::UserRole).toDate(), std::nullopt);
    }
}

void SpecialDaysDialog::changeRule(const QDate& date, std::optional<int> classesOf) {
    // Taking only coming days means a save also drops past days from the table.
    const SpecialDays before = comingDays(loadSpecialDays(c_.table), calendarDate(today()));
    const SpecialDays after = withRule(before, calendarDate(date), classesOf);
    // The table is written only when the rule really changes; on failure the widgets are still
    // redrawn, from the table as it is.
    if (after != before && !saveSpecialDays(c_.table, after)) {
        tell(QStringLiteral("未能保存到课程表文件，请检查文件是否可写。"), true);
    }
    showRules();
    showRuleOfSelectedDate();
    // The comparison uses the bell clock's day, the day the reminders are working on.
    if (calendarDate(date) == CalendarDate::of(c_.bell.now())) {
        // Today's classes changed: the day is set up afresh, as at midnight.
        c_.startDayAfresh();
    }
}

void SpecialDaysDialog::changeOffset(int seconds) {
    if (!saveBellOffset(c_.table, seconds)) {
        tell(QStringLiteral("未能保存到课程表文件，请检查文件是否可写。"), true);
        // After a failed write the box is set back to the stored value without firing this slot
        // again.
        const QSignalBlocker quiet(offsetBox);
        offsetBox->setValue(loadBellOffset(c_.table));
        return;
    }
    // The bell uses the offset in force, worked out from the teacher's seconds and the school's
    // offset; a new scan then applies it.
    c_.bell.setOffsetSeconds(bellOffsetInForce(seconds, c_.schoolBellOffset()));
    c_.runScan();
}

void SpecialDaysDialog::tell(const QString& text, bool failed) {
    // A failed write is shown with the warning icon, anything else with the information icon.
    c_.dialogs.message(this, QStringLiteral("提示"), text, Dialogs::Buttons::Ok,
                       failed ? Dialogs::Icon::Warning : Dialogs::Icon::Information);
}

} // namespace tidelark
