/*
 * Tests reading, planning, storing and writing CSES YAML timetables against a real schedule
 * database in a temporary folder. Helpers build entry lines from UTF-8 literals and store them by
 * slot and weekday. `importInto` runs the same read, plan and store sequence as the import window.
 * The fixed tests check a round trip, one teacher's subjects imported beside an occupied slot, the
 * fields read per subject, and odd or even week selection. The parameterised refusals compare
 * folder snapshots taken before and after, so a refused import must leave every database file byte
 * for byte unchanged.
 */
#include "schedule/cses.h"

#include "schedule/entryline.h"
#include "schedule/scheduledatabase.h"
#include "support/tempdir.h"
#include "text/gbk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

namespace tidelark::testing {
namespace {

// Reads in binary mode, so the bytes compared and parsed are exactly those on disk, with no
// newline translation.
std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Only the folder's direct entries are read, keyed by file name. Two equal snapshots mean no file
// was added, removed or rewritten.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        files[entry.path().filename().string()] = fileBytes(entry.path());
    }
    return files;
}

// The part of the day and the name pass through gbk, and the lesson number through
// lessonNumberText. This gives the same form of line that storedWeek returns, so whole vectors can
// be compared.
std::string line(int weekday, const char* part, int lesson, const char* name, int hour, int minute, int slot) {
    return ScheduleEntryLine::build(weekday, gbk(part), lessonNumberText(lesson), gbk(name), hour, minute, slot);
}

// Each line goes to the record of its slot and the column of its weekday digit. A failed write
// ends only this helper, because a gtest fatal assertion returns from the current function; the
// calling test goes on with a failure recorded.
void store(ScheduleDatabase& table, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        table.goToRecord(ScheduleEntryLine::slotNumber(l));
        ASSERT_TRUE(table.writeText(ScheduleEntryLine::weekdayDigit(l), l));
    }
}

// What the import window does with a file and the teacher's answers: read,
// plan, store. The problem (GBK) when refused, empty when stored.
std::string importInto(ScheduleDatabase& table, std::string_view yaml, const CsesImportChoice& choice) {
    // Refusals return before storeCsesImport is reached. The refusal test relies on this to find
    // the database files unchanged.
    const CsesReadResult read = readCses(yaml);
    if (!read.timetable) {
        return read.problem;
    }
    const CsesImportPlan plan = planCsesImport(*read.timetable, choice, occupancyOf(table));
    if (!plan.problem.empty()) {
        return plan.problem;
    }
    return storeCsesImport(table, plan) ? std::string() : std::string("not stored");
}

// value() throws when the YAML cannot be read. A test given a bad file then fails with an
// exception rather than getting an empty subject list.
std::vector<std::string> allSubjects(std::string_view yaml) {
    std::vector<std::string> names;
    const CsesReadResult read = readCses(yaml);
    for (const CsesSubject& s : read.timetable.value().subjects) {
        names.push_back(s.name);
    }
    return names;
}

std::string fixture() {
    return fileBytes(std::filesystem::path(TIDELARK_TEST_DATA_DIR) / "cses" / "grade7-class2.yaml");
}

class CsesTable : public ::testing::Test {
protected:
    // Every test gets a fresh folder, so the open must report Created rather than Opened.
    void SetUp() override { ASSERT_EQ(table.open(dir / "Tidelark.edb"), ScheduleDatabase::OpenResult::Created); }
    TempDir dir;
    ScheduleDatabase table;
};

TEST_F(CsesTable, ExportThenImportIntoAnEmptyTableGivesTheSameLines) {
    // On export, the 08:05 lesson becomes start 08:05:00 and end 08:45:00. The 23:30 lesson is cut
    // to 23:59:59 instead of running past midnight. The lesson numbers are chosen to match what
    // import derives from each lesson's place in its day: Monday 08:05, 10:00 and 14:30 become 1,
    // 2 and 3. Re-import can then reproduce the lines exactly.
    const std::vector<std::string> week = {
        line(1, "早上", 1, "16班", 8, 5, 1),           line(1, "早上", 2, "17班", 10, 0, 2),
        line(1, "下午", 3, "16班", 14, 30, 3),         line(5, "晚上", 1, "16班", 19, 10, 1),
        line(7, "晚上", 1, "高一（12）班", 23, 30, 1), // a 12-byte name, a lesson ending after midnight
    };
    store(table, week);
    const std::string yaml = writeCses(storedWeek(table));
    EXPECT_NE(yaml.find("weeks: all"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("start_time: \"08:05:00\"\n        end_time: \"08:45:00\""), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("end_time: \"23:59:59\""), std::string::npos) << yaml;

    TempDir other;
    ScheduleDatabase empty;
    ASSERT_EQ(empty.open(other / "Tidelark.edb"), ScheduleDatabase::OpenResult::Created);
    CsesImportChoice everything;
    everything.subjects = allSubjects(yaml);
    // 16班 appears on four lines but counts once, because subjects are listed by distinct name.
    EXPECT_EQ(everything.subjects.size(), 3u); // 16班, 17班, 高一（12）班
    ASSERT_EQ(importInto(empty, yaml, everything), "");
    EXPECT_EQ(storedWeek(empty), week);
}

TEST_F(CsesTable, OneTeachersSubjectsUnderTheirClassName) {
    // Monday's slot 1 is taken, so Monday's two imported lessons land in slots 2 and 3, while
    // Wednesday starts at slot 1. Numbering counts only imported lessons: the 08:55 lesson is 1
    // even though 早读 already holds lesson 1.
    store(table, {line(1, "早上", 1, "早读", 7, 30, 1)}); // Monday's first slot is taken
    CsesImportChoice li;
    li.className = "七年级2班";
    li.subjects = {"数学", "物理"}; // 李老师's
    ASSERT_EQ(importInto(table, fixture(), li), "");
    // Each day in time order: the lesson number by its place in the day, the
    // part of the day by the hour, the first free slots.
    EXPECT_EQ(storedWeek(table), (std::vector<std::string>{
                                     line(1, "早上", 1, "早读", 7, 30, 1),
                                     line(1, "早上", 1, "七年级2班", 8, 55, 2),
                                     line(1, "下午", 2, "七年级2班", 14, 0, 3),
                                     line(3, "早上", 1, "七年级2班", 9, 0, 1),
                                     line(3, "下午", 2, "七年级2班", 15, 0, 2),
                                     line(3, "晚上", 3, "七年级2班", 19, 0, 3),
                                 }));
}

TEST_F(CsesTable, ReadsEverySubjectWithItsTeacher) {
    // Subject index 1 is the maths entry of the fixture. The subject at index 2 has no room and
    // reads as an empty string.
    const CsesReadResult read = readCses(fixture());
    ASSERT_TRUE(read.timetable) << read.problem;
    ASSERT_EQ(read.timetable->subjects.size(), 5u);
    const CsesSubject& maths = read.timetable->subjects[1];
    EXPECT_EQ(maths.name, "数学");
    EXPECT_EQ(maths.simplifiedName, "数");
    EXPECT_EQ(maths.teacher, "李老师");
    EXPECT_EQ(maths.room, "201");
    EXPECT_EQ(read.timetable->subjects[2].room, "");
    EXPECT_FALSE(read.timetable->hasOddAndEvenWeeks());
}

const char* const kOddAndEven = R"(version: 1
subjects:
  - name: 数学
  - name: 音乐
schedules:
  - name: 单周一
    enable_day: 1
    weeks: odd
    classes:
      - {subject: 数学, start_time: "08:00:00", end_time: "08:45:00"}
  - name: 双周一
    enable_day: 1
    weeks: even
    classes:
      - {subject: 音乐, start_time: "08:00:00", end_time: "08:45:00"}
  - name: 每周二
    enable_day: 2
    weeks: all
    classes:
      - {subject: 数学, start_time: "13:10:00", end_time: "13:55:00"}
)";

TEST_F(CsesTable, OddOrEvenWeeksAsTheTeacherChooses) {
    ASSERT_TRUE(readCses(kOddAndEven).timetable->hasOddAndEvenWeeks());
    CsesImportChoice choice;
    choice.className = "3班";
    choice.subjects = {"数学", "音乐"};

    choice.weeks = CsesWeeks::Even;
    const CsesTimetable timetable = *readCses(kOddAndEven).timetable;
    // An empty occupancy means every weekday starts at slot 1. With Even chosen, Monday's
    // even-week 音乐 and Tuesday's every-week 数学 at 13:10 remain; 13:10 falls in 下午, and each is the
    // first lesson of its day.
    const CsesImportPlan even = planCsesImport(timetable, choice, {});
    ASSERT_EQ(even.problem, "");
    ASSERT_EQ(even.lines.size(), 2u);
    EXPECT_EQ(even.lines[0].line, line(1, "早上", 1, "3班", 8, 0, 1));
    EXPECT_EQ(even.lines[1].line, line(2, "下午", 1, "3班", 13, 10, 1));

    // Only odd weeks' Monday maths, and the every-week Tuesday.
    choice.weeks = CsesWeeks::Odd;
    // In odd weeks Monday has only 数学 and Tuesday only 数学, so choosing 音乐 alone leaves nothing to
    // import. Choosing 数学 gives both days, two lines.
    choice.subjects = {"音乐"};
    EXPECT_NE(planCsesImport(timetable, choice, {}).problem.find(gbk("没有导入任何课程")), std::string::npos);
    choice.subjects = {"数学"};
    EXPECT_EQ(planCsesImport(timetable, choice, {}).lines.size(), 2u);
}

// One refused import. The folder is prepared with `mondaysTaken` slots filled, then the message
// must contain `says` once converted to GBK.
struct Refusal {
    const char* what;
    std::string yaml;
    CsesImportChoice choice;
    int mondaysTaken; // classes already stored on Monday
    const char* says; // part of the message (UTF-8)
};

std::string timetable(const std::string& subjects, const std::string& schedule) {
    return "version: 1\nsubjects:\n" + subjects + "schedules:\n" + schedule;
}

const std::string kSubjects = "  - {name: 数学, teacher: 李老师}\n";
// The default `extra` gives an every-week Monday. Cases pass their own text to change the week
// kind or the weekday.
std::string monday(const std::string& classes, const std::string& extra = "weeks: all\n    enable_day: 1\n") {
    return "  - name: 星期一\n    " + extra + "    classes:\n" + classes;
}
const std::string kOneClass = "      - {subject: 数学, start_time: \"08:00:00\", end_time: \"08:45:00\"}\n";
std::string classAt(const std::string& start, const std::string& end = "08:45:00") {
    return "      - {subject: 数学, start_time: \"" + start + "\", end_time: \"" + end + "\"}\n";
}
CsesImportChoice maths(std::string className = "3班") {
    // Aggregate order is class name, subjects, weeks.
    return {std::move(className), {"数学"}, CsesWeeks::All};
}

class CsesRefusal : public ::testing::TestWithParam<Refusal> {};

// The first database lives in an inner scope, so it is closed before the snapshot is taken.
// Closing the second one before the final snapshot means anything it might write is on disk before
// the comparison.
TEST_P(CsesRefusal, SaysWhichEntryAndChangesNothing) {
    const Refusal& c = GetParam();
    TempDir dir;
    {
        ScheduleDatabase table;
        ASSERT_EQ(table.open(dir / "Tidelark.edb"), ScheduleDatabase::OpenResult::Created);
        // Fills Monday slots 1 to mondaysTaken with a 07:00 早读.
        for (int slot = 1; slot <= c.mondaysTaken; ++slot) {
            store(table, {line(1, "早上", 1, "早读", 7, 0, slot)});
        }
    }
    const auto before = snapshot(dir.path());
    ScheduleDatabase table;
    ASSERT_EQ(table.open(dir / "Tidelark.edb"), ScheduleDatabase::OpenResult::Opened);
    const std::string problem = importInto(table, c.yaml, c.choice);
    // The problem text is GBK, so the expected part is converted to GBK before the search. It is
    // converted back to UTF-8 only for the failure message.
    EXPECT_NE(problem.find(gbk(c.says)), std::string::npos) << c.what << ": " << gbkToUtf8(problem).value_or("?");
    table.close();
    EXPECT_EQ(snapshot(dir.path()), before) << c.what;
}

// Worked limits: in "version: 1…", index 9 is the '1', so replace makes it version 2. 七年级二班ABC is
// 5 two-byte GBK characters plus 3 bytes, 13 in all. 信息技术与实践 is 7 characters, 14 bytes. Fourteen
// Monday entries plus two imported make 16, above the 15 a day holds.
INSTANTIATE_TEST_SUITE_P(
    Files, CsesRefusal,
    ::testing::Values(
        Refusal{"no YAML", "version: 1\nsubjects: [\n", maths(), 0, "YAML格式有误"},
        Refusal{"a list, not CSES", "- 1\n- 2\n", maths(), 0, "文件内容不是CSES的格式"},
        Refusal{"another version", timetable(kSubjects, monday(kOneClass)).replace(9, 1, "2"), maths(), 0,
                "version: 1"},
        Refusal{"no subjects", "version: 1\nschedules: []\n", maths(), 0, "科目列表（subjects）"},
        Refusal{"a nameless subject", timetable(kSubjects + "  - {teacher: 王老师}\n", monday(kOneClass)), maths(), 0,
                "第2个科目没有名称"},
        Refusal{"a subject twice", timetable(kSubjects + kSubjects, monday(kOneClass)), maths(), 0,
                "第2个科目“数学”与前面的科目重名"},
        Refusal{"no schedules", "version: 1\nsubjects: []\n", maths(), 0, "课表列表（schedules）"},
        Refusal{"weekday 8", timetable(kSubjects, monday(kOneClass, "weeks: all\n    enable_day: 8\n")), maths(), 0,
                "第1个课表“星期一”的星期（enable_day）须为1到7"},
        Refusal{"an unknown week kind",
                timetable(kSubjects, monday(kOneClass, "weeks: sometimes\n    enable_day: 1\n")), maths(), 0,
                "第1个课表“星期一”的周次（weeks）"},
        Refusal{"no classes", timetable(kSubjects, "  - {name: 星期一, enable_day: 1, weeks: all}\n"), maths(), 0,
                "第1个课表“星期一”缺少课程列表"},
        Refusal{"a class of an unknown subject",
                timetable(kSubjects, monday(kOneClass + "      - {subject: 化学, start_time: \"09:00:00\", "
                                                        "end_time: \"09:45:00\"}\n")),
                maths(), 0, "第1个课表“星期一”的第2节课的科目“化学”不在科目列表中"},
        Refusal{"hour without its leading zero", timetable(kSubjects, monday(classAt("8:00:00"))), maths(), 0,
                "第1个课表“星期一”的第1节课的开始时间“8:00:00”不是"},
        Refusal{"no seconds", timetable(kSubjects, monday(classAt("08:00"))), maths(), 0, "开始时间“08:00”不是"},
        Refusal{"hour 24", timetable(kSubjects, monday(classAt("24:00:00"))), maths(), 0, "开始时间“24:00:00”"},
        Refusal{"minute 60", timetable(kSubjects, monday(classAt("08:60:00"))), maths(), 0, "开始时间“08:60:00”"},
        Refusal{"a bad end", timetable(kSubjects, monday(classAt("08:00:00", "8:45"))), maths(), 0,
                "第1节课的结束时间“8:45”"},
        Refusal{"a class name GBK cannot hold", timetable(kSubjects, monday(kOneClass)), maths("3班\xF0\x9F\x98\x80"),
                0, "班级名称中有无法保存的字符"},
        Refusal{"a class name of 13 bytes", timetable(kSubjects, monday(kOneClass)), maths("七年级二班ABC"), 0,
                "班级名称太长"},
        Refusal{"a subject name GBK cannot hold, taken as the class",
                timetable("  - {name: \"\xF0\x9F\x98\x80\"}\n",
                          monday("      - {subject: \"\xF0\x9F\x98\x80\", start_time: \"08:00:00\", "
                                 "end_time: \"08:45:00\"}\n")),
                CsesImportChoice{"", {"\xF0\x9F\x98\x80"}, CsesWeeks::All}, 0,
                "第1个课表“星期一”的第1节课的科目名称中有无法保存的字符"},
        Refusal{"a subject name too long for a class",
                timetable("  - {name: 信息技术与实践}\n",
                          monday("      - {subject: 信息技术与实践, start_time: \"08:00:00\", "
                                 "end_time: \"08:45:00\"}\n")),
                CsesImportChoice{"", {"信息技术与实践"}, CsesWeeks::All}, 0, "科目名称“信息技术与实践”作班级名称太长"},
        Refusal{"a weekday beyond 15 classes", timetable(kSubjects, monday(classAt("08:00:00") + classAt("09:00:00"))),
                maths(), 14, "星期1已有14项任务，再导入2项就超过了一天最多15项任务"},
        Refusal{"no subject chosen", timetable(kSubjects, monday(kOneClass)), CsesImportChoice{"3班", {}, {}}, 0,
                "请至少选择一个科目"},
        Refusal{"odd or even not chosen", kOddAndEven, CsesImportChoice{"3班", {"数学"}, CsesWeeks::All}, 0,
                "请选择导入哪一种"}));

} // namespace
} // namespace tidelark::testing
