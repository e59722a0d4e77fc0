/*
 * Handles the special-day rules (dates whose classes follow another weekday, or none) and the bell
 * offset, both kept as text under keys among the schedule database's extra values. Dates print and
 * parse as zero-padded year-month-day with dashes. The stored list is decoded through withRules,
 * which sorts by date, keeps the last rule per date and drops a rule naming the date's own
 * weekday. daysInForce lays the school's rules under the teacher's, and classesWeekdayFor reads
 * the merged list to pick whose classes apply today. dropPastSpecialDays rewrites the stored list
 * only when some date lies before today.
 */
#include "calendar/specialdays.h"

#include "platform/bellclock.h"
#include "store/scheduledatabase.h"
#include "text/gbk.h"
#include "text/textops.h"

#include <algorithm>
#include <cstdio>

namespace tidelark {

namespace {

constexpr std::string_view kSpecialDaysKey = "special_days";
constexpr std::string_view kBellOffsetKey = "bell_offset";

// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1-12, since kDays is indexed by month - 1; parse checks the month before it
// calls here.
int daysInMonth(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

// Orders by date alone, so stable_sort keeps the entries of one date in the order they were given.
bool byDate(const SpecialDay& a, const SpecialDay& b) {
    return a.date < b.date;
}

// A rule that makes the date special: a weekday's classes other than its own, or none.
bool isRuleFor(CalendarDate date, std::optional<int> classesOf) {
    // Accepts 0-7 except the date's own weekday: for a Monday (1), a rule of 0 or 5 is kept and a
    // rule of 1 is not. An unset rule never counts, so it removes the date.
    return classesOf && *classesOf >= SpecialDay::kHoliday && *classesOf <= 7 && *classesOf != date.weekday();
}

// A number of exactly `width` ASCII digits.
std::optional<int> digits(std::string_view text, std::size_t width) {
    // A wrong length gives nothing before asciiDigits reads the text, so "123" is refused as a
    // four-digit year.
    return text.size() == width ? asciiDigits(text) : std::nullopt;
}

} // namespace

// daysSinceEpoch gives 0 for 1970-01-01, and (0 + 3) % 7 + 1 = 4, Thursday. Adding 7 and taking %
// 7 again keeps earlier dates in 0-6: day -4 gives (-1 + 7) % 7 + 1 = 7, Sunday 1969-12-28.
int CalendarDate::weekday() const {
    // 1970-01-01 was a Thursday.
    return static_cast<int>(((daysSinceEpoch(year, month, day) + 3) % 7 + 7) % 7) + 1;
}

std::string CalendarDate::text() const {
    char buffer[32];
    // Zero padding gives the ten-character form that parse expects for years 1-9999, e.g. year 5
    // prints as "0005".
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
    return buffer;
}

std::optional<CalendarDate> CalendarDate::parse(std::string_view text) {
    // Only exactly ten characters with dashes at 4 and 7 pass, so "2026-1-5" is refused.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    const auto y = digits(text.substr(0, 4), 4);
    const auto m = digits(text.substr(5, 2), 2);
    const auto d = digits(text.substr(8, 2), 2);
    // Checks the day against the month's real length: 2024-02-29 passes, while 2023-02-29,
    // 2026-04-31 and year 0000 are refused.
    if (!y || !m || !d || *y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > daysInMonth(*y, *m)) {
        return std::nullopt;
    }
    return CalendarDate{*y, *m, *d};
}

int classesWeekdayFor(const LocalDateTime& now, const SpecialDays& days) {
    const CalendarDate today = CalendarDate::of(now);
    // The first rule for today wins; on a holiday it returns 0. Without a rule, the weekday that
    // `now` carries is returned.
    for (const SpecialDay& d : days) {
        if (d.date == today) {
            return d.classesOf;
        }
    }
    return now.weekday;
}

std::string specialDayNote(int todayWeekday, int calendarWeekday) {
    // Empty when the two weekdays match. kHoliday gets the holiday note; any other weekday has its
    // number placed in the note, e.g. 5.
    if (todayWeekday == calendarWeekday) {
        return {};
    }
    if (todayWeekday == SpecialDay::kHoliday) {
        return gbk("（放假）");
    }
    return gbk("（按星期") + std::to_string(todayWeekday) + gbk("上课）");
}

SpecialDays withRule(SpecialDays days, CalendarDate date, std::optional<int> classesOf) {
    // Days come in date order from every place that makes them; one that does not is put in order first.
    if (!std::is_sorted(days.begin(), days.end(), byDate)) {
        std::stable_sort(days.begin(), days.end(), byDate);
    }
    // first is the first entry on or after `date`; last then steps over every entry of that date,
    // so duplicates are all removed.
    const auto first = std::lower_bound(days.begin(), days.end(), date,
                                        [](const SpecialDay& d, const CalendarDate& when) { return d.date < when; });
    auto last = first;
    while (last != days.end() && last->date == date) {
        ++last;
    }
    // erase returns where the removed run began, which is the place that keeps date order for the
    // new rule.
    const auto at = days.erase(first, last);
    // Only a real special day is put back; an unset rule, or one naming the date's own weekday,
    // leaves the date removed.
    if (isRuleFor(date, classesOf)) {
        days.insert(at, {date, *classesOf});
    }
    return days;
}

SpecialDays withRules(SpecialDays days, std::vector<DayRule> rules) {
    // The days first, then the rules in their order; for each date the last of them counts.
    std::vector<DayRule> all;
    all.reserve(days.size() + rules.size());
    for (const SpecialDay& d : days) {
        all.push_back({d.date, d.classesOf});
    }
    all.insert(all.end(), std::make_move_iterator(rules.begin()), std::make_move_iterator(rules.end()));
    // stable_sort keeps the stored days ahead of the rules within a date, and the rules in their
    // given order. A stored 2026-10-11=5 followed by an unset rule for that date therefore ends
    // with the unset rule, and the date is dropped.
    std::stable_sort(all.begin(), all.end(), [](const DayRule& a, const DayRule& b) { return a.date < b.date; });
    SpecialDays out;
    out.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        // An entry counts only when it is the last of all or the next entry has another date.
        const bool lastForDate = i + 1 == all.size() || all[i + 1].date != all[i].date;
        if (lastForDate && isRuleFor(all[i].date, all[i].classesOf)) {
            out.push_back({all[i].date, *all[i].classesOf});
        }
    }
    return out;
}

SpecialDays comingDays(const SpecialDays& days, CalendarDate today) {
    SpecialDays coming;
    // Keeps the order; a rule for today itself stays.
    std::copy_if(days.begin(), days.end(), std::back_inserter(coming),
                 [&](const SpecialDay& d) { return d.date >= today; });
    return coming;
}

std::string specialDayListText(const SpecialDay& day) {
    std::string text = std::to_string(day.date.month) + gbk("月") + std::to_string(day.date.day) + gbk("日 星期") +
                       std::to_string(day.date.weekday()) + "  ";
    if (day.classesOf == SpecialDay::kHoliday) {
        return text + gbk("放假");
    }
    return text + gbk("按星期") + std::to_string(day.classesOf) + gbk("上课");
}

std::string encodeSpecialDays(const SpecialDays& days) {
    std::string text;
    // Pieces are joined by ';', each one the date text, '=' and the number; an empty list gives an
    // empty string.
    for (const SpecialDay& d : days) {
        if (!text.empty()) {
            text += ';';
        }
        text += d.date.text() + "=" + std::to_string(d.classesOf);
    }
    return text;
}

SpecialDays decodeSpecialDays(std::string_view text) {
    std::vector<DayRule> rules;
    while (!text.empty()) {
        // find gives npos when there is no ';', and min turns that into the end of the text.
        const std::size_t end = std::min(text.find(';'), text.size());
        const std::string_view piece = text.substr(0, end);
        // Drops the piece and its ';'. For the last piece, min keeps the cut inside the text,
        // which leaves it empty and ends the loop.
        text.remove_prefix(std::min(end + 1, text.size()));
        const std::size_t equals = piece.find('=');
        // A piece without '=' is skipped, as is one whose date fails to parse or whose number is
        // not a single digit 0-7, e.g. "2026-10-11=12".
        if (equals == std::string_view::npos) {
            continue;
        }
        const auto date = CalendarDate::parse(piece.substr(0, equals));
        const auto classesOf = digits(piece.substr(equals + 1), 1);
        if (date && classesOf && *classesOf <= 7) {
            rules.push_back({*date, *classesOf});
        }
    }
    // withRules sorts the rules, keeps the last one for each date, and drops any that name the
    // date's own weekday.
    return withRules({}, std::move(rules));
}

SpecialDays daysInForce(const SpecialDays& own, const SpecialDays& school) {
    SpecialDays days = own;
    // The teacher's dates win: a school rule is added only for a date that has none of the
    // teacher's.
    for (const SpecialDay& d : school) {
        const bool teacherDecides =
            std::any_of(own.begin(), own.end(), [&](const SpecialDay& o) { return o.date == d.date; });
        if (!teacherDecides) {
            days.push_back(d);
        }
    }
    // Sorting again places the added school dates among the teacher's in date order.
    std::sort(days.begin(), days.end(), [](const SpecialDay& a, const SpecialDay& b) { return a.date < b.date; });
    return days;
}

int bellOffsetInForce(int own, std::optional<int> school) {
    // 0 counts as unset: own 0 with school 30 gives 30, own -15 gives -15, and own 0 with no
    // school value gives 0.
    return own != 0 ? own : school.value_or(0);
}

SpecialDays loadSpecialDays(const ScheduleDatabase& table) {
    return decodeSpecialDays(table.readExtra(kSpecialDaysKey));
}

SpecialDays specialDaysInForce(const ScheduleDatabase& table, const SpecialDays& school) {
    return daysInForce(loadSpecialDays(table), school);
}

bool saveSpecialDays(ScheduleDatabase& table, const SpecialDays& days) {
    return table.writeExtra(kSpecialDaysKey, encodeSpecialDays(days));
}

bool dropPastSpecialDays(ScheduleDatabase& table, CalendarDate today) {
    const SpecialDays days = loadSpecialDays(table);
    const SpecialDays coming = comingDays(days, today);
    // Writes only when a date was dropped; with nothing to drop it returns true without touching
    // the table.
    return coming.size() == days.size() || saveSpecialDays(table, coming);
}

int loadBellOffset(const ScheduleDatabase& table) {
    const std::string text = table.readExtra(kBellOffsetKey);
    const int seconds = textToInteger(text);
    // The read value is cut to ±BellClock::kMaxOffsetSeconds, so a stored value out of range
    // becomes the limit.
    return std::clamp(seconds, -BellClock::kMaxOffsetSeconds, BellClock::kMaxOffsetSeconds);
}

bool saveBellOffset(ScheduleDatabase& table, int seconds) {
    // Stored as a plain decimal without clamping; loadBellOffset clamps when it reads the value
    // back.
    return table.writeExtra(kBellOffsetKey, std::to_string(seconds));
}

} // namespace tidelark
