// The schedule scan over a full week (105 rows) and the schedule list's loading,
// on the real windows offscreen.

#include "gui/support/apphost.h"
#include "reminder/schedulescan.h"
#include "schedule/schedulelist.h"

#include <benchmark/benchmark.h>

#include <QApplication>

namespace tidelark::bench {
namespace {

using testing::AppHost;
using testing::classLine;

// A program whose table holds fifteen classes on every weekday, 8:00 to 22:00.
struct FullWeekProgram {
    AppHost host;

    FullWeekProgram(int weekday, int hour, int minute) {
        host.clock.setDate(2026, 12, 13 + weekday, weekday); // 14 December 2026 is a Monday
        for (int day = 1; day <= 7; ++day) {
            for (int slot = 1; slot <= 15; ++slot) {
                host.storeClasses({classLine(day, "16班", 7 + slot, 0, slot)});
            }
        }
        host.start(hour, minute);
    }
};

// Sunday at 23:30: today's classes are the last fifteen rows and all are past,
// so the walk goes through all 105 rows.
void BM_ScanNoClassLeft(benchmark::State& state) {
    FullWeekProgram program(7, 23, 30);
    for (auto _ : state) {
        program.host.app->scan().run();
    }
}
BENCHMARK(BM_ScanNoClassLeft)->Unit(benchmark::kMicrosecond);

// Sunday at 7:00: the walk passes 90 rows and stops at the first of today's.
void BM_ScanClassAhead(benchmark::State& state) {
    FullWeekProgram program(7, 7, 0);
    for (auto _ : state) {
        program.host.app->scan().run();
    }
}
BENCHMARK(BM_ScanClassAhead)->Unit(benchmark::kMicrosecond);

void BM_ScheduleListLoads(benchmark::State& state) {
    FullWeekProgram program(1, 7, 0);
    for (auto _ : state) {
        program.host.app->scheduleList().loadScheduleList();
    }
}
BENCHMARK(BM_ScheduleListLoads)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tidelark::bench

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
