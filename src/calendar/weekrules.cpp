/*
 * Works out a date's week of term and which schedule slots run only in odd or only in even weeks.
 * The rules are keyed by a (weekday, slot) pair holding Odd or Even, and are stored as text in the
 * schedule database under kWeekRulesKey. Every is never kept, so a slot with no entry runs each
 * week. The term's start date is stored beside the rules. weekOfDay reads both for one day, and
 * runs() then decides each schedule line from the weekday and slot that ScheduleEntryLine reads
 * from it.
 */
#include "calendar/weekrules.h"

#include "platform/bellclock.h"
#include "store/entryline.h"
#include "text/gbk.h"
#include "text/textops.h"

namespace tidelark {

namespace {

constexpr std::string_view kTermStartKey = "term_start";

long long dayNumber(CalendarDate d) {
    return daysSinceEpoch(d.year, d.month, d.day);
}

std::optional<int> smallNumber(std::string_view text) {
    return text.size() <= 2 ? asciiDigits(text) : std::nullopt;
}

} // namespace

std::optional<int> termWeekNumber(CalendarDate termStart, CalendarDate date) {
    // Weeks run Monday to Sunday: count from the Monday of the start's week.
    const long long firstMonday = dayNumber(termStart) - (termStart.weekday() - 1);
    const long long days = dayNumber(date) - firstMonday;
    // Dates before that Monday have no week number.
    if (days < 0) {
        return std::nullopt;
    }
    return static_cast<int>(days / 7 + 1);
}

bool runsInWeek(WeekRule rule, std::optional<int> week) {
    // With no week number every rule runs, so no class is lost before a term start is set.
    // Otherwise Odd runs in weeks 1, 3, 5 and Even in weeks 2, 4, 6.
    if (rule == WeekRule::Every || !week) {
        return true;
    }
    return (*week % 2 == 1) == (rule == WeekRule::Odd);
}

std::string weekRuleText(WeekRule rule) {
    switch (rule) {
    case WeekRule::Odd:
        return gbk("单周");
    case WeekRule::Even:
        return gbk("双周");
    case WeekRule::Every:
        break;
    }
    return gbk("每周");
}

std::string encodeWeekRules(const WeekRules& rules) {
    std::string text;
    for (const auto& [slot, rule] : rules) {
        // Every is skipped, so rules holding only Every store as an empty string. The other
        // entries become pieces like "1.3=odd", joined by ';'.
        if (rule == WeekRule::Every) {
            continue;
        }
        if (!text.empty()) {
            text += ';';
        }
        text += std::to_string(slot.first) + '.' + std::to_string(slot.second) + '=' +
                (rule == WeekRule::Odd ? "odd" : "even");
    }
    return text;
}

WeekRules decodeWeekRules(std::string_view text) {
    WeekRules rules;
    while (!text.empty()) {
        const std::size_t end = text.find(';');
        const std::string_view piece = text.substr(0, end);
        // Without a ';' the rest is the last piece, and the text becomes empty, which ends the
        // loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::size_t dot = piece.find('.');
        const std::size_t equals = piece.find('=');
        // A '.' must come before '=', so "3=odd" or "odd=1.2" is skipped.
        if (dot == std::string_view::npos || equals == std::string_view::npos || equals < dot) {
            continue;
        }
        // Each number is at most two ASCII digits and must lie within the database's days of the
        // week and its record count.
        const auto weekday = smallNumber(piece.substr(0, dot));
        const auto slot = smallNumber(piece.substr(dot + 1, equals - dot - 1));
        const std::string_view kind = piece.substr(equals + 1);
        if (!weekday || !slot || *weekday < 1 || *weekday > ScheduleDatabase::kDaysOfWeek || *slot < 1 ||
            *slot > ScheduleDatabase::kRecordCount) {
            continue;
        }
        // Any kind other than exactly "odd" or "even" is skipped; a later piece for the same slot
        // overwrites an earlier one.
        if (kind == "odd") {
            rules[{*weekday, *slot}] = WeekRule::Odd;
        } else if (kind == "even") {
            rules[{*weekday, *slot}] = WeekRule::Even;
        }
    }
    return rules;
}

WeekRules withWeekRule(WeekRules rules, int weekday, int slot, WeekRule rule) {
    // Setting Every removes the entry, which keeps Every out of the rules just as encodeWeekRules
    // expects.
    if (rule == WeekRule::Every) {
        rules.erase({weekday, slot});
    } else {
        rules[{weekday, slot}] = rule;
    }
    return rules;
}

WeekRule weekRuleOf(const WeekRules& rules, std::string_view line) {
    // The line's weekday digit and slot number form the key; a slot with no entry runs every week.
    const auto found = rules.find({ScheduleEntryLine::weekdayDigit(line), ScheduleEntryLine::slotNumber(line)});
    return found == rules.end() ? WeekRule::Every : found->second;
}

ScheduleDatabase::ExtraWrite weekRulesWrite(const WeekRules& rules) {
    return {std::string(kWeekRulesKey), encodeWeekRules(rules)};
}

std::vector<ScheduleDatabase::ExtraWrite> weekRulesChange(const WeekRules& stored, const WeekRules& wanted) {
    // Unchanged rules give an empty list and so cause no write. Otherwise the whole encoded set
    // replaces the stored one.
    if (stored == wanted) {
        return {};
    }
    return {weekRulesWrite(wanted)};
}

WeekRules loadWeekRules(const ScheduleDatabase& table) {
    return decodeWeekRules(table.readExtra(kWeekRulesKey));
}

std::optional<CalendarDate> loadTermStart(const ScheduleDatabase& table) {
    return CalendarDate::parse(table.readExtra(kTermStartKey));
}

bool saveTermStart(ScheduleDatabase& table, std::optional<CalendarDate> start) {
    // An unset start is written as an empty string, which parse refuses, so loadTermStart then
    // gives nothing.
    return table.writeExtra(kTermStartKey, start ? start->text() : std::string());
}

bool WeekOfDay::runs(std::string_view line) const {
    // An empty line never runs, whatever the rules say.
    return !line.empty() && runsInWeek(weekRuleOf(rules, line), week);
}

WeekOfDay weekOfDay(const ScheduleDatabase& table, CalendarDate day) {
    WeekOfDay w;
    // Without a readable term start the week stays unset, and every line runs.
    if (const auto start = loadTermStart(table)) {
        w.week = termWeekNumber(*start, day);
    }
    // Without a week number every class runs: the rules need not be read.
    if (w.week) {
        w.rules = loadWeekRules(table);
    }
    return w;
}

} // namespace tidelark
