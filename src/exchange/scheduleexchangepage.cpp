/*
 * Builds the exchange page's controls and runs CSES export and import of the stored week. Export
 * is a single step: the week goes to a chosen file. Import reads a file or offered bytes into
 * pending_, fills the subject list in askAboutPending, emits questionsAsked and then waits for the
 * teacher. confirmImport turns the checked subjects and the class name into a plan, may ask about
 * clashing start times and plan again, stores the lines, remembers offered timetables and reports
 * the result, while cancelImport only drops pending_. pending_, pendingWasGbk_ and pendingOffered_
 * carry the read timetable from reading to confirming, so confirming with nothing read does
 * nothing.
 */
#include "exchange/scheduleexchangepage.h"

#include "calendar/weekrules.h"
#include "text/gbk.h"
#include "ui/dialogs.h"
#include "ui/placed.h"
#include "ui/qtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>

#include <algorithm>
#include <new>
#include <stdexcept>

namespace tidelark {

namespace {

// A timetable is a few kilobytes; anything far larger is not one.
constexpr qint64 kMaxImportBytes = 1024 * 1024;

} // namespace

// Every control sits at a fixed geometry under its own object name. Only the two buttons are
// connected; the week radio buttons are hidden again each time questions are asked.
ScheduleExchangePage::ScheduleExchangePage(ScheduleExchangeInputs inputs, QWidget* parent)
    : QWidget(parent), in_(std::move(inputs)) {
    importFileLabel = placedLabel(this, "标签导入文件", {16, 10, 568, 22}, QString());
    placedLabel(this, "标签导入班级", {16, 42, 80, 24}, QStringLiteral("班级名称："));
    importClassEdit = placed(new QLineEdit(this), "编辑框导入班级", {96, 42, 160, 24});
    importClassEdit->setPlaceholderText(QStringLiteral("留空则以科目名称为班级"));
    auto* hint =
        placedLabel(this, "标签导入班级说明", {266, 42, 318, 24}, QStringLiteral("最多6个汉字或12个字母、数字"));
    hint->setStyleSheet(QStringLiteral("color: #555b66;"));
    placedLabel(this, "标签导入科目", {16, 76, 568, 22}, QStringLiteral("选择要导入的科目（只选自己教的）："));
    importSubjects = placed(new QListWidget(this), "列表框导入科目", {16, 100, 568, 200});
    importWeeksCaption = placedLabel(this, "标签单双周", {16, 318, 70, 24}, QStringLiteral("单双周："));
    oddWeeksButton = placed(new QRadioButton(QStringLiteral("单周"), this), "单选框单周", {86, 318, 80, 24});
    evenWeeksButton = placed(new QRadioButton(QStringLiteral("双周"), this), "单选框双周", {170, 318, 80, 24});
    importOkButton = placedButton(this, "按钮确定导入", {374, 376, 100, 28}, QStringLiteral("导入"));
    importCancelButton = placedButton(this, "按钮取消导入", {484, 376, 100, 28}, QStringLiteral("取消"));

    connect(importOkButton, &QPushButton::clicked, this, &ScheduleExchangePage::confirmImport);
    connect(importCancelButton, &QPushButton::clicked, this, &ScheduleExchangePage::cancelImport);
}

void ScheduleExchangePage::exportWeek() {
    const QString path = in_.dialogs.saveFile(window(), QStringLiteral("导出课表（CSES）"),
                                              QDir::home().filePath(QStringLiteral("课表.yaml")),
                                              QStringLiteral("CSES课表 (*.yaml *.yml)"));
    if (path.isEmpty()) {
        return;
    }
    // An empty lessonLength callback gives 40 minutes for the classes' ends. The export also
    // carries the stored week rules.
    const std::string yaml =
        writeCses(storedWeek(in_.table), in_.lessonLength ? in_.lessonLength() : 40, loadWeekRules(in_.table));
    // QSaveFile writes to a temporary file that commit() moves into place. A failed open, a short
    // write or a failed commit leaves any earlier file at path untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(yaml.data(), static_cast<qint64>(yaml.size())) != static_cast<qint64>(yaml.size()) ||
        !file.commit()) {
        tell(QStringLiteral("无法写入文件：\n%1").arg(path), true);
        return;
    }
    tell(QStringLiteral("课表已导出到：\n%1").arg(path), false);
}

// Resetting pending_ on an exception means a half-read timetable is never left for confirmImport
// to store.
void ScheduleExchangePage::importFile() {
    // Nothing the file does may end the program: whatever escapes is a refusal.
    try {
        readImportFile();
    } catch (const std::bad_alloc&) {
        pending_.reset();
        tell(QStringLiteral("这个文件太大或太复杂，内存不够读取它，没有导入。"), true);
    } catch (const std::exception&) {
        pending_.reset();
        tell(QStringLiteral("这个文件无法读取，没有导入。"), true);
    }
}

void ScheduleExchangePage::readImportFile() {
    const QString path = in_.dialogs.openFile(window(), QStringLiteral("导入课表（CSES）"),
                                              QStringLiteral("CSES课表 (*.yaml *.yml);;所有文件 (*)"));
    if (path.isEmpty()) {
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        tell(QStringLiteral("无法读取文件：\n%1").arg(path), true);
        return;
    }
    // The size is checked before readAll, so an oversized file is never loaded into memory. The
    // limit is 1,048,576 bytes, and a file of exactly that size is still read.
    if (file.size() > kMaxImportBytes) {
        tell(QStringLiteral("这个文件太大，不是一份课表：\n%1").arg(path), true);
        return;
    }
    const QByteArray bytes = file.readAll();
    // readCses either yields a timetable or leaves it empty with a problem text to show.
    CsesReadResult read = readCses(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (!read.timetable) {
        tell(uiText(read.problem), true);
        return;
    }
    pending_ = std::move(*read.timetable);
    pendingWasGbk_ = read.readAsGbk;
    // A file import drops any offer held from before, so confirming it never remembers an
    // unrelated offered timetable.
    pendingOffered_.reset();
    askAboutPending(QFileInfo(path).fileName());
}

// This does the same as readImportFile, but takes bytes already in hand. It keeps a copy of the
// offer so that storeChosenClasses can hand it to rememberOffered.
void ScheduleExchangePage::importOffered(const OfferedTimetable& offered) {
    CsesReadResult read = readCses(offered.bytes);
    if (!read.timetable) {
        tell(uiText(read.problem), true);
        return;
    }
    pending_ = std::move(*read.timetable);
    pendingWasGbk_ = read.readAsGbk;
    pendingOffered_ = offered;
    askAboutPending(QString::fromStdString(offered.shown));
}

void ScheduleExchangePage::askAboutPending(const QString& fileName) {
    QString fileText = QStringLiteral("从文件导入：%1").arg(fileName);
    if (pendingWasGbk_) {
        fileText += QStringLiteral("（文件不是 UTF-8 编码，已按 GBK 编码读取）");
    }
    importFileLabel->setText(fileText);
    // The previous timetable's answers are cleared so none carry over to this one.
    importClassEdit->clear();
    importSubjects->clear();
    for (const CsesSubject& subject : pending_->subjects) {
        QString text = QString::fromStdString(subject.name);
        if (!subject.teacher.empty()) {
            text += QStringLiteral(" —— ") + QString::fromStdString(subject.teacher);
        }
        if (!subject.room.empty()) {
            text += QStringLiteral("（") + QString::fromStdString(subject.room) + QStringLiteral("）");
        }
        // Stored under its own name unless a class name is given; a name with no
        // room in the line is offered under its simplified name.
        const auto own = utf8ToGbk(subject.name);
        // The 12-byte test matches the hint beside the class box. For example, six Chinese
        // characters are 12 GBK bytes and pass, while seven are 14 and get the note. A name GBK
        // cannot encode also gets the note, but only when csesClassNameOf gives a non-empty
        // simplified name.
        const std::string fitting = csesClassNameOf(subject);
        if ((!own || own->size() > 12) && !fitting.empty()) {
            text += QStringLiteral("  [名称太长，不填班级名称时用简称“%1”]").arg(uiText(fitting));
        }
        auto* item = new QListWidgetItem(text, importSubjects);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The plain subject name is kept as item data because the shown text has teacher and room
        // appended; storeChosenClasses reads this name back.
        item->setData(Qt::UserRole, QString::fromStdString(subject.name));
    }
    // Odd and even weeks are kept as the classes' weeks: there is nothing to choose.
    for (QRadioButton* b : {oddWeeksButton, evenWeeksButton}) {
        // Qt ignores unchecking the checked button of an auto-exclusive group, so exclusivity is
        // switched off around setChecked(false).
        b->setAutoExclusive(false);
        b->setChecked(false);
        b->setAutoExclusive(true);
        b->hide();
    }
    importWeeksCaption->hide();
    emit questionsAsked();
}

// No other state is touched; pendingWasGbk_ and pendingOffered_ are overwritten by the next read.
void ScheduleExchangePage::cancelImport() {
    pending_.reset();
    emit questionsClosed();
}

// After an exception pending_ is kept, so the questions stay open and the teacher can confirm
// again.
void ScheduleExchangePage::confirmImport() {
    try {
        storeChosenClasses();
    } catch (const std::bad_alloc&) {
        tell(QStringLiteral("内存不够，课程没有导入，课表没有改变。"), true);
    } catch (const std::exception&) {
        tell(QStringLiteral("导入时出错，课程没有导入，课表没有改变。"), true);
    }
}

void ScheduleExchangePage::storeChosenClasses() {
    if (!pending_) {
        return;
    }
    CsesImportChoice choice;
    // An empty class name lets each subject be stored under its own or simplified name.
    choice.className = importClassEdit->text().trimmed().toStdString();
    for (int i = 0; i < importSubjects->count(); ++i) {
        const QListWidgetItem* item = importSubjects->item(i);
        if (item->checkState() == Qt::Checked) {
            choice.subjects.push_back(item->data(Qt::UserRole).toString().toStdString());
        }
    }
    const StoredWeek stored = storedWeekOf(in_.table);
    const WeekRules storedRules = loadWeekRules(in_.table);
    // The first plan leaves importClashes false, so it skips classes that clash with stored ones.
    CsesImportPlan plan = planCsesImport(*pending_, choice, stored, storedRules);
    if (!plan.problem.empty()) {
        tell(uiText(plan.problem), true);
        return;
    }
    if (!plan.clashes.empty()) {
        // Two classes at one minute: one of them is likely a mistake, but a
        // teacher may really split a double period. The teacher decides.
        QString list;
        // At most ten clashes are listed. With 13 clashes, ten lines appear followed by "……共13节".
        constexpr std::size_t kShown = 10;
        for (std::size_t i = 0; i < plan.clashes.size() && i < kShown; ++i) {
            list += QStringLiteral("\n%1（已有：%2）")
                        .arg(uiText(plan.clashes[i].imported), uiText(plan.clashes[i].existing));
        }
        if (plan.clashes.size() > kShown) {
            list += QStringLiteral("\n……共%1节").arg(plan.clashes.size());
        }
        const auto answer = in_.dialogs.message(
            window(), QStringLiteral("询问"),
            QStringLiteral("下面的课与已有的另一节课同时开始：%1\n\n仍然导入这些课吗？选“否”则跳过它们。").arg(list),
            Dialogs::Buttons::YesNo, Dialogs::Icon::Question);
        if (answer == Dialogs::Answer::Yes) {
            choice.importClashes = true;
            // Only a Yes answer replans with the clashes included; No keeps the first plan, which
            // skips them.
            plan = planCsesImport(*pending_, choice, stored, storedRules);
            if (!plan.problem.empty()) {
                tell(uiText(plan.problem), true);
                return;
            }
        }
    }
    // An empty plan stores nothing yet still finishes. A failed store returns before pending_ is
    // reset, so the teacher can retry.
    if (!plan.lines.empty() && !storeCsesImport(in_.table, plan)) {
        tell(QStringLiteral("课程未能保存到课程表文件，课表没有改变。请检查文件是否可写后再导入。"), true);
        return;
    }
    // The same stored lines are given to rememberOffered and classesAdded.
    std::vector<std::string> lines;
    for (const PlannedLine& p : plan.lines) {
        lines.push_back(p.line);
    }
    if (pendingOffered_) {
        // Remembered, so a later version of the file is offered, touching only these lines.
        if (!in_.rememberOffered || !in_.rememberOffered(*pendingOffered_, choice, lines)) {
            tell(QStringLiteral("课程已导入，但未能记下它们来自学校课表，以后的更新不会提示。"), true);
        }
        pendingOffered_.reset();
    }
    // pending_ is cleared and questionsClosed emitted before classesAdded runs, so the page is
    // closed by the time the new lines join the list.
    pending_.reset();
    emit questionsClosed();
    if (!lines.empty() && in_.classesAdded) {
        in_.classesAdded(lines);
    }
    QString text =
        plan.skippedDuplicates == 0
            ? QStringLiteral("已导入%1节课。").arg(lines.size())
            : QStringLiteral("已导入%1节课，跳过%2节已有的课。").arg(lines.size()).arg(plan.skippedDuplicates);
    if (pendingWasGbk_) {
        text += QStringLiteral("\n文件不是 UTF-8 编码，已按 GBK 编码读取。");
    }
    for (const std::string& note : plan.notes) {
        text += QStringLiteral("\n") + uiText(note);
    }
    // Any line not on WeekRule::Every adds the note about odd and even weeks.
    const bool alternating = std::any_of(plan.lines.begin(), plan.lines.end(),
                                         [](const PlannedLine& p) { return p.weeks != WeekRule::Every; });
    if (alternating) {
        // Odd and even weeks count from the term's first week, once the teacher has set it.
        text += loadTermStart(in_.table)
                    ? QStringLiteral("\n单周、双周的课只在单周、双周提醒。")
                    : QStringLiteral("\n单周、双周的课要在设定“学期第一周”之后才按单双周提醒，之前每周都提醒。");
    }
    tell(text, false);
}

// failed selects the warning icon, otherwise the information icon; the answer is ignored.
void ScheduleExchangePage::tell(const QString& text, bool failed) {
    in_.dialogs.message(window(), QStringLiteral("提示"), text, Dialogs::Buttons::Ok,
                        failed ? Dialogs::Icon::Warning : Dialogs::Icon::Information);
}

} // namespace tidelark
