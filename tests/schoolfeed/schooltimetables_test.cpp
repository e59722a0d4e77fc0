#include "schoolfeed/schooltimetables.h"

#include "calendar/weekrules.h"
#include "schoolfeed/schoolfeed.h"
#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "support/tempdir.h"
#include "text/gbk.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace tidelark::testing {
namespace {

// 初一2班's Chinese lessons as the school publishes them: each "weekday HH:MM weeks".
std::string timetable(const std::vector<std::tuple<int, std::string, std::string>>& lessons) {
    std::string yaml = "version: 1\nsubjects:\n  - name: 语文\nschedules:\n";
    int n = 0;
    for (const auto& [day, time, weeks] : lessons) {
        yaml += "  - name: s" + std::to_string(++n) + "\n    enable_day: " + std::to_string(day) +
                "\n    weeks: " + weeks + "\n    classes:\n      - {subject: 语文, start_time: \"" + time +
                ":00\", end_time: \"" + time.substr(0, 3) + "40:00\"}\n";
    }
    return yaml;
}

CsesTimetable read(const std::string& yaml) {
    return readCses(yaml).timetable.value();
}

// A file named to read as another (a right-to-left override turns "初一2班.yaml"
// around) is offered under its plain letters; the file itself keeps its name.
TEST(SchoolTimetables, OfferedUnderTheirPlainNames) {
    SchoolFeedContent content;
    const std::string plain = "timetables/初一2班.yaml";
    const std::string turned = "timetables/\u202Elmay.exe\u202C初二1班.yaml";
    for (const std::string& name : {plain, turned}) {
        content.index.files.push_back({name, 1, std::string(64, 'a')});
        content.timetables.push_back(name);
        content.timetableBytes[name] = "x";
    }
    const std::vector<OfferedTimetable> offered = offeredTimetables(content);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0].shown, "初一2班.yaml");
    EXPECT_EQ(offered[1].shown, "lmay.exe初二1班.yaml");
    EXPECT_EQ(offered[1].file, turned);
}

class SchoolTimetableTable : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(table.open(dir / "Tidelark.edb"), ScheduleDatabase::OpenResult::Created); }

    // The stored week: "weekday H:M" of each class, and the week (GBK) of its slot.
    std::map<std::string, std::string> week() {
        const WeekRules rules = loadWeekRules(table);
        std::map<std::string, std::string> classes;
        for (const std::string& line : storedWeek(table)) {
            const std::string at = std::to_string(ScheduleEntryLine::weekdayDigit(line)) + " " +
                                   std::to_string(ScheduleEntryLine::startHour(line)) + ":" +
                                   std::to_string(ScheduleEntryLine::startMinute(line));
            classes[at] = weekRuleText(weekRuleOf(rules, line));
        }
        return classes;
    }

    TempDir dir;
    ScheduleDatabase table;
};

// A school timetable with odd and even weeks: the weeks are taken with its classes,
// a class moved to other weeks is cancelled and added anew, and a cancelled class's
// slot keeps no rule for whatever comes there next.
TEST_F(SchoolTimetableTable, UpdatesKeepTheClassesWeeks) {
    SchoolTimetablePick pick{"timetables/初一2班.yaml", "v1", {}, {"初一2班", {"语文"}}, {}};
    const CsesImportPlan first =
        planCsesImport(read(timetable({{1, "08:00", "all"}, {1, "10:00", "odd"}})), pick.choice, storedWeekOf(table));
    ASSERT_EQ(first.problem, "");
    ASSERT_TRUE(storeCsesImport(table, first));
    for (const PlannedLine& p : first.lines) {
        pick.lines.push_back(p.line);
    }
    ASSERT_EQ(week(), (std::map<std::string, std::string>{{"1 8:0", gbk("每周")}, {"1 10:0", gbk("单周")}}));

    // Monday 10:00 moves to even weeks; Wednesday 9:00 comes in odd weeks.
    const SchoolTimetableUpdate moved = planSchoolTimetableUpdate(
        pick, read(timetable({{1, "08:00", "all"}, {1, "10:00", "even"}, {3, "09:00", "odd"}})), table);
    ASSERT_EQ(moved.problem, "");
    EXPECT_EQ(moved.keptLines.size(), 1u);
    EXPECT_EQ(moved.cancelled.size(), 1u);
    EXPECT_EQ(moved.added.lines.size(), 2u);
    EXPECT_EQ(moved.added.skippedDuplicates, 1);
    ASSERT_TRUE(applySchoolTimetableUpdate(table, pick, moved, "v2"));
    EXPECT_EQ(week(), (std::map<std::string, std::string>{
                          {"1 8:0", gbk("每周")}, {"1 10:0", gbk("双周")}, {"3 9:0", gbk("单周")}}));
    EXPECT_EQ(pick.lines.size(), 3u);

    // Wednesday's class dropped: its slot is free of its odd weeks.
    const SchoolTimetableUpdate dropped =
        planSchoolTimetableUpdate(pick, read(timetable({{1, "08:00", "all"}, {1, "10:00", "even"}})), table);
    ASSERT_EQ(dropped.problem, "");
    EXPECT_TRUE(dropped.added.lines.empty());
    ASSERT_EQ(dropped.cancelled.size(), 1u);
    ASSERT_TRUE(applySchoolTimetableUpdate(table, pick, dropped, "v3"));
    EXPECT_EQ(week(), (std::map<std::string, std::string>{{"1 8:0", gbk("每周")}, {"1 10:0", gbk("双周")}}));
    EXPECT_EQ(loadWeekRules(table).count({3, 1}), 0u);
}

} // namespace
} // namespace tidelark::testing
