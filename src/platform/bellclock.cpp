/*
 * Shifts a local date and time by a number of seconds: the civil date becomes a count of days, the
 * seconds are added, and the total is split back into a date and a time of day. The weekday is
 * carried along by the change in day count, not recomputed. The offset setter keeps its value
 * within ±kMaxOffsetSeconds.
 */
#include "platform/bellclock.h"

#include <algorithm>

namespace tidelark {

namespace {

constexpr long long kSecondsPerDay = 24LL * 60 * 60;

} // namespace

long long daysSinceEpoch(int year, int month, int day) {
    // Years are counted from March, so a leap day falls at a year's end; 400-year eras of 146097
    // days keep negative years exact. Trace for 1970-01-01: y 1969, era 4, dayOfYear 306, dayOfEra
    // 135080, giving 0.
    const long long y = month <= 2 ? year - 1 : year;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long dayOfYear = (153LL * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

namespace {

void civilFromDays(long long days, int& year, int& month, int& day) {
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long dayOfEra = days - era * 146097;
    const long long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const long long mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

} // namespace

LocalDateTime shiftedBySeconds(const LocalDateTime& t, long long seconds) {
    if (seconds == 0) {
        return t;
    }
    const long long days = daysSinceEpoch(t.year, t.month, t.day);
    long long total = days * kSecondsPerDay + t.hour * 3600LL + t.minute * 60LL + t.second + seconds;
    long long newDays = total / kSecondsPerDay;
    long long inDay = total % kSecondsPerDay;
    // Division truncates toward zero: one second before day 0 gives 0 days and -1; this turns it
    // into day -1 at 86399 s.
    if (inDay < 0) {
        inDay += kSecondsPerDay;
        --newDays;
    }
    LocalDateTime out = t;
    civilFromDays(newDays, out.year, out.month, out.day);
    out.hour = static_cast<int>(inDay / 3600);
    out.minute = static_cast<int>(inDay / 60 % 60);
    out.second = static_cast<int>(inDay % 60);
    // The weekday moves with the date (1 = Monday ... 7 = Sunday).
    const long long moved = ((t.weekday - 1 + (newDays - days)) % 7 + 7) % 7;
    out.weekday = static_cast<int>(moved) + 1;
    return out;
}

void BellClock::setOffsetSeconds(int seconds) {
    offset_ = std::clamp(seconds, -kMaxOffsetSeconds, kMaxOffsetSeconds);
}

} // namespace tidelark
