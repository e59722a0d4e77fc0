/*
 * Reads CSES timetables from YAML text, turns chosen subjects into stored schedule lines, and
 * writes stored lines back out as CSES YAML. readCses validates the whole document and stops at
 * the first problem with a GBK message. planCsesImport uses the free slots from occupancyOf to
 * place each day's classes in start order, and storeCsesImport writes the resulting plan in one
 * batch. The export path runs storedWeek and then writeCses, which rebuilds subjects and per-day
 * schedules from the fixed columns of each line.
 */
#include "schedule/cses.h"

#include "schedule/entryline.h"
#include "schedule/scheduledatabase.h"
#include "text/gbk.h"
#include "text/textops.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace tidelark {

namespace {

constexpr int kDaysOfWeek = 7;
// Lesson numbers written into imported lines run from 1 to 5, then start again at 1.
constexpr int kLessonsPerDay = 5;
// Stored lines hold only a start time, so exports give every lesson this length.
constexpr int kLessonLengthMinutes = 40;
// Beyond this the start time would leave its columns of the line.
constexpr std::size_t kClassNameMaxBytes = 12;
// Where the class name sits in a stored line and how many columns it fills; storedClassName reads
// exactly this span.
constexpr int kClassNameAt = 28;
constexpr int kClassNameColumns = 12;

// A name from the file, quoted, for a message; nothing when GBK cannot show it.
std::string quotedName(std::string_view utf8) {
    // Empty when conversion fails or the name is empty, so messages then simply leave the name
    // out.
    const auto text = utf8ToGbk(utf8);
    if (!text || text->empty()) {
        return {};
    }
    return gbk("“") + *text + gbk("”");
}

std::string nth(std::size_t index) {
    // Indexes are zero-based; messages count from one, so index 0 reads as the first.
    return gbk("第") + std::to_string(index + 1) + gbk("个");
}

std::string scheduleWhere(std::size_t index, std::string_view name) {
    return nth(index) + gbk("课表") + quotedName(name);
}

std::string classWhere(std::size_t schedule, std::string_view name, std::size_t cls) {
    return scheduleWhere(schedule, name) + gbk("的第") + std::to_string(cls + 1) + gbk("节课");
}

// Every refusal from the reader carries this prefix before the specific problem.
std::string notCses(const std::string& what) {
    return gbk("这不是有效的CSES课表文件：") + what;
}

// The text of a field that must be a plain value; nothing when missing or a list or map.
std::optional<std::string> scalar(const YAML::Node& map, const char* key) {
    const YAML::Node node = map[key];
    if (!node.IsDefined() || !node.IsScalar()) {
        return std::nullopt;
    }
    return node.Scalar();
}

// Missing or null fields read as empty text. A list or map sets wrongType and yields nothing, so a
// caller can read several fields and refuse once afterwards.
std::optional<std::string> optionalText(const YAML::Node& map, const char* key, bool& wrongType) {
    const YAML::Node node = map[key];
    if (!node.IsDefined() || node.IsNull()) {
        return std::string();
    }
    if (!node.IsScalar()) {
        wrongType = true;
        return std::nullopt;
    }
    return node.Scalar();
}

// "08:05:00" as minutes after midnight; nothing for any other form.
std::optional<int> clockTime(std::string_view text) {
    if (text.size() != 8 || text[2] != ':' || text[5] != ':') {
        return std::nullopt;
    }
    int parts[3] = {};
    for (int i = 0; i < 3; ++i) {
        const char high = text[static_cast<std::size_t>(i * 3)];
        const char low = text[static_cast<std::size_t>(i * 3 + 1)];
        if (high < '0' || high > '9' || low < '0' || low > '9') {
            return std::nullopt;
        }
        parts[i] = (high - '0') * 10 + (low - '0');
    }
    // Seconds are range-checked but dropped from the result: "08:05:30" gives 8*60+5 = 485.
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    return parts[0] * 60 + parts[1];
}

std::string clockText(int minutes, int seconds = 0) {
    char buffer[32];
    // Splits minutes back into hours and minutes: 485 gives "08:05:00". The seconds argument is
    // only set for the end-of-day cap.
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", minutes / 60, minutes % 60, seconds);
    return buffer;
}

std::optional<CsesWeeks> weeksOf(std::string_view text) {
    // Only these three lowercase words are accepted; the caller refuses anything else.
    if (text == "all") {
        return CsesWeeks::All;
    }
    if (text == "odd") {
        return CsesWeeks::Odd;
    }
    if (text == "even") {
        return CsesWeeks::Even;
    }
    return std::nullopt;
}

// A refusal carries no timetable, only the message.
CsesReadResult refused(std::string problem) {
    return {std::nullopt, std::move(problem)};
}

// Checks proceed in file order and stop at the first problem, returning its message and no
// timetable.
CsesReadResult readDocument(const YAML::Node& root) {
    if (!root.IsMap()) {
        return refused(notCses(gbk("文件内容不是CSES的格式。")));
    }
    const auto version = scalar(root, "version");
    if (!version) {
        return refused(notCses(gbk("缺少版本号（version）。")));
    }
    // The version must be the scalar text 1 exactly, so a value such as 1.0 is refused.
    if (*version != "1") {
        return refused(notCses(gbk("只能导入第1版（version: 1）的课表。")));
    }

    CsesTimetable timetable;
    const YAML::Node subjects = root["subjects"];
    if (!subjects.IsDefined() || !subjects.IsSequence()) {
        return refused(notCses(gbk("缺少科目列表（subjects）。")));
    }
    // Subjects are read before any schedule, so every class can be checked against the complete
    // list.
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const YAML::Node s = subjects[i];
        const std::string where = nth(i) + gbk("科目");
        if (!s.IsMap()) {
            return refused(notCses(where + gbk("的格式不对。")));
        }
        CsesSubject subject;
        const auto name = scalar(s, "name");
        if (!name || name->empty()) {
            return refused(notCses(where + gbk("没有名称（name）。")));
        }
        subject.name = *name;
        bool wrongType = false;
        subject.simplifiedName = optionalText(s, "simplified_name", wrongType).value_or(std::string());
        subject.teacher = optionalText(s, "teacher", wrongType).value_or(std::string());
        subject.room = optionalText(s, "room", wrongType).value_or(std::string());
        // All three optional fields are read before the flag is checked, so one message covers
        // whichever of them was a list or map.
        if (wrongType) {
            return refused(notCses(where + quotedName(subject.name) + gbk("的简称、教师或教室不是文字。")));
        }
        // The check compares only with subjects accepted so far, so the second of two equal names
        // is the one reported.
        const bool repeated = std::any_of(timetable.subjects.begin(), timetable.subjects.end(),
                                          [&](const CsesSubject& other) { return other.name == subject.name; });
        if (repeated) {
            return refused(notCses(where + quotedName(subject.name) + gbk("与前面的科目重名。")));
        }
        timetable.subjects.push_back(std::move(subject));
    }

    const YAML::Node schedules = root["schedules"];
    if (!schedules.IsDefined() || !schedules.IsSequence()) {
        return refused(notCses(gbk("缺少课表列表（schedules）。")));
    }
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        const YAML::Node s = schedules[i];
        if (!s.IsMap()) {
            return refused(notCses(nth(i) + gbk("课表的格式不对。")));
        }
        CsesSchedule schedule;
        // A schedule name is optional; a missing one only leaves the name out of messages.
        schedule.name = scalar(s, "name").value_or(std::string());
        const std::string where = scheduleWhere(i, schedule.name);
        const auto day = scalar(s, "enable_day");
        // enable_day must be exactly one character from 1 to 7, so 07 or 8 are refused.
        if (!day || day->size() != 1 || (*day)[0] < '1' || (*day)[0] > '7') {
            return refused(notCses(where + gbk("的星期（enable_day）须为1到7。")));
        }
        schedule.enableDay = (*day)[0] - '0';
        const auto weeks = scalar(s, "weeks");
        // A missing weeks field and an unknown word give the same message.
        const auto kind = weeks ? weeksOf(*weeks) : std::nullopt;
        if (!kind) {
            return refused(notCses(where + gbk("的周次（weeks）须为all、odd或even。")));
        }
        schedule.weeks = *kind;
        const YAML::Node classes = s["classes"];
        if (!classes.IsDefined() || !classes.IsSequence()) {
            return refused(notCses(where + gbk("缺少课程列表（classes）。")));
        }
        for (std::size_t j = 0; j < classes.size(); ++j) {
            const YAML::Node c = classes[j];
            const std::string at = classWhere(i, schedule.name, j);
            if (!c.IsMap()) {
                return refused(notCses(at + gbk("的格式不对。")));
            }
            CsesClass cls;
            cls.subject = scalar(c, "subject").value_or(std::string());
            const bool known = std::any_of(timetable.subjects.begin(), timetable.subjects.end(),
                                           [&](const CsesSubject& subject) { return subject.name == cls.subject; });
            // A class must name a listed subject exactly; an empty or missing subject also fails
            // here.
            if (!known) {
                return refused(notCses(at + gbk("的科目") + quotedName(cls.subject) + gbk("不在科目列表中。")));
            }
            const auto start = scalar(c, "start_time");
            // The start time is kept as minutes after midnight, for example 485 for 08:05:00.
            const auto startMinute = start ? clockTime(*start) : std::nullopt;
            if (!startMinute) {
                return refused(notCses(at + gbk("的开始时间") + quotedName(start.value_or(std::string())) +
                                       gbk("不是“时:分:秒”（HH:MM:SS）的写法。")));
            }
            const auto end = scalar(c, "end_time");
            // The end time is checked for form but not kept. The start time alone places the
            // class, and exports rebuild the end.
            if (!end || !clockTime(*end)) {
                return refused(notCses(at + gbk("的结束时间") + quotedName(end.value_or(std::string())) +
                                       gbk("不是“时:分:秒”（HH:MM:SS）的写法。")));
            }
            cls.startMinute = *startMinute;
            schedule.classes.push_back(std::move(cls));
        }
        timetable.schedules.push_back(std::move(schedule));
    }
    return {std::move(timetable), {}};
}

// The class name as stored, up to the start-time column: bytes 28-39 without the padding.
std::string storedClassName(std::string_view line) {
    std::string name = midText(line, kClassNameAt, kClassNameColumns);
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return name;
}

} // namespace

bool CsesTimetable::hasOddAndEvenWeeks() const {
    // True only when the file has both odd-week and even-week schedules. A file with odd weeks
    // alone asks for no choice, and all its schedules are imported.
    const auto has = [this](CsesWeeks kind) {
        return std::any_of(schedules.begin(), schedules.end(),
                           [kind](const CsesSchedule& s) { return s.weeks == kind; });
    };
    return has(CsesWeeks::Odd) && has(CsesWeeks::Even);
}

CsesReadResult readCses(std::string_view yamlText) {
    try {
        // Parse errors thrown by YAML::Load come back as a refusal, not an exception.
        return readDocument(YAML::Load(std::string(yamlText)));
    } catch (const YAML::Exception& e) {
        std::string where;
        // The mark's line is zero-based and negative when unknown. A known line is shown counting
        // from one; an unknown one is left out.
        if (e.mark.line >= 0) {
            where = gbk("第") + std::to_string(e.mark.line + 1) + gbk("行");
        }
        return refused(notCses(gbk("YAML格式有误") + (where.empty() ? "" : gbk("（") + where + gbk("）")) + gbk("。")));
    }
}

CsesImportPlan planCsesImport(const CsesTimetable& timetable, const CsesImportChoice& choice,
                              const WeekOccupancy& occupied) {
    CsesImportPlan plan;
    // Every refusal clears the lines gathered so far, so a plan is all or nothing: a problem on a
    // later day drops the earlier days too.
    const auto refuse = [&plan](std::string problem) {
        plan.lines.clear();
        plan.problem = std::move(problem);
        return plan;
    };
    if (choice.subjects.empty()) {
        return refuse(gbk("请至少选择一个科目。"));
    }
    const bool pickWeeks = timetable.hasOddAndEvenWeeks();
    // When the file splits odd and even weeks, one kind must be chosen, because All would put both
    // kinds onto the same days.
    if (pickWeeks && choice.weeks == CsesWeeks::All) {
        return refuse(gbk("这个课表分单周和双周，请选择导入哪一种。"));
    }

    std::optional<std::string> sharedName;
    if (!choice.className.empty()) {
        // One class name for all imported lines; when the field is left empty, each line takes its
        // own subject's name instead.
        sharedName = utf8ToGbk(choice.className);
        if (!sharedName) {
            return refuse(gbk("班级名称中有无法保存的字符，请换一种写法。"));
        }
        if (removeSpaces(*sharedName).empty()) {
            return refuse(gbk("请填写班级名称，或留空以科目名称为班级。"));
        }
        // The limit counts GBK bytes, because the name must fit its twelve columns in the line.
        if (sharedName->size() > kClassNameMaxBytes) {
            return refuse(gbk("班级名称太长：最多6个汉字或12个字母、数字。"));
        }
    }

    struct Taken {
        int startMinute;
        std::string className;
    };
    // Classes gathered per weekday, with index 0 for day 1. Each entry keeps its start minute and
    // the name it will be stored under.
    std::array<std::vector<Taken>, kDaysOfWeek> days;
    for (std::size_t i = 0; i < timetable.schedules.size(); ++i) {
        const CsesSchedule& s = timetable.schedules[i];
        // Schedules for all weeks are always kept; week-specific ones are kept only when they
        // match the chosen kind.
        if (pickWeeks && s.weeks != CsesWeeks::All && s.weeks != choice.weeks) {
            continue;
        }
        for (std::size_t j = 0; j < s.classes.size(); ++j) {
            const CsesClass& c = s.classes[j];
            // Classes of subjects that were not chosen are skipped without a message.
            if (std::find(choice.subjects.begin(), choice.subjects.end(), c.subject) == choice.subjects.end()) {
                continue;
            }
            std::string name;
            if (sharedName) {
                name = *sharedName;
            } else {
                const std::string at = classWhere(i, s.name, j);
                const auto converted = utf8ToGbk(c.subject);
                if (!converted) {
                    return refuse(at + gbk("的科目名称中有无法保存的字符，请填写班级名称。"));
                }
                if (converted->size() > kClassNameMaxBytes) {
                    return refuse(at + gbk("的科目名称") + quotedName(c.subject) +
                                  gbk("作班级名称太长（最多6个汉字或12个字母、数字），请填写班级名称。"));
                }
                name = *converted;
            }
            // readDocument accepts only 1 to 7 for enableDay, which keeps this index in range for
            // the timetables it produces.
            days[static_cast<std::size_t>(s.enableDay - 1)].push_back({c.startMinute, std::move(name)});
        }
    }

    for (int day = 1; day <= kDaysOfWeek; ++day) {
        auto& taken = days[static_cast<std::size_t>(day - 1)];
        if (taken.empty()) {
            continue;
        }
        // The stable sort orders the day by start time and keeps file order for classes that start
        // together.
        std::stable_sort(taken.begin(), taken.end(),
                         [](const Taken& a, const Taken& b) { return a.startMinute < b.startMinute; });
        std::vector<int> freeSlots;
        // Free record numbers are collected in ascending order. The k-th class of the day goes
        // into the k-th free record, so existing tasks are never overwritten.
        for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
            if (!occupied[static_cast<std::size_t>(day - 1)][static_cast<std::size_t>(record - 1)]) {
                freeSlots.push_back(record);
            }
        }
        // A day that cannot hold all its classes refuses the whole import. have is the count of
        // records that day already uses.
        if (taken.size() > freeSlots.size()) {
            const std::size_t have = ScheduleDatabase::kRecordCount - freeSlots.size();
            return refuse(gbk("星期") + std::to_string(day) + gbk("已有") + std::to_string(have) +
                          gbk("项任务，再导入") + std::to_string(taken.size()) + gbk("项就超过了一天最多15项任务。"));
        }
        for (std::size_t k = 0; k < taken.size(); ++k) {
            // Hours and minutes are split back from the start minute for the stored line, and the
            // part of the day follows the hour.
            const int hour = taken[k].startMinute / 60;
            const int minute = taken[k].startMinute % 60;
            // Lesson numbers cycle every five: the sixth class of a day gets 1, the seventh gets
            // 2.
            const int lesson = static_cast<int>(k % kLessonsPerDay) + 1;
            // With records 1 and 3 taken, a day's first three classes land in records 2, 4 and 5.
            const int slot = freeSlots[k];
            plan.lines.push_back(
                {day, slot,
                 ScheduleEntryLine::build(day, partOfDayText(partOfDayIndex(hour)), lessonNumberText(lesson),
                                          taken[k].className, hour, minute, slot)});
        }
    }
    // Refused when no chosen subject has a class in the kept schedules, so storing never runs with
    // nothing to write.
    if (plan.lines.empty()) {
        return refuse(gbk("所选科目在课表中没有课，没有导入任何课程。"));
    }
    return plan;
}

WeekOccupancy occupancyOf(ScheduleDatabase& table) {
    // Every slot starts free; a slot counts as occupied when its day field holds any text.
    WeekOccupancy occupied{};
    for (int day = 1; day <= kDaysOfWeek; ++day) {
        const std::string field = gbk("星期") + std::to_string(day);
        for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
            // Each read follows goToRecord, so the field is taken from that record.
            table.goToRecord(record);
            occupied[static_cast<std::size_t>(day - 1)][static_cast<std::size_t>(record - 1)] =
                !table.readText(field).empty();
        }
    }
    return occupied;
}

bool storeCsesImport(ScheduleDatabase& table, const CsesImportPlan& plan) {
    // Plans that carry a problem or have no lines are not written, and the result is false.
    if (!plan.problem.empty() || plan.lines.empty()) {
        return false;
    }
    std::vector<ScheduleDatabase::FieldWrite> writes;
    writes.reserve(plan.lines.size());
    for (const PlannedLine& p : plan.lines) {
        // Every line goes into one writeFields call in plan order, and the result is whatever that
        // call reports.
        writes.push_back({p.slot, p.weekday, p.line});
    }
    return table.writeFields(writes);
}

std::vector<std::string> storedWeek(ScheduleDatabase& table) {
    // The lines come out day by day, and in record order within each day; empty fields are
    // skipped.
    std::vector<std::string> lines;
    for (int day = 1; day <= kDaysOfWeek; ++day) {
        const std::string field = gbk("星期") + std::to_string(day);
        for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
            table.goToRecord(record);
            std::string line = table.readText(field);
            if (!line.empty()) {
                lines.push_back(std::move(line));
            }
        }
    }
    return lines;
}

std::string writeCses(const std::vector<std::string>& lines) {
    static const char* const kDayNames[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    struct Lesson {
        int startMinute;
        std::string subject;
    };
    std::map<int, std::vector<Lesson>> week;
    std::vector<std::string> subjects;
    for (const std::string& line : lines) {
        // Lines without a weekday from 1 to 7 are left out of the export, as are lines whose name
        // is empty or cannot be converted to UTF-8.
        const int day = ScheduleEntryLine::weekdayDigit(line);
        if (day < 1 || day > kDaysOfWeek) {
            continue;
        }
        // The name is read from its fixed column span and turned back into UTF-8 for the file.
        const std::string name = gbkToUtf8(storedClassName(line)).value_or(std::string());
        if (name.empty()) {
            continue;
        }
        week[day].push_back({ScheduleEntryLine::startHour(line) * 60 + ScheduleEntryLine::startMinute(line), name});
        // Subjects keep the order in which names first appear, each name listed once; the class
        // name doubles as the subject.
        if (std::find(subjects.begin(), subjects.end(), name) == subjects.end()) {
            subjects.push_back(name);
        }
    }

    YAML::Emitter out;
    out << YAML::BeginMap;
    // Written as the number 1, which readDocument reads back as the scalar text 1.
    out << YAML::Key << "version" << YAML::Value << 1;
    out << YAML::Key << "subjects" << YAML::Value << YAML::BeginSeq;
    for (const std::string& name : subjects) {
        out << YAML::BeginMap << YAML::Key << "name" << YAML::Value << name << YAML::EndMap;
    }
    out << YAML::EndSeq;
    out << YAML::Key << "schedules" << YAML::Value << YAML::BeginSeq;
    // std::map visits days in ascending order, so day 1 comes first and days without lessons get
    // no schedule.
    for (auto& [day, lessons] : week) {
        std::stable_sort(lessons.begin(), lessons.end(),
                         [](const Lesson& a, const Lesson& b) { return a.startMinute < b.startMinute; });
        out << YAML::BeginMap;
        out << YAML::Key << "name" << YAML::Value << kDayNames[day - 1];
        out << YAML::Key << "enable_day" << YAML::Value << day;
        // Stored lines carry no week kind, so every exported schedule applies to all weeks.
        out << YAML::Key << "weeks" << YAML::Value << "all";
        out << YAML::Key << "classes" << YAML::Value << YAML::BeginSeq;
        for (const Lesson& lesson : lessons) {
            // A lesson late in the evening ends at midnight at the latest, so the file stays a valid day.
            const int end = lesson.startMinute + kLessonLengthMinutes;
            out << YAML::BeginMap;
            out << YAML::Key << "subject" << YAML::Value << lesson.subject;
            // Quoted, so that no YAML reader takes the time for a number.
            out << YAML::Key << "start_time" << YAML::Value << YAML::DoubleQuoted << clockText(lesson.startMinute);
            out << YAML::Key << "end_time" << YAML::Value << YAML::DoubleQuoted
                << (end < 24 * 60 ? clockText(end) : clockText(24 * 60 - 1, 59));
            out << YAML::EndMap;
        }
        out << YAML::EndSeq << YAML::EndMap;
    }
    out << YAML::EndSeq;
    out << YAML::EndMap;
    // The emitted text gets a final newline.
    return std::string(out.c_str()) + "\n";
}

} // namespace tidelark
