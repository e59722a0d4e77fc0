/*
 * Tests for reading, planning, storing and writing CSES timetables in YAML against the schedule
 * table. An import goes through three steps. readCses gives a timetable or a problem text.
 * planCsesImport turns the teacher's choice of class name, subjects and weeks, measured against
 * what is already stored, into lines with slots, lesson numbers and week rules, and also lists
 * notes, clashes and skipped duplicates. storeCsesImport writes the plan. writeCses goes the other
 * way, from stored lines to YAML. Every refusal must name the faulty entry and leave the table's
 * files byte for byte as they were.
 */
#include "exchange/cses.h"

#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "support/tempdir.h"
#include "text/gbk.h"
#include "text/textops.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <utility>

namespace tidelark::testing {
namespace {

// Maps each file name in the directory (not in subdirectories) to its bytes, so comparing two
// snapshots catches any change to any file's contents.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        files[entry.path().filename().string()] = fileBytes(entry.path());
    }
    return files;
}

// Takes UTF-8 text for the part of the day and the name and stores them as GBK; the lesson number
// is turned into its stored text.
std::string line(int weekday, const char* part, int lesson, const char* name, int hour, int minute, int slot) {
    return ScheduleEntryLine::build(weekday, gbk(part), lessonNumberText(lesson), gbk(name), hour, minute, slot);
}

// Each line goes into the record of its slot and the field of its weekday. An ASSERT failure
// leaves only this helper, and the test is marked failed.
void store(ScheduleDatabase& table, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        table.goToRecord(ScheduleEntryLine::slotNumber(l));
        ASSERT_TRUE(table.writeText(ScheduleEntryLine::weekdayDigit(l), l));
    }
}

// What the import window does with a file and the teacher's answers: read,
// plan, store. The problem (GBK) when refused, empty when stored.
std::string importInto(ScheduleDatabase& table, std::string_view yaml, const CsesImportChoice& choice,
                       CsesImportPlan* planned = nullptr) {
    const CsesReadResult read = readCses(yaml);
    // A file that cannot be read stops here with its problem text, before anything is planned.
    if (!read.timetable) {
        return read.problem;
    }
    // Planned against the week already stored, with no week rules passed, so stored lines are
    // treated as running every week.
    const CsesImportPlan plan = planCsesImport(*read.timetable, choice, storedWeekOf(table));
    if (planned != nullptr) {
        *planned = plan;
    }
    if (!plan.problem.empty()) {
        return plan.problem;
    }
    // A plan with no problem and no lines, such as a second import of the same file, succeeds
    // without writing anything.
    if (plan.lines.empty()) {
        return {};
    }
    // "not stored" is this helper's own marker, so a failed write fails the caller's comparison
    // with "".
    return storeCsesImport(table, plan) ? std::string() : std::string("not stored");
}

// value() throws if the read failed, which fails the test instead of reading an empty timetable.
std::vector<std::string> allSubjects(std::string_view yaml) {
    std::vector<std::string> names;
    const CsesReadResult read = readCses(yaml);
    for (const CsesSubject& s : read.timetable.value().subjects) {
        names.push_back(s.name);
    }
    return names;
}

// TIDELARK_TEST_DATA_DIR is a path the build defines.
std::string fixture() {
    return fileBytes(std::filesystem::path(TIDELARK_TEST_DATA_DIR) / "cses" / "grade7-class2.yaml");
}

class CsesTable : public ::testing::Test {
protected:
    // Created confirms that each test starts from a file that did not exist yet.
    void SetUp() override { ASSERT_EQ(table.open(dir / "Tidelark.edb"), ScheduleDatabase::OpenResult::Created); }
    TempDir dir;
    ScheduleDatabase table;
};

// A week as a teacher builds it in the editor: every part of the day, five
// lessons in a morning, twelve classes on Monday, a class at 18:10, a class
// name of 12 bytes and a lesson that would end after midnight.
std::vector<std::string> realisticWeek() {
    // Names such as "yes", "on", "null", "007" and "1:00" are ones a YAML 1.1 reader would turn
    // into a boolean, a null or a number unless they were quoted, so the export has to keep them
    // strings.
    return {
        line(1, "早上", 1, "七年级2班", 7, 30, 1),  line(1, "早上", 2, "七年级3班", 8, 20, 2),
        line(1, "早上", 3, "七年级2班", 9, 20, 3),  line(1, "早上", 4, "七年级3班", 10, 20, 4),
        line(1, "早上", 5, "七年级2班", 11, 10, 5), line(1, "下午", 1, "七年级3班", 14, 0, 6),
        line(1, "下午", 2, "七年级2班", 14, 50, 7), line(1, "下午", 3, "七年级3班", 15, 40, 8),
        line(1, "下午", 4, "007", 16, 30, 9),       line(1, "晚上", 1, "yes", 18, 10, 10),
        line(1, "晚上", 2, "七年级2班", 19, 0, 11), line(1, "晚上", 3, "1:00", 19, 50, 12),
        line(3, "早上", 1, "on", 8, 0, 1),          line(3, "下午", 1, "null", 13, 30, 2),
        line(5, "晚上", 1, "16班", 19, 10, 1),      line(7, "晚上", 1, "高一（12）班", 23, 30, 1),
    };
}

// Each class ends one of the school's lessons after its start.
TEST(CsesExport, EndsFollowTheLessonLength) {
    const std::vector<std::string> week{line(1, "早上", 1, "16班", 7, 30, 1), line(1, "晚上", 1, "17班", 23, 30, 2)};
    // With the lesson length at 30, 45 or 60 minutes, the 7:30 class ends at 08:00, 08:15 or
    // 08:30.
    for (const auto& [length, end] :
         {std::pair{30, "08:00:00"}, std::pair{45, "08:15:00"}, std::pair{60, "08:30:00"}}) {
        const std::string yaml = writeCses(week, length);
        EXPECT_NE(yaml.find(std::string("start_time: \"07:30:00\"\n        end_time: \"") + end + "\""),
                  std::string::npos)
            << length << '\n'
            << yaml;
        // A late class still ends within its day.
        EXPECT_NE(yaml.find("end_time: \"23:59:59\""), std::string::npos) << length;
    }
}

TEST_F(CsesTable, ExportThenImportIntoAnEmptyTableGivesTheSameWeek) {
    const std::vector<std::string> week = realisticWeek();
    store(table, week);
    // With no length given, 07:30 ends at 08:10, which is forty minutes.
    const std::string yaml = writeCses(storedWeek(table));
    EXPECT_NE(yaml.find("weeks: all"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("start_time: \"07:30:00\"\n        end_time: \"08:10:00\""), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("end_time: \"23:59:59\""), std::string::npos) << yaml;

    TempDir other;
    ScheduleDatabase empty;
    ASSERT_EQ(empty.open(other / "Tidelark.edb"), ScheduleDatabase::OpenResult::Created);
    // No class name is set, so each chosen subject, which is an exported class name, is stored as
    // that class name.
    CsesImportChoice everything;
    everything.subjects = allSubjects(yaml);
    // The week holds nine distinct class names, and each one became a subject in the file.
    EXPECT_EQ(everything.subjects.size(), 9u);
    CsesImportPlan plan;
    ASSERT_EQ(importInto(empty, yaml, everything, &plan), "");
    EXPECT_TRUE(plan.notes.empty());
    // The week comes back identical, slots, lesson numbers and parts of the day included.
    EXPECT_EQ(storedWeek(empty), week);
}

// Another YAML reader (PyYAML, which follows YAML 1.1) reads every name and
// time of the exported week back as the same string.
TEST_F(CsesTable, ExportReadsBackAsStringsInAnotherYamlReader) {
    store(table, realisticWeek());
    const auto file = dir / "week.yaml";
    std::ofstream(file, std::ios::binary) << writeCses(storedWeek(table));
    // PYTHON3 and CSES_STRINGS_SCRIPT come from the build. The script is expected to print each
    // class's subject and start time, one per line.
    const std::string command = std::string(PYTHON3) + " " + CSES_STRINGS_SCRIPT + " " + file.string();
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        out += buffer;
    }
    // A non-zero exit status means the script failed, and its output is shown.
    ASSERT_EQ(pclose(pipe), 0) << out;
    std::string expected;
    for (const std::string& l : realisticWeek()) {
        const int minutes = ScheduleEntryLine::startHour(l) * 60 + ScheduleEntryLine::startMinute(l);
        char time[32];
        std::snprintf(time, sizeof time, "%02d:%02d:00", minutes / 60, minutes % 60);
        // Stored names are GBK; they are turned into UTF-8 so they can be compared with the
        // script's output.
        expected += gbkToUtf8(ScheduleEntryLine::storedClassName(l)).value() + " " + time + "\n";
    }
    EXPECT_EQ(out, expected);
}

TEST_F(CsesTable, OneTeachersSubjectsUnderTheirClassName) {
    // The stored 7:30 class holds Monday's slot 1, so imported classes take the next free slots
    // and count it when numbering lessons: 8:55 becomes morning lesson 2 in slot 2.
    store(table, {line(1, "早上", 1, "早读", 7, 30, 1)}); // Monday's first slot is taken
    CsesImportChoice li;
    li.className = "七年级2班";
    li.subjects = {"数学", "物理"}; // 李老师's
    ASSERT_EQ(importInto(table, fixture(), li), "");
    // Each day in time order: the part of the day by the hour, the lesson
    // number by the place in that part of the day (the stored 7:30 class
    // counted), the first free slots.
    EXPECT_EQ(storedWeek(table), (std::vector<std::string>{
                                     line(1, "早上", 1, "早读", 7, 30, 1),
                                     line(1, "早上", 2, "七年级2班", 8, 55, 2),
                                     line(1, "下午", 1, "七年级2班", 14, 0, 3),
                                     line(3, "早上", 1, "七年级2班", 9, 0, 1),
                                     line(3, "下午", 1, "七年级2班", 15, 0, 2),
                                     line(3, "晚上", 1, "七年级2班", 19, 0, 3),
                                 }));
}

TEST_F(CsesTable, ReadsEverySubjectWithItsTeacher) {
    const CsesReadResult read = readCses(fixture());
    ASSERT_TRUE(read.timetable) << read.problem;
    // The fixture lists five subjects. The one at index 1 has a simplified name, a teacher and a
    // room, and a subject with no room reads as an empty room.
    ASSERT_EQ(read.timetable->subjects.size(), 5u);
    const CsesSubject& maths = read.timetable->subjects[1];
    EXPECT_EQ(maths.name, "数学");
    EXPECT_EQ(maths.simplifiedName, "数");
    EXPECT_EQ(maths.teacher, "李老师");
    EXPECT_EQ(maths.room, "201");
    EXPECT_EQ(read.timetable->subjects[2].room, "");
    EXPECT_FALSE(read.timetable->hasOddAndEvenWeeks());
}

// One class, in ASCII but for the subject, which the GBK test writes before it.
const std::string kGbkMathsClass =
    "      - {subject: \xCA\xFD\xD1\xA7, start_time: \"08:00:00\", end_time: \"08:45:00\"}\n";

// Monday has odd-week maths and even-week music at the same 8:00, and Tuesday has maths in every
// week.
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

    // Choosing Even keeps the even Monday music and the every-week Tuesday class. Each goes into
    // slot 1 of its own day, since the plan starts from an empty week.
    choice.weeks = CsesWeeks::Even;
    const CsesTimetable timetable = *readCses(kOddAndEven).timetable;
    const CsesImportPlan even = planCsesImport(timetable, choice, {});
    ASSERT_EQ(even.problem, "");
    ASSERT_EQ(even.lines.size(), 2u);
    EXPECT_EQ(even.lines[0].line, line(1, "早上", 1, "3班", 8, 0, 1));
    EXPECT_EQ(even.lines[1].line, line(2, "下午", 1, "3班", 13, 10, 1));

    // Only odd weeks' Monday maths, and the every-week Tuesday.
    choice.weeks = CsesWeeks::Odd;
    choice.subjects = {"音乐"};
    // In odd weeks only maths runs, on both days, so choosing only music leaves nothing, and the
    // problem says that no class was imported.
    EXPECT_NE(planCsesImport(timetable, choice, {}).problem.find(gbk("没有导入任何课程")), std::string::npos);
    choice.subjects = {"数学"};
    EXPECT_EQ(planCsesImport(timetable, choice, {}).lines.size(), 2u);
}

// Without a choice of one kind the file's odd and even weeks become the classes' weeks.
TEST_F(CsesTable, OddAndEvenWeeksAreKeptAsTheClassesWeeks) {
    // weeks keeps the struct's default here, which imports odd and even classes with their own
    // rules.
    CsesImportChoice choice;
    choice.className = "3班";
    choice.subjects = {"数学", "音乐"};
    CsesImportPlan plan;
    ASSERT_EQ(importInto(table, kOddAndEven, choice, &plan), "");
    // Odd and even at 8:00 on Monday never meet: no duplicate, no clash, one lesson number.
    EXPECT_EQ(plan.skippedDuplicates, 0);
    EXPECT_TRUE(plan.clashes.empty());
    // The odd and even Monday classes share lesson number 1 but take slots 1 and 2.
    ASSERT_EQ(plan.lines.size(), 3u);
    EXPECT_EQ(plan.lines[0].line, line(1, "早上", 1, "3班", 8, 0, 1));
    EXPECT_EQ(plan.lines[0].weeks, WeekRule::Odd);
    EXPECT_EQ(plan.lines[1].line, line(1, "早上", 1, "3班", 8, 0, 2));
    EXPECT_EQ(plan.lines[1].weeks, WeekRule::Even);
    EXPECT_EQ(plan.lines[2].line, line(2, "下午", 1, "3班", 13, 10, 1));
    EXPECT_EQ(plan.lines[2].weeks, WeekRule::Every);
    const WeekRules stored = loadWeekRules(table);
    // Rules are keyed by weekday and slot. Tuesday has no key because Every is stored as no rule.
    EXPECT_EQ(stored, (WeekRules{{{1, 1}, WeekRule::Odd}, {{1, 2}, WeekRule::Even}}));

    // A class of every week at the same minute meets both kinds: a duplicate of the stored ones.
    const std::string everyWeek = std::string(kOddAndEven) + "  - name: 每周一\n    enable_day: 1\n    weeks: all\n"
                                                             "    classes:\n      - {subject: 数学, start_time: "
                                                             "\"08:50:00\", end_time: \"09:35:00\"}\n";
    // The fourth argument gives the stored week rules, so the stored odd and even lines are
    // matched against the file's odd and even classes. The three classes already stored count as
    // duplicates, and only the new 8:50 class is planned.
    CsesImportPlan again = planCsesImport(*readCses(everyWeek).timetable, choice, storedWeekOf(table), stored);
    EXPECT_EQ(again.skippedDuplicates, 3);
    ASSERT_EQ(again.lines.size(), 1u);
    // After the shared 8:00 place, the 8:50 class is the second lesson of the morning.
    EXPECT_EQ(again.lines[0].line, line(1, "早上", 2, "3班", 8, 50, 3));

    // Exported as odd and even schedules, and read back into an empty table the same.
    const std::string yaml = writeCses(storedWeek(table), 40, stored);
    EXPECT_NE(yaml.find("weeks: odd"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("weeks: even"), std::string::npos) << yaml;
    EXPECT_NE(yaml.find("星期一（单周）"), std::string::npos) << yaml;
    TempDir other;
    ScheduleDatabase empty;
    ASSERT_EQ(empty.open(other / "Tidelark.edb"), ScheduleDatabase::OpenResult::Created);
    // With no class name and the subject "3班", the exported class name becomes the class name
    // again.
    ASSERT_EQ(importInto(empty, yaml, {"", {"3班"}, CsesWeeks::All}), "");
    EXPECT_EQ(storedWeek(empty), storedWeek(table));
    EXPECT_EQ(loadWeekRules(empty), stored);
}

// The README's use: a teacher takes their lessons from two classes' timetables.
const char* const kClass3 = R"(version: 1
subjects:
  - {name: 数学, teacher: 李老师}
  - {name: 语文, teacher: 王老师}
schedules:
  - name: 星期一
    enable_day: 1
    weeks: all
    classes:
      - {subject: 数学, start_time: "10:00:00", end_time: "10:45:00"}
      - {subject: 数学, start_time: "08:00:00", end_time: "08:45:00"}
      - {subject: 语文, start_time: "08:55:00", end_time: "09:40:00"}
)";

TEST_F(CsesTable, ImportingTwiceAddsNothingAndClashesAreTheTeachersChoice) {
    // The fixture gives five classes for these two subjects; importing them again must find all
    // five as duplicates and write nothing.
    CsesImportChoice class2{"七年级2班", {"数学", "物理"}, CsesWeeks::All};
    ASSERT_EQ(importInto(table, fixture(), class2), "");
    const std::vector<std::string> once = storedWeek(table);
    ASSERT_EQ(once.size(), 5u);

    CsesImportPlan again;
    ASSERT_EQ(importInto(table, fixture(), class2, &again), "");
    EXPECT_TRUE(again.lines.empty());
    EXPECT_EQ(again.skippedDuplicates, 5);
    EXPECT_TRUE(again.clashes.empty());
    EXPECT_EQ(storedWeek(table), once);

    // 七年级3班's 语文 at 8:55 meets 七年级2班's maths: listed, skipped unless the teacher says so.
    CsesImportChoice class3{"七年级3班", {"数学", "语文"}, CsesWeeks::All};
    const CsesTimetable three = *readCses(kClass3).timetable;
    // The imported 语文 at 8:55 falls on the stored maths at 8:55. It is listed as a clash naming
    // both classes and, by default, not planned.
    const CsesImportPlan skipping = planCsesImport(three, class3, storedWeekOf(table));
    ASSERT_EQ(skipping.problem, "");
    ASSERT_EQ(skipping.clashes.size(), 1u);
    EXPECT_EQ(skipping.clashes[0].imported, gbk("星期1 8时55分 七年级3班"));
    EXPECT_EQ(skipping.clashes[0].existing, gbk("七年级2班"));
    ASSERT_EQ(skipping.lines.size(), 2u);
    // Morning of Monday: 8:00 (new), 8:55 (stored), 10:00 (new).
    EXPECT_EQ(skipping.lines[0].line, line(1, "早上", 1, "七年级3班", 8, 0, 3));
    EXPECT_EQ(skipping.lines[1].line, line(1, "早上", 3, "七年级3班", 10, 0, 4));
    EXPECT_NE(skipping.notes.back().find(gbk("跳过1节")), std::string::npos);

    // When clashes are taken, the clash is still listed. The taken 8:55 gets its own place after
    // the stored one, so it becomes lesson 3 and 10:00 moves to lesson 4 in slot 5.
    class3.importClashes = true;
    const CsesImportPlan taking = planCsesImport(three, class3, storedWeekOf(table));
    ASSERT_EQ(taking.lines.size(), 3u);
    EXPECT_EQ(taking.clashes.size(), 1u);
    EXPECT_EQ(taking.lines[1].line, line(1, "早上", 3, "七年级3班", 8, 55, 4));
    EXPECT_EQ(taking.lines[2].line, line(1, "早上", 4, "七年级3班", 10, 0, 5));
}

// Twelve periods on one day; maths in periods 3 and 7.
TEST_F(CsesTable, LessonNumbersCountWithinThePartOfTheDay) {
    std::string classes;
    const char* starts[] = {"07:30", "08:20", "09:10", "10:00", "10:50", "11:40",
                            "14:00", "14:50", "15:40", "19:00", "19:50", "20:40"};
    for (int i = 0; i < 12; ++i) {
        // i = 2 is 09:10 and i = 6 is 14:00.
        const char* subject = i == 2 || i == 6 ? "数学" : "自习";
        classes += std::string("      - {subject: ") + subject + ", start_time: \"" + starts[i] +
                   ":00\", end_time: \"23:59:00\"}\n";
    }
    const std::string yaml = "version: 1\nsubjects:\n  - {name: 数学}\n  - {name: 自习}\nschedules:\n  - name: 星期二\n"
                             "    enable_day: 2\n    weeks: all\n    classes:\n" +
                             classes;
    const CsesTimetable day = *readCses(yaml).timetable;

    // Lesson numbers count only classes imported or stored, not the file's periods. Alone, 9:10 is
    // morning lesson 1 and 14:00 is afternoon lesson 1.
    const CsesImportPlan maths = planCsesImport(day, {"", {"数学"}, CsesWeeks::All}, {});
    ASSERT_EQ(maths.lines.size(), 2u);
    EXPECT_EQ(maths.lines[0].line, line(2, "早上", 1, "数学", 9, 10, 1));
    EXPECT_EQ(maths.lines[1].line, line(2, "下午", 1, "数学", 14, 0, 2));

    // With all twelve, the morning has six classes. The sixth is recorded as lesson 5 again, and
    // one note says so.
    const CsesImportPlan all = planCsesImport(day, {"", {"数学", "自习"}, CsesWeeks::All}, {});
    ASSERT_EQ(all.lines.size(), 12u);
    const char* expected[] = {"早上 第1节", "早上 第2节", "早上 第3节", "早上 第4节", "早上 第5节", "早上 第5节",
                              "下午 第1节", "下午 第2节", "下午 第3节", "晚上 第1节", "晚上 第2节", "晚上 第3节"};
    for (std::size_t i = 0; i < 12; ++i) {
        // In the stored line, the 10 bytes starting at offset 10 hold the part of the day and the
        // lesson text.
        EXPECT_EQ(midText(all.lines[i].line, 10, 10), gbk(expected[i])) << i;
    }
    ASSERT_EQ(all.notes.size(), 1u);
    EXPECT_EQ(all.notes[0], gbk("星期2早上的课多于5节，第5节以后的课都记为第5节。"));
}

TEST_F(CsesTable, AGbkFileIsReadAsGbkAndSaysSo) {
    // The whole text is converted to GBK and then ends with a class line whose subject is already
    // GBK bytes. The reader has to notice the encoding, report it, and give UTF-8 names.
    const std::string yaml = gbk("version: 1\nsubjects:\n  - {name: 数学, teacher: 李老师}\nschedules:\n"
                                 "  - name: 星期一\n    enable_day: 1\n    weeks: all\n    classes:\n") +
                             kGbkMathsClass;
    const CsesReadResult read = readCses(yaml);
    ASSERT_TRUE(read.timetable) << gbkToUtf8(read.problem).value_or("?");
    EXPECT_TRUE(read.readAsGbk);
    EXPECT_EQ(read.timetable->subjects[0].name, "数学");
    EXPECT_EQ(read.timetable->subjects[0].teacher, "李老师");
    EXPECT_FALSE(readCses(fixture()).readAsGbk);
}

TEST_F(CsesTable, ASubjectNameTooLongIsStoredUnderItsSimplifiedName) {
    const std::string yaml = "version: 1\nsubjects:\n  - {name: 信息技术与实践, simplified_name: 信息}\n"
                             "schedules:\n  - name: 星期一\n    enable_day: 1\n    weeks: all\n    classes:\n"
                             "      - {subject: 信息技术与实践, start_time: \"08:00:00\", end_time: \"08:45:00\"}\n";
    CsesImportPlan plan;
    ASSERT_EQ(importInto(table, yaml, {"", {"信息技术与实践"}, CsesWeeks::All}, &plan), "");
    // The full subject name is too long to serve as a class name, so the simplified name is stored
    // and a note says so.
    EXPECT_EQ(storedWeek(table), (std::vector<std::string>{line(1, "早上", 1, "信息", 8, 0, 1)}));
    ASSERT_EQ(plan.notes.size(), 1u);
    EXPECT_NE(plan.notes[0].find(gbk("以简称“信息”作班级名称")), std::string::npos);
}

struct Refusal {
    const char* what;
    std::string yaml;
    CsesImportChoice choice;
    // Monday's slots 1 to this number are filled before the import.
    int mondaysTaken; // classes already stored on Monday
    const char* says; // part of the message (UTF-8)
};

std::string timetable(const std::string& subjects, const std::string& schedule) {
    return "version: 1\nsubjects:\n" + subjects + "schedules:\n" + schedule;
}

const std::string kSubjects = "  - {name: 数学, teacher: 李老师}\n";
// The default extra lines give a valid every-week Monday; a case passes its own text to break the
// weekday or the week kind.
std::string monday(const std::string& classes, const std::string& extra = "weeks: all\n    enable_day: 1\n") {
    return "  - name: 星期一\n    " + extra + "    classes:\n" + classes;
}
const std::string kOneClass = "      - {subject: 数学, start_time: \"08:00:00\", end_time: \"08:45:00\"}\n";
std::string classAt(const std::string& start, const std::string& end = "08:45:00") {
    return "      - {subject: 数学, start_time: \"" + start + "\", end_time: \"" + end + "\"}\n";
}
CsesImportChoice maths(std::string className = "3班") {
    return {std::move(className), {"数学"}, CsesWeeks::All};
}

// `schedules` copies of one schedule whose list names one class `perList` times, all by alias.
std::string aliasedClasses(int perList, int schedules) {
    // The anchors &day and &maths let one short text expand to perList × schedules classes: 100 ×
    // 60 = 6000, which is over the 5000 the reader accepts.
    std::string yaml = "version: 1\nsubjects:\n" + kSubjects +
                       "schedules:\n  - &day\n    name: 星期一\n"
                       "    enable_day: 1\n    weeks: all\n    classes:\n"
                       "      - &maths {subject: 数学, start_time: \"08:00:00\", end_time: \"08:45:00\"}\n";
    for (int i = 1; i < perList; ++i) {
        yaml += "      - *maths\n";
    }
    for (int i = 1; i < schedules; ++i) {
        yaml += "  - *day\n";
    }
    return yaml;
}

class CsesRefusal : public ::testing::TestWithParam<Refusal> {};

// Setup writes the taken Monday slots and closes the table, so the snapshot sees them on disk. The
// table is then reopened for the import.
TEST_P(CsesRefusal, SaysWhichEntryAndChangesNothing) {
    const Refusal& c = GetParam();
    TempDir dir;
    {
        ScheduleDatabase table;
        ASSERT_EQ(table.open(dir / "Tidelark.edb"), ScheduleDatabase::OpenResult::Created);
        for (int slot = 1; slot <= c.mondaysTaken; ++slot) {
            // Each taken slot holds a Monday 7:00 class.
            store(table, {line(1, "早上", 1, "早读", 7, 0, slot)});
        }
    }
    const auto before = snapshot(dir.path());
    ScheduleDatabase table;
    ASSERT_EQ(table.open(dir / "Tidelark.edb"), ScheduleDatabase::OpenResult::Opened);
    const std::string problem = importInto(table, c.yaml, c.choice);
    EXPECT_NE(problem.find(gbk(c.says)), std::string::npos) << c.what << ": " << gbkToUtf8(problem).value_or("?");
    // Closed before the second snapshot so that anything still held for the file would reach disk
    // and show up in the comparison.
    table.close();
    EXPECT_EQ(snapshot(dir.path()), before) << c.what;
}

// Selected rows: "another version" changes the character at index 9, the 1 of "version: 1", to 2.
// "七年级二班ABC" is ten GBK bytes plus three, one more than the 12 bytes a name may have. With 14
// Monday slots taken, two more classes pass the 15 a day allows. A name made only of spaces counts
// as no name.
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
        Refusal{"a weekday beyond 15 classes",
                timetable(kSubjects, monday(classAt("08:00:00") + classAt("09:00:00", "09:45:00"))), maths(), 14,
                "星期1已有14项任务，再导入2项就超过了一天最多15项任务"},
        Refusal{"a class that ends before it starts", timetable(kSubjects, monday(classAt("08:00:00", "07:59:59"))),
                maths(), 0, "第1个课表“星期一”的第1节课的结束时间“07:59:59”早于开始时间“08:00:00”"},
        Refusal{"a subject named by spaces",
                timetable("  - {name: \"  \xE3\x80\x80 \"}\n" + kSubjects, monday(kOneClass)), maths(), 0,
                "第1个科目没有名称"},
        Refusal{"neither UTF-8 nor GBK", "version: 1\n# \xFF\xFF\n" + timetable(kSubjects, monday(kOneClass)), maths(),
                0, "文件不是 UTF-8 或 GBK 编码的文本。"},
        Refusal{"one list of classes aliased over and over", aliasedClasses(100, 60), maths(), 0,
                "课程多于5000节，远多于一份课表"},
        Refusal{"no subject chosen", timetable(kSubjects, monday(kOneClass)), CsesImportChoice{"3班", {}, {}}, 0,
                "请至少选择一个科目"}));

} // namespace
} // namespace tidelark::testing
