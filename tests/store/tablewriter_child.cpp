// Crash-test writer: opens the schedule table and writes numbered cells for
// ever, telling the parent on standard output each number whose write has
// returned. The parent kills it at a random moment and checks the table.
//
//   tablewriter_child <table file> <first number>

#include "store/scheduledatabase.h"
#include "tablewriter_lines.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    using tidelark::ScheduleDatabase;
    if (argc != 3) {
        return 64;
    }
    ScheduleDatabase table;
    if (table.open(argv[1]) != ScheduleDatabase::OpenResult::Opened) {
        return 2;
    }
    for (long long k = std::atoll(argv[2]);; ++k) {
        const auto cell = tidelark::testing::writerCellOf(k);
        table.goToRecord(cell.record);
        const bool written = cell.field == ScheduleDatabase::kOnTopField
                                 ? table.writeNumber(cell.field, static_cast<int>(k))
                                 : table.writeText(cell.field, tidelark::testing::writerLine(k));
        if (!written) {
            return 3;
        }
        // One write(2) of a short line: it reaches the pipe whole or not at all.
        const std::string report = std::to_string(k) + "\n";
        if (::write(STDOUT_FILENO, report.data(), report.size()) != static_cast<ssize_t>(report.size())) {
            return 4;
        }
    }
}
