#pragma once

#include "calendar/weekrules.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidelark {

class ScheduleDatabase;

// The course schedule exchange format (CSES, version 1) that class-schedule
// programs share: a YAML file of subjects and, per weekday, the classes with
// their start and end times. A student class's timetable names subjects, not
// classes; the teacher chooses which subjects are theirs and what class name
// to store. Texts read from the file are UTF-8; messages and lines are GBK.

enum class CsesWeeks { All, Odd, Even };

struct CsesSubject {
    std::string name;
    std::string simplifiedName;
    std::string teacher;
    std::string room;
};

struct CsesClass {
    std::string subject;
    int startMinute = 0; // minutes after midnight; seconds are dropped
};

struct CsesSchedule {
    std::string name;
    int enableDay = 1; // 1 = Monday ... 7 = Sunday
    CsesWeeks weeks = CsesWeeks::All;
    std::vector<CsesClass> classes;
};

struct CsesTimetable {
    std::vector<CsesSubject> subjects;
    std::vector<CsesSchedule> schedules;

    // The file keeps separate odd-week and even-week schedules: the teacher picks one.
    bool hasOddAndEvenWeeks() const;
};

struct CsesReadResult {
    std::optional<CsesTimetable> timetable;
    std::string problem;    // GBK, names the entry at fault; empty when read
    bool readAsGbk = false; // the file was not UTF-8 but GBK, as Windows tools of schools often save
};

// A real timetable has a few dozen subjects and classes. A file that names
// more (often by aliases that repeat one list over and over) is refused before
// anything is copied out of it.
inline constexpr std::size_t kMaxCsesEntries = 5000;

// Reads a CSES file, UTF-8 or else GBK. Anything that is not CSES version 1
// (no YAML, a missing or mistyped field, a weekday outside 1-7, a week kind
// other than all, odd or even, a class of an unknown subject, a time that is
// not HH:MM:SS, a class that ends before it starts, a subject named only by
// spaces, more than kMaxCsesEntries subjects or classes) is refused with a
// message that says which entry.
CsesReadResult readCses(std::string_view fileBytes);

// The teacher's answers to the import's questions.
struct CsesImportChoice {
    std::string className;             // UTF-8; empty: each class stores its subject's name
    std::vector<std::string> subjects; // UTF-8 names of the subjects to take
    // All: every schedule is taken, an odd-week or even-week one as classes of
    // those weeks. Odd or Even: only that kind of week (and every week's), as
    // classes of every week.
    CsesWeeks weeks = CsesWeeks::All;
    bool importClashes = false; // also take classes that start with another class of the week
};

// A timetable offered for import from elsewhere than a file the teacher picks (one the
// school's feed publishes), with the version it is.
struct OfferedTimetable {
    std::string file;   // as the offer names it: "timetables/初一2班.yaml"
    std::string shown;  // as the teacher reads it: "初一2班.yaml"
    std::string sha256; // of this version
    std::string bytes;  // the CSES file
};

// The class lines already stored: [weekday - 1][record - 1], empty for a free slot.
using StoredWeek = std::array<std::array<std::string, 15>, 7>;

struct PlannedLine {
    int weekday = 1;
    int slot = 1;
    std::string line; // GBK, as the editor's Add builds it
    WeekRule weeks = WeekRule::Every;
};

// A class of the file that starts on the same weekday and minute as another class.
struct CsesClash {
    std::string imported; // GBK: "星期1 8时0分 七年级3班"
    std::string existing; // GBK: the class name it meets
};

struct CsesImportPlan {
    std::vector<PlannedLine> lines; // weekday by weekday, each in order of start time
    int skippedDuplicates = 0;      // already in the week: same weekday, start and class name
    std::vector<CsesClash> clashes; // found, whether or not they are in `lines`
    std::vector<std::string> notes; // GBK; what the teacher should know about the lines
    std::string problem;            // GBK; when set nothing may be stored
};

// Turns the chosen classes into class lines as the editor builds them: the
// part of the day by the hour, the first free slots of its weekday, and the
// lesson number by the class's place, in time order, among that weekday's
// classes of the same part of the day, stored ones included (past the fifth
// the number stays 第5节). A class already stored is skipped; one that
// starts with a different class is taken only when the teacher says so.
// Refused as a whole when a name cannot be stored (GBK cannot hold it, over
// 12 bytes) or a weekday would pass 15 classes.
// An odd-week and an even-week class never meet: at the same start they are
// neither a duplicate nor a clash, and they share one lesson number.
CsesImportPlan planCsesImport(const CsesTimetable& timetable, const CsesImportChoice& choice, const StoredWeek& stored,
                              const WeekRules& storedRules = {});

// The class name a subject is stored under when no class name is given: its
// name, else its simplified name when only that fits; empty when neither does.
std::string csesClassNameOf(const CsesSubject& subject);

// What the table holds, by weekday and slot.
StoredWeek storedWeekOf(ScheduleDatabase& table);
// Stores the planned lines with their weeks in one transaction: all or nothing.
bool storeCsesImport(ScheduleDatabase& table, const CsesImportPlan& plan);

// The stored week, weekday 1-7 then slot 1-15 (GBK lines).
std::vector<std::string> storedWeek(ScheduleDatabase& table);
// The week as CSES (UTF-8 YAML): one schedule per weekday with classes, every
// week ("all"), the class name as the subject, the end one lesson after the
// start (the school's lesson length, 40 minutes unless it set another). Every
// name and time is a quoted string, so no YAML reader takes 007, yes or 1:00
// for a number or a flag.
// A class of odd or even weeks goes into a schedule of that kind ("星期一（单周）").
std::string writeCses(const std::vector<std::string>& lines, int lessonLengthMinutes = 40, const WeekRules& rules = {});

} // namespace tidelark
