// The schedule table, one operation at a time, on a full week (105 classes).

#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "support/tempdir.h"
#include "text/gbk.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

namespace tidelark::bench {
namespace {

using testing::TempDir;

std::string weekdayField(int day) {
    return gbk("星期") + std::to_string(day);
}

std::string lineFor(int day, int slot) {
    return ScheduleEntryLine::build(day, gbk("早上"), gbk("第1节"), gbk("16班"), 7 + slot, 5, slot);
}

// A table file with every slot of the week taken, opened.
struct FullWeek {
    TempDir dir;
    ScheduleDatabase table;

    FullWeek() {
        table.open(dir / "Tidelark.edb");
        for (int slot = 1; slot <= ScheduleDatabase::kRecordCount; ++slot) {
            table.goToRecord(slot);
            for (int day = 1; day <= 7; ++day) {
                table.writeText(day, lineFor(day, slot));
            }
        }
    }
};

void BM_OpenTable(benchmark::State& state) {
    FullWeek week;
    week.table.close();
    ScheduleDatabase table;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.open(week.dir / "Tidelark.edb"));
        table.close();
    }
}
BENCHMARK(BM_OpenTable)->Unit(benchmark::kMillisecond);

void BM_WriteOneLine(benchmark::State& state) {
    FullWeek week;
    const std::string line = lineFor(3, 7);
    for (auto _ : state) {
        week.table.goToRecord(7);
        benchmark::DoNotOptimize(week.table.writeText(3, line));
    }
}
BENCHMARK(BM_WriteOneLine)->Unit(benchmark::kMillisecond);

// The whole list as the schedule editor loads it: the record-by-record walk
// that the table's logical operations describe, and the one-read form.
void BM_LoadWholeList_RecordWalk(benchmark::State& state) {
    FullWeek week;
    for (auto _ : state) {
        int rows = 0;
        for (int day = 1; day <= 7; ++day) {
            const std::string field = weekdayField(day);
            for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
                week.table.goToRecord(record);
                rows += week.table.readText(field).empty() ? 0 : 1;
            }
        }
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_LoadWholeList_RecordWalk)->Unit(benchmark::kMicrosecond);

void BM_LoadWholeList(benchmark::State& state) {
    FullWeek week;
    for (auto _ : state) {
        benchmark::DoNotOptimize(week.table.readWeek());
    }
}
BENCHMARK(BM_LoadWholeList)->Unit(benchmark::kMicrosecond);

// Today's list and the class counter read one weekday.
void BM_ClassCounter_RecordWalk(benchmark::State& state) {
    FullWeek week;
    const std::string field = weekdayField(3);
    for (auto _ : state) {
        int stored = 0;
        for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
            week.table.goToRecord(record);
            stored += week.table.readText(field).empty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(stored);
    }
}
BENCHMARK(BM_ClassCounter_RecordWalk)->Unit(benchmark::kMicrosecond);

void BM_ClassCounter(benchmark::State& state) {
    FullWeek week;
    for (auto _ : state) {
        const ScheduleDatabase::DayFields today = week.table.readDay(3);
        benchmark::DoNotOptimize(
            std::count_if(today.begin(), today.end(), [](const std::string& line) { return !line.empty(); }));
    }
}
BENCHMARK(BM_ClassCounter)->Unit(benchmark::kMicrosecond);

// The editor's clear-all on the table: remove every record, append fifteen, write the skin back.
void BM_ClearAll(benchmark::State& state) {
    FullWeek week;
    const std::string skin = gbk("绿白青");
    for (auto _ : state) {
        week.table.removeAllRecords();
        for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
            week.table.appendEmptyRecord();
        }
        week.table.goToRecord(1);
        benchmark::DoNotOptimize(week.table.writeText(ScheduleDatabase::kSkinField, skin));
    }
}
BENCHMARK(BM_ClearAll)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tidelark::bench
