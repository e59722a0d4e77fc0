#pragma once

#include "store/scheduledatabase.h"

#include <filesystem>
#include <memory>

namespace tidelark {

class Clock;
class Dialogs;

// The schedule's file as a start finds it.
struct OpenedTable {
    std::unique_ptr<ScheduleDatabase> table; // open, or closed when it could not be opened
    // Where an unreadable file was kept under a new name; empty when none was.
    std::filesystem::path keptUnreadable;
};

// Opens "Tidelark.edb" in the data folder, creating it on a first start. The
// teacher's schedule is never written over: a file in use stays as it is, an
// unreadable one is kept under a new name beside a new, empty table, and the
// teacher is told in either case.
OpenedTable openScheduleTable(const std::filesystem::path& dataDirectory, const Clock& clock, Dialogs& dialogs);

} // namespace tidelark
