#pragma once

#include "platform/clock.h"

// Qt's moc reads this header with the C++17 definitions CMake gives it, and cannot
// parse the C++20 standard library behind <compare>; the compiler always sees it.
#ifndef Q_MOC_RUN
#include <compare>
#endif
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidelark {

class ScheduleDatabase;

// A day of the calendar.
struct CalendarDate {
    int year = 2000;
    int month = 1;
    int day = 1;

    friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;

    static CalendarDate of(const LocalDateTime& t) { return {t.year, t.month, t.day}; }
    // 1 = Monday ... 7 = Sunday.
    int weekday() const;
    // "2026-10-11" and back; nothing for a text that is no real date.
    std::string text() const;
    static std::optional<CalendarDate> parse(std::string_view text);
};

// A date that does not follow its own weekday: a make-up working day takes the
// classes of another weekday (调休), a holiday or exam day has none.
struct SpecialDay {
    static constexpr int kHoliday = 0;

    CalendarDate date;
    int classesOf = kHoliday; // 1-7: that weekday's classes apply; kHoliday: no classes

    friend bool operator==(const SpecialDay&, const SpecialDay&) = default;
};

// The teacher's special days, one per date, in date order.
using SpecialDays = std::vector<SpecialDay>;

// Whose classes the reminders follow on the day of `now`: the weekday a rule
// for that date names, 0 on a holiday (no weekday's classes match), otherwise
// the date's own weekday.
int classesWeekdayFor(const LocalDateTime& now, const SpecialDays& days);

// What the greeting adds on a special day (GBK): "（按星期5上课）", "（放假）";
// empty when today's classes are the calendar weekday's own.
std::string specialDayNote(int todayWeekday, int calendarWeekday);

// The days with the rule for `date` set (classesOf 1-7 or kHoliday) or, with
// nothing, removed. A rule naming the date's own weekday is no special day.
SpecialDays withRule(SpecialDays days, CalendarDate date, std::optional<int> classesOf);
// A date's rule as a list of them gives it, to set or remove with others.
struct DayRule {
    CalendarDate date;
    std::optional<int> classesOf;
};
// The days with each rule set in turn, as withRule one after another would (a
// later rule for a date wins), in one sort: a school's list of a thousand dates,
// or a stored form, is read without going over the days again for every date.
SpecialDays withRules(SpecialDays days, std::vector<DayRule> rules);
// Only the days from `today` on: rules for past dates are dropped.
SpecialDays comingDays(const SpecialDays& days, CalendarDate today);
// One line of the dialog's list (GBK): "10月11日 星期7  按星期5上课".
std::string specialDayListText(const SpecialDay& day);

// Stored form, "2026-10-11=5;2026-10-01=0"; unreadable pieces are skipped.
std::string encodeSpecialDays(const SpecialDays& days);
SpecialDays decodeSpecialDays(std::string_view text);

// The rules in force: the teacher's own, and the school's for every date the
// teacher has no rule for.
SpecialDays daysInForce(const SpecialDays& own, const SpecialDays& school);
// The bell offset in force: the teacher's own when set (not 0), else the school's.
int bellOffsetInForce(int own, std::optional<int> school);

// Kept in the schedule's own file, so a copy or backup of it takes them along.
SpecialDays loadSpecialDays(const ScheduleDatabase& table);
bool saveSpecialDays(ScheduleDatabase& table, const SpecialDays& days);
// The rules in force for the reminders, the day lists and the dialog: the
// teacher's own from the table over the school's.
SpecialDays specialDaysInForce(const ScheduleDatabase& table, const SpecialDays& school);
// Forgets the rules for dates before `today` (writing only when there were any).
bool dropPastSpecialDays(ScheduleDatabase& table, CalendarDate today); // false when the save failed
// Seconds the school's bell rings after the computer's clock (BellClock).
int loadBellOffset(const ScheduleDatabase& table);
bool saveBellOffset(ScheduleDatabase& table, int seconds);

} // namespace tidelark
