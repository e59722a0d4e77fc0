#pragma once

#include "calendar/specialdays.h"
#include "store/scheduledatabase.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidelark {

// Many schools alternate some lessons by week: a class may be held every week,
// in odd weeks only or in even weeks only. Weeks count from the Monday of the
// term's first week; the class line itself keeps its fixed layout, and the
// week of a slot is kept beside it in the schedule's file.
enum class WeekRule { Every, Odd, Even };

// The rule of each slot that is not every week: (weekday 1-7, record 1-15) -> rule.
using WeekRules = std::map<std::pair<int, int>, WeekRule>;

// The number of the term week `date` lies in: 1 for the Monday-to-Sunday week
// that holds `termStart` (whatever its weekday), counting on from there.
// Nothing for a date before that week. Special days do not shift it: a
// make-up Sunday belongs to the week of its own date.
std::optional<int> termWeekNumber(CalendarDate termStart, CalendarDate date);

// Whether a class of `rule` is held in term week `week`; without a week
// number (no term start set, or before the term) every class is.
bool runsInWeek(WeekRule rule, std::optional<int> week);

// "每周", "单周", "双周" (GBK).
std::string weekRuleText(WeekRule rule);

// Stored form, "1.3=odd;5.2=even"; unreadable pieces are skipped, and a slot
// held every week is simply not named.
std::string encodeWeekRules(const WeekRules& rules);
WeekRules decodeWeekRules(std::string_view text);

// The rules with the slot's rule set (Every removes it).
WeekRules withWeekRule(WeekRules rules, int weekday, int slot, WeekRule rule);

// The rule of a class line, by its weekday digit and slot number.
WeekRule weekRuleOf(const WeekRules& rules, std::string_view line);

// The key the rules are kept under in the schedule's extras, and the write
// that stores them, for a transaction together with the class lines.
inline constexpr std::string_view kWeekRulesKey = "week_rules";
ScheduleDatabase::ExtraWrite weekRulesWrite(const WeekRules& rules);
// The writes that take the stored rules to `wanted`: none when they are the
// same, so a schedule of every-week classes is stored exactly as it always was.
std::vector<ScheduleDatabase::ExtraWrite> weekRulesChange(const WeekRules& stored, const WeekRules& wanted);

WeekRules loadWeekRules(const ScheduleDatabase& table);

// The date of the term's first Monday (学期第一周), or nothing when unset.
std::optional<CalendarDate> loadTermStart(const ScheduleDatabase& table);
bool saveTermStart(ScheduleDatabase& table, std::optional<CalendarDate> start);

// Which classes run on one day: the term week of the day and every slot's rule.
struct WeekOfDay {
    std::optional<int> week;
    WeekRules rules;
    // Whether the class of this line is held this week (an empty line is not a class).
    bool runs(std::string_view line) const;
};
WeekOfDay weekOfDay(const ScheduleDatabase& table, CalendarDate day);

} // namespace tidelark
