#include "schedule/schedulelist.h"

#include "store/scheduledatabase.h"
#include "ui/qtext.h"

namespace tidelark {

ScheduleList::ScheduleList(ScheduleDatabase& table, QObject* parent) : QAbstractListModel(parent), table_(table) {}

void ScheduleList::loadScheduleList() {
    beginResetModel();
    rows_.clear();
    weekRules_ = loadWeekRules(table_);
    // Weekday by weekday, slot by slot: the order of every list in the program.
    for (const ScheduleDatabase::DayFields& day : table_.readWeek()) {
        for (const std::string& line : day) {
            if (!line.empty()) {
                rows_.push_back(line);
            }
        }
    }
    endResetModel();
    setCurrentRow(-1);
}

void ScheduleList::appendScheduleLines(const std::vector<std::string>& lines) {
    weekRules_ = loadWeekRules(table_); // the weeks of the new classes are stored beside them
    if (lines.empty()) {
        return;
    }
    const int first = static_cast<int>(rows_.size());
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(lines.size()) - 1);
    rows_.insert(rows_.end(), lines.begin(), lines.end());
    endInsertRows();
}

void ScheduleList::removeScheduleRow(int row) {
    if (!holds(row)) {
        return;
    }
    // A view showing the list may move its selection while the row goes; the
    // current row follows the class it names afterwards.
    beginRemoveRows(QModelIndex(), row, row);
    rows_.erase(rows_.begin() + row);
    weekRules_ = loadWeekRules(table_); // the class's week went with it
    endRemoveRows();
    if (currentRow_ == row) {
        setCurrentRow(-1);
    } else if (currentRow_ > row) {
        setCurrentRow(currentRow_ - 1);
    }
}

void ScheduleList::clearScheduleList() {
    beginResetModel();
    rows_.clear();
    weekRules_.clear();
    endResetModel();
    setCurrentRow(-1);
}

int ScheduleList::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

std::string ScheduleList::rowText(int row) const {
    return holds(row) ? rows_[static_cast<std::size_t>(row)] : std::string();
}

void ScheduleList::setRowText(int row, const std::string& line) {
    if (!holds(row)) {
        return;
    }
    rows_[static_cast<std::size_t>(row)] = line;
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void ScheduleList::setCurrentRow(int row) {
    const int current = holds(row) ? row : -1;
    if (current == currentRow_) {
        return;
    }
    currentRow_ = current;
    emit currentRowChanged(currentRow_);
}

QVariant ScheduleList::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || index.parent().isValid() || !holds(index.row())) {
        return {};
    }
    const std::string& line = rows_[static_cast<std::size_t>(index.row())];
    const WeekRule rule = weekRuleOf(weekRules_, line);
    if (rule == WeekRule::Every) {
        return fromGbk(line);
    }
    // The line ends in spaces that fill the list's width: the week takes their place, so it is seen.
    std::string shown = line;
    shown.erase(shown.find_last_not_of(' ') + 1);
    return fromGbk(shown) + QStringLiteral("  ") + fromGbk(weekRuleText(rule));
}

QVariant ScheduleList::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        return QStringLiteral("您设置的课程");
    }
    return QAbstractListModel::headerData(section, orientation, role);
}

bool ScheduleList::holds(int row) const {
    return row >= 0 && row < static_cast<int>(rows_.size());
}

} // namespace tidelark
