#pragma once

#include "calendar/weekrules.h"

#include <QAbstractListModel>

#include <string>
#include <vector>

namespace tidelark {

class ScheduleDatabase;

// The program's working copy of the schedule for the whole run: one class line
// (GBK) per row, weekday 1-7 and slot 1-15 as loaded, then the classes added
// during the run. The reminders read the classes from it by row index
// (nextTaskRow, inClassRow); a skip mark ("*" in the line's first byte) and a
// page count live only here. The schedule editor shows it as its list, once the
// teacher opens the editor.
class ScheduleList : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ScheduleList(ScheduleDatabase& table, QObject* parent = nullptr);

    // Refills the rows from the table in one read, with the weeks of the classes.
    // Drops skip marks, page counts not stored, and the current row.
    void loadScheduleList();
    // Appends lines just stored in the table (an Add, an import) at the end of
    // the list, whatever their weekday; their weeks are read with them.
    void appendScheduleLines(const std::vector<std::string>& lines);
    // Takes out a row whose class the table no longer holds (the editor's delete).
    void removeScheduleRow(int row);
    // Empties the list after the table was cleared.
    void clearScheduleList();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    std::string rowText(int row) const; // empty for a row outside the list
    void setRowText(int row, const std::string& line);
    // The selected row: the scan's choice, or the teacher's in the editor. -1: none.
    void setCurrentRow(int row);
    int currentRow() const { return currentRow_; }

    // What the editor's list shows: the line, with the week after it for a class
    // held only in odd or even weeks.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    void currentRowChanged(int row);

private:
    bool holds(int row) const;

    ScheduleDatabase& table_;
    std::vector<std::string> rows_;
    WeekRules weekRules_; // as stored beside the lines; read with them
    int currentRow_ = -1;
};

} // namespace tidelark
