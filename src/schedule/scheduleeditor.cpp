#include "schedule/scheduleeditor.h"

#include "calendar/weekrules.h"
#include "platform/clock.h"
#include "schedule/schedulelist.h"
#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "text/gbk.h"
#include "text/textops.h"
#include "ui/dialogs.h"
#include "ui/qtext.h"
#include "ui/staysontop.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QHeaderView>
#include <QIntValidator>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTreeView>

#include <algorithm>
#include <optional>

namespace tidelark {

namespace {

constexpr int kDaysOfWeek = 7;
constexpr int kLessonsPerDay = 5;
// Beyond this the start time would be pushed out of its columns and no reader would find it.
constexpr std::size_t kClassNameMaxBytes = 12;

// A start hour or minute as the teacher typed it: one or two plain digits, at most max.
std::optional<int> wholeNumber(const QString& typed, int max) {
    const QString text = typed.trimmed();
    if (text.isEmpty() || text.size() > 2) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    const int value = text.toInt();
    if (value > max) {
        return std::nullopt;
    }
    return value;
}

QLabel* label(QWidget* parent, const char* name, QRect place, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(place);
    return l;
}

QComboBox* comboBox(QWidget* parent, const char* name, QRect place, bool editable, const QStringList& items = {}) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromUtf8(name));
    box->setGeometry(place);
    box->setEditable(editable);
    if (editable) {
        // Only Add puts new items into a box; pressing Enter must not.
        box->setInsertPolicy(QComboBox::NoInsert);
    }
    box->addItems(items);
    return box;
}

QPushButton* button(QWidget* parent, const char* name, QRect place, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(place);
    return b;
}

QStringList numbers(int first, int last) {
    QStringList list;
    for (int n = first; n <= last; ++n) {
        list << QString::number(n);
    }
    return list;
}

// Hour and minute boxes accept at most two digits, so a typo cannot push the time columns.
void acceptTwoDigits(QComboBox* box) {
    box->setCompleter(nullptr); // a completion would count as picking an item
    box->lineEdit()->setMaxLength(2);
    box->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), box));
}

// Shows a number in an editable number box, selecting its item when it has one.
void showNumber(QComboBox* box, int value) {
    const QString text = QString::number(value);
    const int index = box->findText(text);
    if (index >= 0) {
        box->setCurrentIndex(index);
    }
    box->setEditText(text);
}

QString rowCountText(int rows) {
    return QStringLiteral("共有【") + QString::number(rows) + QStringLiteral("】项任务");
}

} // namespace

ScheduleEditor::ScheduleEditor(ScheduleList& rows, ScheduleDatabase& table, EditorHooks hooks, const Clock& clock,
                               Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint),
      rows_(rows), table_(table), hooks_(std::move(hooks)), clock_(clock), dialogs_(dialogs) {
    setObjectName(QStringLiteral("ScheduleEditor"));
    setFixedSize(kWidth, kHeight);

    QFont ui(QStringLiteral("Noto Sans CJK SC"));
    ui.setPixelSize(12);
    setFont(ui);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(238, 242, 246));
    setPalette(colours);
    setAutoFillBackground(true);

    // The two frames first, so that they lie behind their groups.
    frame1 = label(this, "标签1", {5, 8, 255, 96});
    frame2 = label(this, "标签2", {5, 112, 255, 30});
    for (QLabel* frame : {frame1, frame2}) {
        // Only the frames carry a style sheet: one on the window would cut the
        // combo boxes' line edits off from the window's font.
        frame->setStyleSheet(
            QStringLiteral("QLabel { background: #f8fafc; border: 1px solid #c3ccd6; border-radius: 4px; }"));
    }

    weekdayCaption = label(this, "标签4", {17, 10, 40, 24}, QStringLiteral("星期："));
    QStringList weekdays;
    for (int day = 1; day <= kDaysOfWeek; ++day) {
        weekdays << QStringLiteral("星期") + QString::number(day);
    }
    weekdayBox = comboBox(this, "组合框星期", {65, 13, 182, 20}, false, weekdays);
    partOfDayBox = comboBox(this, "组合框时间", {16, 42, 73, 20}, false,
                            {QStringLiteral("早上"), QStringLiteral("下午"), QStringLiteral("晚上")});
    QStringList lessons;
    for (int lesson = 1; lesson <= kLessonsPerDay; ++lesson) {
        lessons << QStringLiteral("第") + QString::number(lesson) + QStringLiteral("节");
    }
    lessonBox = comboBox(this, "组合框节", {97, 43, 150, 20}, false, lessons);

    hourBox = comboBox(this, "组合框时", {16, 72, 72, 20}, true, numbers(0, 23));
    // The box reports a typed hour that matches an item as "activated" once editing
    // finishes; only a pick from the list may set the part of the day. Our own
    // line edit lets us mark that moment: slots run in the order they were connected.
    auto* hourEdit = new QLineEdit(hourBox);
    connect(hourEdit, &QLineEdit::editingFinished, this, [this] { hourTyped_ = true; });
    hourBox->setLineEdit(hourEdit);
    connect(hourEdit, &QLineEdit::editingFinished, this, [this] { hourTyped_ = false; });
    hourCaption = label(this, "标签时", {97, 70, 16, 24}, QStringLiteral("时"));
    minuteBox = comboBox(this, "组合框分", {129, 72, 96, 20}, true, numbers(0, 59));
    minuteCaption = label(this, "标签分", {231, 70, 16, 24}, QStringLiteral("分"));
    acceptTwoDigits(hourBox);
    acceptTwoDigits(minuteBox);
    hourBox->setEditText(QStringLiteral("0"));
    minuteBox->setEditText(QStringLiteral("0"));

    classCaption = label(this, "标签3", {17, 115, 80, 24}, QStringLiteral("上课班级："));
    classBox = comboBox(this, "组合框班级", {140, 117, 107, 20}, true);
    classBox->setToolTip(QStringLiteral("最多6个汉字或12个字母、数字"));
    // Between the two rows of buttons: which weeks the class being added is held in.
    weeksCaption = label(this, "标签上课周", {280, 36, 100, 24}, QStringLiteral("上课周次："));
    weeksBox = comboBox(this, "组合框单双周", {392, 38, 80, 20}, false,
                        {QStringLiteral("每周"), QStringLiteral("单周"), QStringLiteral("双周")});

    addButton = button(this, "按钮添加", {280, 8, 80, 26}, QStringLiteral("添加"));
    closeButton = button(this, "按钮退出", {392, 8, 80, 26}, QStringLiteral("退出"));
    deleteButton = button(this, "按钮删除选中", {280, 65, 80, 26}, QStringLiteral("删除选中"));
    clearAllButton = button(this, "按钮1", {392, 65, 80, 26}, QStringLiteral("清空全部"));

    autoAdvanceBox = new QCheckBox(QStringLiteral("添加后自动增加时间"), this);
    autoAdvanceBox->setObjectName(QStringLiteral("选择框1"));
    autoAdvanceBox->setGeometry(280, 120, 128, 16);
    // A teacher usually enters a day's lessons one after the other; ticked, each
    // Add proposes the next start time and the form is ready for the next lesson.
    autoAdvanceBox->setChecked(true);
    advanceMinutesEdit = new QLineEdit(QStringLiteral("50"), this);
    advanceMinutesEdit->setObjectName(QStringLiteral("编辑框1"));
    advanceMinutesEdit->setGeometry(412, 117, 40, 20);
    advanceMinutesEdit->setValidator(new QIntValidator(0, 999, advanceMinutesEdit));
    advanceMinutesEdit->setAlignment(Qt::AlignCenter);
    advanceUnitCaption = label(this, "标签5", {458, 116, 14, 24}, QStringLiteral("分"));

    list = new QTreeView(this);
    list->setObjectName(QStringLiteral("列表框1"));
    list->setGeometry(4, 152, 480, 256);
    list->setModel(&rows_); // one column, headed "您设置的课程"
    list->header()->setStretchLastSection(false);
    list->header()->setSectionsMovable(false);
    list->setColumnWidth(0, 476);
    list->setRootIsDecorated(false);
    list->setIndentation(0);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Fixed columns line up only in a font whose Chinese characters are exactly two Latin ones wide.
    QFont mono(QStringLiteral("Noto Sans Mono CJK SC"));
    mono.setPixelSize(12);
    // The header first: so it never measures itself in a bold monospaced face
    // it does not show.
    list->header()->setFont(ui);
    list->setFont(mono);

    // Sits on the right of the list's header.
    rowCountLabel = label(this, "透明标签任务数量", {356, 154, 123, 14});
    rowCountLabel->setAttribute(Qt::WA_TranslucentBackground);
    rowCountLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    rowCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = ui;
    small.setPixelSize(11);
    rowCountLabel->setFont(small);
    rowCountLabel->raise();

    connect(addButton, &QPushButton::clicked, this, &ScheduleEditor::addEntry);
    connect(deleteButton, &QPushButton::clicked, this, &ScheduleEditor::deleteSelected);
    connect(clearAllButton, &QPushButton::clicked, this, &ScheduleEditor::clearAll);
    connect(closeButton, &QPushButton::clicked, this, &ScheduleEditor::closeEditor);
    // The current row is one for the scan and the teacher: the scan's choice is
    // selected in the list, and a row the teacher selects becomes the current row.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        rows_.setCurrentRow(selectedRow());
        updateDeleteButton();
    });
    connect(&rows_, &ScheduleList::currentRowChanged, this, &ScheduleEditor::showCurrentRow);
    // A reload (opening, a restore, a new day) leaves nothing selected.
    connect(&rows_, &QAbstractItemModel::modelReset, this, &ScheduleEditor::updateDeleteButton);
    // An import appends its classes while the editor may be open.
    connect(&rows_, &QAbstractItemModel::rowsInserted, this, &ScheduleEditor::refreshRowCount);
    connect(hourBox, &QComboBox::activated, this, &ScheduleEditor::hourPicked);

    showCurrentRow(rows_.currentRow());
    updateDeleteButton();
    showCurrentTime();
}

void ScheduleEditor::openScheduleEditor() {
    rows_.loadScheduleList();
    showInFront(this);
    showCurrentTime();
    refreshRowCount();
}

int ScheduleEditor::selectedRow() const {
    const QModelIndexList selected = list->selectionModel()->selectedRows();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void ScheduleEditor::showCurrentRow(int row) {
    const QModelIndex index = rows_.index(row);
    if (!index.isValid()) {
        list->setCurrentIndex(QModelIndex());
        list->clearSelection();
        return;
    }
    list->setCurrentIndex(index);
    list->selectionModel()->select(index, QItemSelectionModel::Select);
}

bool ScheduleEditor::isOnTop() const {
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void ScheduleEditor::closeEvent(QCloseEvent* event) {
    // Once built, the window stays: only hidden and shown again.
    event->ignore();
    if (isVisible()) {
        closeEditor();
    }
}

void ScheduleEditor::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        closeEditor();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // A class is typed and entered with one key, as the add button would take it;
        // Enter on another button is that button's, not an add.
        auto* onButton = qobject_cast<QAbstractButton*>(focusWidget());
        if (addButton->isEnabled() && (onButton == nullptr || onButton == addButton)) {
            addButton->click();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void ScheduleEditor::closeEditor() {
    hide();
    emit closed();
}

void ScheduleEditor::addEntry() {
    // Every piece goes into a fixed column; anything that would not fit is
    // refused before anything changes, so a refused Add leaves no trace.
    const std::optional<std::string> className = toGbk(classBox->currentText());
    if (!className) {
        tell(QStringLiteral("班级名称中有无法保存的字符，请换一种写法。"));
        return;
    }
    if (removeSpaces(*className).empty()) {
        tell(QStringLiteral("请填写上课班级。"));
        return;
    }
    if (className->size() > kClassNameMaxBytes) {
        tell(QStringLiteral("班级名称太长：最多6个汉字或12个字母、数字。"));
        return;
    }
    const std::optional<int> hour = wholeNumber(hourBox->currentText(), 23);
    if (!hour) {
        tell(QStringLiteral("开始时间的“时”须为0到23之间的整数。"));
        return;
    }
    const std::optional<int> minute = wholeNumber(minuteBox->currentText(), 59);
    if (!minute) {
        tell(QStringLiteral("开始时间的“分”须为0到59之间的整数。"));
        return;
    }
    const int weekday = weekdayBox->currentIndex() + 1;
    const std::optional<std::string> partOfDay = toGbk(partOfDayBox->currentText());
    const std::optional<std::string> lesson = toGbk(lessonBox->currentText());
    if (weekday < 1 || !partOfDay || !lesson) {
        return; // the drop-down lists hold only the designed items; nothing else can be chosen
    }

    // The same class at the same start on the same day is most likely a second
    // click; stored twice, it would be announced and counted twice. (A full day
    // is told as such below; there is nothing to ask then.)
    const ScheduleDatabase::DayFields day = table_.readDay(weekday);
    const bool full = std::none_of(day.begin(), day.end(), [](const std::string& stored) { return stored.empty(); });
    const bool twice = !full && std::any_of(day.begin(), day.end(), [&](const std::string& stored) {
        return ScheduleEntryLine::isSameClass(stored, *hour, *minute, *className);
    });
    if (twice && dialogs_.message(this, QStringLiteral("询问"), QStringLiteral("已有相同的课，仍然添加吗？"),
                                  Dialogs::Buttons::YesNo, Dialogs::Icon::Question) != Dialogs::Answer::Yes) {
        return;
    }

    if (hooks_.classAdded) {
        hooks_.classAdded();
    }

    lessonBox->setCurrentIndex((lessonBox->currentIndex() + 1) % kLessonsPerDay);
    classBox->addItem(classBox->currentText());

    const int slot = freeSlot(weekday);
    if (slot == 0) {
        setOnTop(false);
        dialogs_.message(this, QStringLiteral("提示"), QStringLiteral("对不起，一天最多设定15项任务"),
                         Dialogs::Buttons::Ok, Dialogs::Icon::Critical);
        setOnTop(true);
        return;
    }

    const std::string line = ScheduleEntryLine::build(weekday, *partOfDay, *lesson, *className, *hour, *minute, slot);
    // The week of the class is stored with its line, in one write.
    const auto rule = static_cast<WeekRule>(std::clamp(weeksBox->currentIndex(), 0, 2));
    const WeekRules stored = loadWeekRules(table_);
    const WeekRules rules = withWeekRule(stored, weekday, slot, rule);
    if (!table_.writeFields({{slot, weekday, line}}, weekRulesChange(stored, rules))) {
        tell(QStringLiteral("课程未能保存到课程表文件，请检查文件是否可写后再添加。"));
        return;
    }
    table_.goToRecord(slot);
    rows_.appendScheduleLines({line});

    if (autoAdvanceBox->isChecked()) {
        advanceStartTime(*hour, *minute);
    }
    refreshRowCount();
}

void ScheduleEditor::deleteSelected() {
    const int row = selectedRow();
    if (row < 0) {
        // Nothing chosen, nothing to ask about and nothing to delete.
        updateDeleteButton();
        return;
    }
    setOnTop(false);
    const Dialogs::Answer answer =
        dialogs_.message(this, QStringLiteral("询问"), QStringLiteral("你确定要删除这条提示信息？"),
                         Dialogs::Buttons::YesNo, Dialogs::Icon::None);
    if (answer == Dialogs::Answer::Yes) {
        const std::string line = rows_.rowText(row);
        const int slot = ScheduleEntryLine::slotNumber(line);
        const int weekday = ScheduleEntryLine::weekdayDigit(line);
        table_.goToRecord(slot);
        // The class's week goes with it, in the same write.
        const WeekRules stored = loadWeekRules(table_);
        const WeekRules rules = withWeekRule(stored, weekday, slot, WeekRule::Every);
        if (table_.writeFields({{slot, weekday, std::string()}}, weekRulesChange(stored, rules))) {
            rows_.removeScheduleRow(row);
        } else {
            // The table keeps the class, so the list keeps it too: it would come back at the next start.
            tell(QStringLiteral("课程未能从课程表文件中删除，请检查文件是否可写后再删除。"));
        }
    }
    setOnTop(true);
    deleteButton->setEnabled(false);
    refreshRowCount();
}

void ScheduleEditor::clearAll() {
    setOnTop(false);
    const Dialogs::Answer answer =
        dialogs_.message(this, QStringLiteral("询问"), QStringLiteral("您确定要删除全部提示信息？"),
                         Dialogs::Buttons::YesNo, Dialogs::Icon::None);
    if (answer == Dialogs::Answer::Yes) {
        // The skin is the one setting that survives; the on-top field stays blank.
        // The table clears all or nothing, and the list follows it.
        if (table_.clearAll(skinName_ ? skinName_() : std::string(), weekRulesChange(loadWeekRules(table_), {}))) {
            rows_.clearScheduleList();
            updateDeleteButton();
        } else {
            tell(QStringLiteral("课程表文件未能清空，课程保持不变。请检查文件是否可写后再清空。"));
        }
    }
    setOnTop(true);
    refreshRowCount();
}

void ScheduleEditor::hourPicked(int index) {
    if (hourTyped_) {
        return;
    }
    showPartOfDay(partOfDayIndex(hourBox->itemText(index).toInt(), false));
}

void ScheduleEditor::updateDeleteButton() {
    deleteButton->setEnabled(selectedRow() >= 0);
}

int ScheduleEditor::freeSlot(int weekday) {
    const ScheduleDatabase::DayFields day = table_.readDay(weekday);
    for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
        if (day[record - 1].empty()) {
            table_.goToRecord(record);
            return record;
        }
    }
    return 0;
}

void ScheduleEditor::advanceStartTime(int hour, int minute) {
    const int minutesToAdd = std::max(0, textToInteger(toGbk(advanceMinutesEdit->text()).value_or(std::string())));
    minute += minutesToAdd;
    if (minute >= 60) {
        hour += minute / 60;
        showNumber(hourBox, hour);
    }
    minute %= 60;
    showNumber(minuteBox, minute);
    if (hour >= 24) {
        // Past midnight the next lesson is proposed for the small hours of the same day.
        hour = 0;
        showNumber(hourBox, hour);
    }
    showPartOfDay(partOfDayIndex(hour, true));
}

void ScheduleEditor::showCurrentTime() {
    const LocalDateTime now = clock_.now();
    showNumber(hourBox, now.hour);
    showNumber(minuteBox, now.minute);
    showPartOfDay(partOfDayIndex(now.hour, false));
    const int today = hooks_.todayWeekday ? hooks_.todayWeekday() : 0;
    if (today >= 1 && today <= kDaysOfWeek) {
        weekdayBox->setCurrentIndex(today - 1);
    }
}

void ScheduleEditor::showPartOfDay(int index) {
    if (index >= 0) {
        partOfDayBox->setCurrentIndex(index);
    }
}

void ScheduleEditor::refreshRowCount() {
    rowCountLabel->setText(rowCountText(rows_.rowCount()));
}

void ScheduleEditor::setOnTop(bool on) {
    setStaysOnTop(this, on);
}

void ScheduleEditor::tell(const QString& text) {
    setOnTop(false);
    dialogs_.message(this, QStringLiteral("提示"), text, Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
    setOnTop(true);
}

} // namespace tidelark
