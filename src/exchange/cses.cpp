/*
 * Reads CSES version 1 timetables from YAML, plans how the teacher's chosen subjects become class
 * lines, stores that plan, and writes the stored week back out as CSES. readCses decodes the bytes
 * (UTF-8, else GBK), parses the YAML and checks every field into a CsesTimetable, refusing the
 * whole file at the first fault with a GBK message. planCsesImport turns that timetable, the
 * choice, the stored week and its week rules into lines for free slots with lesson numbers, or
 * into a problem. storeCsesImport writes a plan only when it has no problem, together with the
 * changed week rules. writeCses goes the other way, from stored lines and week rules to a YAML
 * text.
 */
#include "exchange/cses.h"

#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "text/gbk.h"
#include "text/textops.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>

namespace tidelark {

namespace {

// Each part of the day numbers its lessons from 1 up to kLessonsPerDay; any later class keeps the
// last number.
constexpr int kDaysOfWeek = 7;
constexpr int kLessonsPerDay = 5;
// Beyond this the start time would leave its columns of the line.
constexpr std::size_t kClassNameMaxBytes = 12;

// A name of nothing but spaces (ASCII, tab or full-width) names nothing.
bool isBlank(std::string_view utf8) {
    // An empty name counts as blank too, since the loop never runs; a lone byte of the three-byte
    // full-width space makes the name not blank.
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (utf8[i] == ' ' || utf8[i] == '\t') {
            ++i;
        } else if (utf8.substr(i, 3) == "\xE3\x80\x80") {
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool isUtf8(std::string_view bytes) {
    std::size_t i = 0;
    const auto at = [&bytes](std::size_t k) {
        return static_cast<unsigned char>(bytes[k]);
    };
    while (i < bytes.size()) {
        const unsigned char b = at(i);
        // `extra` is the count of continuation bytes after the lead; low and high bound only the
        // first of them, which is where overlong forms and surrogates show.
        std::size_t extra = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            extra = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            extra = 2;
            // After E0 the next byte must be A0 or above, else the form is overlong; after ED it
            // stops at 9F, so U+D800-DFFF never pass.
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            extra = 3;
            // After F0 the next byte starts at 90 (no overlong form); after F4 it stops at 8F, so
            // nothing past U+10FFFF passes.
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            // C0, C1 and F5-FF never lead a sequence, and a continuation byte 80-BF standing alone
            // fails here as well.
            return false;
        }
        // The last continuation byte sits at i + extra, so it must lie below the size: an E4 lead
        // at index 0 of a two-byte text fails.
        if (i + extra >= bytes.size()) {
            return false; // cut off at the end
        }
        if (at(i + 1) < low || at(i + 1) > high) {
            return false;
        }
        for (std::size_t k = 2; k <= extra; ++k) {
            if (at(i + k) < 0x80 || at(i + k) > 0xBF) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

// A name from the file, quoted, for a message; nothing when GBK cannot show it.
std::string quotedName(std::string_view utf8) {
    // An empty name also gives an empty string, so a message simply reads on without the quotes.
    const auto text = utf8ToGbk(utf8);
    if (!text || text->empty()) {
        return {};
    }
    return gbk("“") + *text + gbk("”");
}

// An ordinal for messages from a zero-based index: 0 gives 第1个.
std::string nth(std::size_t index) {
    return gbk("第") + std::to_string(index + 1) + gbk("个");
}

std::string scheduleWhere(std::size_t index, std::string_view name) {
    return nth(index) + gbk("课表") + quotedName(name);
}

// For schedule 0 named 周一 and class 2 this gives 第1个课表“周一”的第3节课.
std::string classWhere(std::size_t schedule, std::string_view name, std::size_t cls) {
    return scheduleWhere(schedule, name) + gbk("的第") + std::to_string(cls + 1) + gbk("节课");
}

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

// A missing or null field reads as empty text; a list or map sets wrongType and gives nothing. The
// flag is only ever set, never cleared, so a caller can read several fields and check it once.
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
    // Only exactly HH:MM:SS with two digits each passes: "8:05:00" or "08:05" fail. Seconds must
    // be 00-59 but are dropped, so "08:05:30" gives 485.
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
    if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    return parts[0] * 60 + parts[1];
}

std::string clockText(int minutes, int seconds = 0) {
    char buffer[32];
    // Hours are not wrapped, so a caller must keep minutes below 1440 for a valid clock.
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", minutes / 60, minutes % 60, seconds);
    return buffer;
}

// "8时5分" (GBK), as the teacher reads a start time elsewhere in the program.
std::string clockMinuteWords(int minutes) {
    // No zero padding: 485 gives 8时5分.
    return std::to_string(minutes / 60) + gbk("时") + std::to_string(minutes % 60) + gbk("分");
}

std::optional<CsesWeeks> weeksOf(std::string_view text) {
    // The match is exact and lower case only: "Odd" or "ALL" is no kind.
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

// A result with no timetable and the problem; readAsGbk stays false.
CsesReadResult refused(std::string problem) {
    return {std::nullopt, std::move(problem)};
}

// Checks run in a fixed order and stop at the first fault, so the message names only that one, and
// no part of a faulty file is returned.
CsesReadResult readDocument(const YAML::Node& root) {
    if (!root.IsMap()) {
        return refused(notCses(gbk("文件内容不是CSES的格式。")));
    }
    const auto version = scalar(root, "version");
    if (!version) {
        return refused(notCses(gbk("缺少版本号（version）。")));
    }
    // The version is compared as text, so 1.0 or 01 is refused.
    if (*version != "1") {
        return refused(notCses(gbk("只能导入第1版（version: 1）的课表。")));
    }

    CsesTimetable timetable;
    const YAML::Node subjects = root["subjects"];
    if (!subjects.IsDefined() || !subjects.IsSequence()) {
        return refused(notCses(gbk("缺少科目列表（subjects）。")));
    }
    const YAML::Node schedules = root["schedules"];
    if (!schedules.IsDefined() || !schedules.IsSequence()) {
        return refused(notCses(gbk("缺少课表列表（schedules）。")));
    }
    // Counted before anything is copied: aliases let a small file name one list
    // of classes thousands of times over.
    const std::string bound = std::to_string(kMaxCsesEntries);
    const std::string tooMany = gbk("，远多于一份课表，没有导入。");
    if (subjects.size() > kMaxCsesEntries) {
        return refused(notCses(gbk("科目多于") + bound + gbk("个") + tooMany));
    }
    if (schedules.size() > kMaxCsesEntries) {
        return refused(notCses(gbk("课表多于") + bound + gbk("个") + tooMany));
    }
    std::size_t classCount = 0;
    // A running total over all schedules: three lists of 2000 classes pass at 4000 and stop at
    // 6000. A schedule that is not a map, or has no class list, adds nothing here and is refused
    // by the loop below.
    for (std::size_t i = 0; i < schedules.size(); ++i) {
        const YAML::Node classes = schedules[i].IsMap() ? schedules[i]["classes"] : YAML::Node();
        if (classes.IsDefined() && classes.IsSequence()) {
            classCount += classes.size();
            if (classCount > kMaxCsesEntries) {
                return refused(notCses(gbk("课程多于") + bound + gbk("节") + tooMany));
            }
        }
    }

    // Filled as subjects are read, so each class's subject can be looked up later; blank names are
    // refused, so a class with no subject (read as empty text) never matches.
    std::unordered_set<std::string> subjectNames;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const YAML::Node s = subjects[i];
        const std::string where = nth(i) + gbk("科目");
        if (!s.IsMap()) {
            return refused(notCses(where + gbk("的格式不对。")));
        }
        CsesSubject subject;
        const auto name = scalar(s, "name");
        if (!name || isBlank(*name)) {
            return refused(notCses(where + gbk("没有名称（name）。")));
        }
        subject.name = *name;
        bool wrongType = false;
        subject.simplifiedName = optionalText(s, "simplified_name", wrongType).value_or(std::string());
        subject.teacher = optionalText(s, "teacher", wrongType).value_or(std::string());
        subject.room = optionalText(s, "room", wrongType).value_or(std::string());
        // One check after all three reads is enough, since optionalText only raises the flag.
        if (wrongType) {
            return refused(notCses(where + quotedName(subject.name) + gbk("的简称、教师或教室不是文字。")));
        }
        // The duplicate check comes after the type check, so a repeated subject with a mistyped
        // field is reported for the type.
        if (!subjectNames.insert(subject.name).second) {
            return refused(notCses(where + quotedName(subject.name) + gbk("与前面的科目重名。")));
        }
        timetable.subjects.push_back(std::move(subject));
    }

    for (std::size_t i = 0; i < schedules.size(); ++i) {
        const YAML::Node s = schedules[i];
        if (!s.IsMap()) {
            return refused(notCses(nth(i) + gbk("课表的格式不对。")));
        }
        CsesSchedule schedule;
        // The name is optional; when it is empty, places in messages leave out its quotes.
        schedule.name = scalar(s, "name").value_or(std::string());
        const std::string where = scheduleWhere(i, schedule.name);
        const auto day = scalar(s, "enable_day");
        // One character only: 01, 1.0 or a digit outside 1-7 is refused.
        if (!day || day->size() != 1 || (*day)[0] < '1' || (*day)[0] > '7') {
            return refused(notCses(where + gbk("的星期（enable_day）须为1到7。")));
        }
        schedule.enableDay = (*day)[0] - '0';
        const auto weeks = scalar(s, "weeks");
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
            if (subjectNames.count(cls.subject) == 0) {
                return refused(notCses(at + gbk("的科目") + quotedName(cls.subject) + gbk("不在科目列表中。")));
            }
            const auto start = scalar(c, "start_time");
            const auto startMinute = start ? clockTime(*start) : std::nullopt;
            if (!startMinute) {
                return refused(notCses(at + gbk("的开始时间") + quotedName(start.value_or(std::string())) +
                                       gbk("不是“时:分:秒”（HH:MM:SS）的写法。")));
            }
            // The end time is read only to be checked; just the start minute is kept.
            const auto end = scalar(c, "end_time");
            if (!end || !clockTime(*end)) {
                return refused(notCses(at + gbk("的结束时间") + quotedName(end.value_or(std::string())) +
                                       gbk("不是“时:分:秒”（HH:MM:SS）的写法。")));
            }
            // "08:45:00" against "09:00:00": the fixed form sorts as the clock does.
            if (*end < *start) {
                // Equal times pass, so a class of no length is kept.
                return refused(notCses(at + gbk("的结束时间") + quotedName(*end) + gbk("早于开始时间") +
                                       quotedName(*start) + gbk("。")));
            }
            cls.startMinute = *startMinute;
            schedule.classes.push_back(std::move(cls));
        }
        timetable.schedules.push_back(std::move(schedule));
    }
    return {std::move(timetable), {}};
}

} // namespace

bool CsesTimetable::hasOddAndEvenWeeks() const {
    // True only when there is at least one odd-week and at least one even-week schedule; all-week
    // schedules do not count.
    const auto has = [this](CsesWeeks kind) {
        return std::any_of(schedules.begin(), schedules.end(),
                           [kind](const CsesSchedule& s) { return s.weeks == kind; });
    };
    return has(CsesWeeks::Odd) && has(CsesWeeks::Even);
}

CsesReadResult readCses(std::string_view fileBytes) {
    std::string text(fileBytes);
    bool readAsGbk = false;
    // UTF-8 is tried first and plain ASCII passes it, so only a file with bytes that are not valid
    // UTF-8 is read as GBK.
    if (!isUtf8(text)) {
        auto converted = gbkToUtf8(text);
        if (!converted) {
            return refused(gbk("文件不是 UTF-8 或 GBK 编码的文本。"));
        }
        text = std::move(*converted);
        readAsGbk = true;
    }
    CsesReadResult result;
    try {
        result = readDocument(YAML::Load(text));
    } catch (const YAML::Exception& e) {
        std::string where;
        if (e.mark.line >= 0) {
            where = gbk("第") + std::to_string(e.mark.line + 1) + gbk("行");
        }
        return refused(notCses(gbk("YAML格式有误") + (where.empty() ? "" : gbk("（") + where + gbk("）")) + gbk("。")));
    } catch (const std::bad_alloc&) {
        return refused(gbk("这个文件太大或太复杂，内存不够读取它，没有导入。"));
    } catch (const std::exception&) {
        return refused(notCses(gbk("文件无法读取。")));
    }
    // The encoding is reported only for a file that was read, so a refused GBK file says nothing
    // of it.
    result.readAsGbk = readAsGbk && result.timetable.has_value();
    return result;
}

std::string csesClassNameOf(const CsesSubject& subject) {
    // The full name is tried first; the simplified name only when the full one cannot be
    // converted, is blank or is over 12 bytes. An empty simplified name counts as blank and is
    // never chosen. The result is GBK.
    for (const std::string* name : {&subject.name, &subject.simplifiedName}) {
        const auto converted = utf8ToGbk(*name);
        if (converted && !isBlank(*name) && converted->size() <= kClassNameMaxBytes) {
            return *converted;
        }
    }
    return {};
}

namespace {

WeekRule weekRuleFor(CsesWeeks weeks) {
    switch (weeks) {
    case CsesWeeks::Odd:
        return WeekRule::Odd;
    case CsesWeeks::Even:
        return WeekRule::Even;
    case CsesWeeks::All:
        break;
    }
    return WeekRule::Every;
}

// Two classes meet unless one is held in odd weeks and the other in even weeks.
bool weeksMeet(WeekRule a, WeekRule b) {
    // Every meets anything, and Odd meets only Odd; Odd and Even never meet.
    return a == WeekRule::Every || b == WeekRule::Every || a == b;
}

} // namespace

CsesImportPlan planCsesImport(const CsesTimetable& timetable, const CsesImportChoice& choice, const StoredWeek& stored,
                              const WeekRules& storedRules) {
    CsesImportPlan plan;
    // Returns a copy of the plan with no lines, so a refused plan can never be stored; notes
    // gathered so far stay in it.
    const auto refuse = [&plan](std::string problem) {
        plan.lines.clear();
        plan.problem = std::move(problem);
        return plan;
    };
    if (choice.subjects.empty()) {
        return refuse(gbk("请至少选择一个科目。"));
    }
    // Without a choice of one kind, odd and even weeks are both kept, each as its own weeks.
    const bool pickWeeks = choice.weeks != CsesWeeks::All;

    std::optional<std::string> sharedName;
    if (!choice.className.empty()) {
        // The shared name meets the same limits as a subject name: GBK can write it, it is not
        // only spaces, and it is at most 12 bytes, where GBK writes a Chinese character in two.
        sharedName = utf8ToGbk(choice.className);
        if (!sharedName) {
            return refuse(gbk("班级名称中有无法保存的字符，请换一种写法。"));
        }
        if (removeSpaces(*sharedName).empty()) {
            return refuse(gbk("请填写班级名称，或留空以科目名称为班级。"));
        }
        if (sharedName->size() > kClassNameMaxBytes) {
            return refuse(gbk("班级名称太长：最多6个汉字或12个字母、数字。"));
        }
    }

    // Used only to find a class's subject; reading refused repeated names, so each name maps to
    // one subject.
    std::unordered_map<std::string, const CsesSubject*> subjectsByName;
    for (const CsesSubject& subject : timetable.subjects) {
        subjectsByName.emplace(subject.name, &subject);
    }
    const std::unordered_set<std::string> chosen(choice.subjects.begin(), choice.subjects.end());

    struct Lesson {
        int startMinute = 0;
        std::string className; // GBK
        int part = 0;          // 0 早上, 1 下午, 2 晚上
        bool stored = false;
        WeekRule weeks = WeekRule::Every;
    };
    // Classes taken from the file, with weekday 1-7 at index 0-6; the reader keeps enableDay in
    // 1-7.
    std::array<std::vector<Lesson>, kDaysOfWeek> days;
    std::unordered_set<std::string> simplifiedNoted;
    bool anyChosenClass = false;
    for (std::size_t i = 0; i < timetable.schedules.size(); ++i) {
        const CsesSchedule& s = timetable.schedules[i];
        // With a kind chosen, schedules of the other kind are left out and all-week ones kept;
        // with All, every schedule is taken.
        if (pickWeeks && s.weeks != CsesWeeks::All && s.weeks != choice.weeks) {
            continue;
        }
        for (std::size_t j = 0; j < s.classes.size(); ++j) {
            const CsesClass& c = s.classes[j];
            if (chosen.count(c.subject) == 0) {
                continue;
            }
            anyChosenClass = true;
            std::string name;
            if (sharedName) {
                name = *sharedName;
            } else {
                const auto found = subjectsByName.find(c.subject);
                // Reading refused blank names, so when the full name does not fit, `fitting` here
                // is the simplified name or empty.
                const std::string fitting = found != subjectsByName.end() ? csesClassNameOf(*found->second) : "";
                const auto converted = utf8ToGbk(c.subject);
                if (converted && converted->size() <= kClassNameMaxBytes) {
                    name = *converted;
                } else if (!fitting.empty()) {
                    // The full name has no room in the line; its simplified name has.
                    name = fitting;
                    // Only one note per subject, however many of its classes use the simplified
                    // name.
                    if (simplifiedNoted.insert(c.subject).second) {
                        plan.notes.push_back(gbk("科目") + quotedName(c.subject) + gbk("的名称太长，以简称“") + name +
                                             gbk("”作班级名称。"));
                    }
                } else {
                    // One class that cannot be named refuses the whole import, and the message
                    // says whether GBK cannot write the name or it is too long.
                    const std::string at = classWhere(i, s.name, j);
                    if (!converted) {
                        return refuse(at + gbk("的科目名称中有无法保存的字符，请填写班级名称。"));
                    }
                    return refuse(at + gbk("的科目名称") + quotedName(c.subject) +
                                  gbk("作班级名称太长（最多6个汉字或12个字母、数字），请填写班级名称。"));
                }
            }
            const int hour = c.startMinute / 60;
            // With a kind chosen, every class becomes every-week, since only that kind was taken;
            // otherwise each keeps its schedule's kind.
            days[static_cast<std::size_t>(s.enableDay - 1)].push_back(
                {c.startMinute, std::move(name), partOfDayIndex(hour), false,
                 pickWeeks ? WeekRule::Every : weekRuleFor(s.weeks)});
        }
    }
    // Reached when the chosen subjects have classes only in schedules left out, e.g. only in
    // even-week ones when Odd was chosen.
    if (!anyChosenClass) {
        return refuse(gbk("所选科目在课表中没有课，没有导入任何课程。"));
    }

    // A day with nothing from the file is not read at all, so its stored classes need no room
    // check.
    for (int day = 1; day <= kDaysOfWeek; ++day) {
        auto& taken = days[static_cast<std::size_t>(day - 1)];
        if (taken.empty()) {
            continue;
        }
        // The sort is stable, so classes at one minute keep their file order, which the numbering
        // below relies on for the earlier-listed first.
        std::stable_sort(taken.begin(), taken.end(),
                         [](const Lesson& a, const Lesson& b) { return a.startMinute < b.startMinute; });

        // The day as it stands: the stored classes, then each class accepted from the file.
        std::vector<Lesson> week;
        std::vector<int> freeSlots;
        const std::string dayText = gbk("星期") + std::to_string(day);
        // Stored lines go into `week` first, so indexes below storedCount are stored classes and
        // the rest come from the file; free slots are collected in rising record order.
        for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
            const std::string& line = stored[static_cast<std::size_t>(day - 1)][static_cast<std::size_t>(record - 1)];
            if (line.empty()) {
                freeSlots.push_back(record);
                continue;
            }
            const int hour = ScheduleEntryLine::startHour(line);
            int part = partOfDayIndex(hour);
            for (int p = 0; p < 3; ++p) {
                if (midText(line, 10, 4) == partOfDayText(p)) {
                    part = p; // as the teacher filed it
                }
            }
            week.push_back({hour * 60 + ScheduleEntryLine::startMinute(line), ScheduleEntryLine::storedClassName(line),
                            part, true, weekRuleOf(storedRules, line)});
        }
        const std::size_t storedCount = week.size();

        // Each lesson is compared with the stored classes and with those already accepted, so
        // repeats within the file count too: one class name at one minute in an all-week and an
        // odd-week schedule is taken once.
        for (Lesson& lesson : taken) {
            const auto sameStart = [&lesson](const Lesson& other) {
                return other.startMinute == lesson.startMinute && weeksMeet(other.weeks, lesson.weeks);
            };
            const auto same = std::find_if(week.begin(), week.end(), [&](const Lesson& other) {
                return sameStart(other) && other.className == lesson.className;
            });
            if (same != week.end()) {
                ++plan.skippedDuplicates;
                continue;
            }
            // A clash is a class at the same minute whose weeks meet but whose name differs; it is
            // listed even when imported, and its partner may itself come from the file.
            const auto other = std::find_if(week.begin(), week.end(), sameStart);
            if (other != week.end()) {
                plan.clashes.push_back(
                    {dayText + " " + clockMinuteWords(lesson.startMinute) + " " + lesson.className, other->className});
                if (!choice.importClashes) {
                    continue;
                }
            }
            week.push_back(lesson);
        }

        // Example: 12 stored classes leave 3 free slots, so accepting 4 refuses the whole import.
        const std::size_t accepted = week.size() - storedCount;
        if (accepted > freeSlots.size()) {
            return refuse(gbk("星期") + std::to_string(day) + gbk("已有") + std::to_string(storedCount) +
                          gbk("项任务，再导入") + std::to_string(accepted) + gbk("项就超过了一天最多15项任务。"));
        }
        std::array<bool, 3> capped{};
        for (std::size_t k = storedCount; k < week.size(); ++k) {
            const Lesson& lesson = week[k];
            // Its place among the day's classes of the same part, earlier ones
            // first; at the same minute the stored and the earlier-listed first.
            // An odd-week and an even-week class at one minute take one place.
            std::map<int, std::array<int, 3>> before; // minute -> classes of every, odd, even weeks
            // Counts the same-part classes that come before this one: any at an earlier minute,
            // stored or not, and at the same minute only those placed earlier whose weeks meet.
            for (std::size_t o = 0; o < week.size(); ++o) {
                const Lesson& other = week[o];
                if (o != k && other.part == lesson.part &&
                    (other.startMinute < lesson.startMinute ||
                     (other.startMinute == lesson.startMinute && o < k && weeksMeet(other.weeks, lesson.weeks)))) {
                    // The index is WeekRule's declaration order: Every 0, Odd 1, Even 2.
                    ++before[other.startMinute][static_cast<std::size_t>(other.weeks)];
                }
            }
            // Each minute adds its every-week classes plus the larger of its odd and even counts,
            // since an odd and an even class share a place: {480: 0,1,1; 525: 1,0,0} gives 1 + 1 +
            // 1 = 3.
            int place = 1;
            for (const auto& [minute, kinds] : before) {
                place += kinds[0] + std::max(kinds[1], kinds[2]);
            }
            if (place > kLessonsPerDay) {
                capped[static_cast<std::size_t>(lesson.part)] = true;
            }
            const int hour = lesson.startMinute / 60;
            // Accepted lessons take free slots in time order, the k-th accepted one the k-th
            // lowest free record; the room check above keeps this index in range.
            const int slot = freeSlots[k - storedCount];
            plan.lines.push_back({day, slot,
                                  ScheduleEntryLine::build(day, partOfDayText(lesson.part),
                                                           lessonNumberText(std::min(place, kLessonsPerDay)),
                                                           lesson.className, hour, lesson.startMinute % 60, slot),
                                  lesson.weeks});
        }
        // One note per part of the day that passed five, not one per class.
        for (int p = 0; p < 3; ++p) {
            if (capped[static_cast<std::size_t>(p)]) {
                // The line has one digit for the lesson number.
                plan.notes.push_back(dayText + partOfDayText(p) + gbk("的课多于5节，第5节以后的课都记为第5节。"));
            }
        }
    }
    // The count covers every clash found, on all days.
    if (!plan.clashes.empty() && !choice.importClashes) {
        plan.notes.push_back(gbk("跳过") + std::to_string(plan.clashes.size()) + gbk("节与已有的课同时开始的课。"));
    }
    return plan;
}

StoredWeek storedWeekOf(ScheduleDatabase& table) {
    return table.readWeek();
}

bool storeCsesImport(ScheduleDatabase& table, const CsesImportPlan& plan) {
    // A refused or empty plan writes nothing and reports false.
    if (!plan.problem.empty() || plan.lines.empty()) {
        return false;
    }
    std::vector<ScheduleDatabase::FieldWrite> writes;
    writes.reserve(plan.lines.size());
    // The rules start from those stored, so slots the import does not touch keep theirs; each
    // planned slot then gets its line's rule, and Every removes any rule left on that slot.
    const WeekRules storedRules = loadWeekRules(table);
    WeekRules rules = storedRules;
    for (const PlannedLine& p : plan.lines) {
        writes.push_back({p.slot, p.weekday, p.line});
        rules = withWeekRule(std::move(rules), p.weekday, p.slot, p.weeks);
    }
    // The lines and the rule change go to a single writeFields call; when the rules end up
    // unchanged, no extra is written.
    return table.writeFields(writes, weekRulesChange(storedRules, rules));
}

// Reads the column named 星期N of each record 1 to kRecordCount and keeps only non-empty lines, so
// positions are dropped, while weekRuleOf can still find a line's rule from its weekday digit and
// slot.
std::vector<std::string> storedWeek(ScheduleDatabase& table) {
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

std::string writeCses(const std::vector<std::string>& lines, int lessonLengthMinutes, const WeekRules& rules) {
    static const char* const kDayNames[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    struct Lesson {
        int startMinute;
        std::string subject;
    };
    // By weekday, then every, odd and even weeks.
    std::map<std::pair<int, WeekRule>, std::vector<Lesson>> week;
    std::vector<std::string> subjects;
    // A line whose weekday digit lies outside 1-7, or whose class name is empty or cannot be
    // converted to UTF-8, is left out.
    for (const std::string& line : lines) {
        const int day = ScheduleEntryLine::weekdayDigit(line);
        if (day < 1 || day > kDaysOfWeek) {
            continue;
        }
        const std::string name = gbkToUtf8(ScheduleEntryLine::storedClassName(line)).value_or(std::string());
        if (name.empty()) {
            continue;
        }
        week[{day, weekRuleOf(rules, line)}].push_back(
            {ScheduleEntryLine::startHour(line) * 60 + ScheduleEntryLine::startMinute(line), name});
        // Each subject is listed once, in order of first appearance; a name used on several days
        // is one subject.
        if (std::find(subjects.begin(), subjects.end(), name) == subjects.end()) {
            subjects.push_back(name);
        }
    }

    YAML::Emitter out;
    out << YAML::BeginMap;
    out << YAML::Key << "version" << YAML::Value << 1;
    out << YAML::Key << "subjects" << YAML::Value << YAML::BeginSeq;
    for (const std::string& name : subjects) {
        out << YAML::BeginMap << YAML::Key << "name" << YAML::Value << YAML::DoubleQuoted << name << YAML::EndMap;
    }
    out << YAML::EndSeq;
    out << YAML::Key << "schedules" << YAML::Value << YAML::BeginSeq;
    // The map's order gives schedules by weekday, and within a day every-week before odd before
    // even.
    for (auto& [dayAndWeeks, lessons] : week) {
        const auto [day, weeks] = dayAndWeeks;
        std::stable_sort(lessons.begin(), lessons.end(),
                         [](const Lesson& a, const Lesson& b) { return a.startMinute < b.startMinute; });
        out << YAML::BeginMap;
        const char* const kinds[] = {"all", "odd", "even"};
        const char* const kindNames[] = {"", "（单周）", "（双周）"};
        // WeekRule's order Every, Odd, Even matches the arrays' all, odd, even.
        const auto kind = static_cast<std::size_t>(weeks);
        out << YAML::Key << "name" << YAML::Value << YAML::DoubleQuoted
            << std::string(kDayNames[day - 1]) + kindNames[kind];
        out << YAML::Key << "enable_day" << YAML::Value << day;
        out << YAML::Key << "weeks" << YAML::Value << kinds[kind];
        out << YAML::Key << "classes" << YAML::Value << YAML::BeginSeq;
        for (const Lesson& lesson : lessons) {
            // A lesson late in the evening ends at midnight at the latest, so the file stays a valid day.
            const int end = lesson.startMinute + lessonLengthMinutes;
            out << YAML::BeginMap;
            // Quoted, so that no YAML reader takes a name such as 007 or yes, or a
            // time, for a number or a flag.
            out << YAML::Key << "subject" << YAML::Value << YAML::DoubleQuoted << lesson.subject;
            out << YAML::Key << "start_time" << YAML::Value << YAML::DoubleQuoted << clockText(lesson.startMinute);
            // A 45-minute lesson at 23:30 ends at 1410 + 45 = 1455, past midnight, so 23:59:59 is
            // written instead of 24:15:00, which clockTime would refuse on reading.
            out << YAML::Key << "end_time" << YAML::Value << YAML::DoubleQuoted
                << (end < 24 * 60 ? clockText(end) : clockText(24 * 60 - 1, 59));
            out << YAML::EndMap;
        }
        out << YAML::EndSeq << YAML::EndMap;
    }
    out << YAML::EndSeq;
    out << YAML::EndMap;
    // The emitter's text with a closing newline.
    return std::string(out.c_str()) + "\n";
}

} // namespace tidelark
