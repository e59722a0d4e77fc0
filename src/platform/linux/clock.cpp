#include "platform/clock.h"

#include <ctime>

namespace tidelark {

LocalDateTime SystemClock::now() const {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    LocalDateTime out;
    out.year = tm.tm_year + 1900;
    out.month = tm.tm_mon + 1;
    out.day = tm.tm_mday;
    out.hour = tm.tm_hour;
    out.minute = tm.tm_min;
    out.second = tm.tm_sec;
    // tm_wday counts 0 = Sunday; the teacher's week runs 1 = Monday ... 7 = Sunday.
    out.weekday = tm.tm_wday == 0 ? 7 : tm.tm_wday;
    return out;
}

} // namespace tidelark
