#include "platform/bellclock.h"
#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tidelark {
namespace {

// Puts the time zone in TZ for one test, and the one before back afterwards.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            saved_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (saved_) {
            ::setenv("TZ", saved_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    std::optional<std::string> saved_;
};

// The school's wall clock: the computer's time in its own zone, eight hours ahead of
// UTC here, with the weekday of that date. A clock that read UTC, counted the months
// or the years from another start, or the week from Sunday, reads another moment.
TEST(SystemClock, ReadsTheWallClockOfTheComputersTimeZone) {
    const TimeZone beijing("CST-8");
    constexpr long long kAheadOfUtc = 8 * 3600;
    const std::time_t before = std::time(nullptr);
    const LocalDateTime now = SystemClock().now();
    const std::time_t after = std::time(nullptr);

    const long long days = daysSinceEpoch(now.year, now.month, now.day);
    const long long shown = days * 86400 + now.hour * 3600LL + now.minute * 60LL + now.second - kAheadOfUtc;
    EXPECT_GE(shown, before);
    EXPECT_LE(shown, after);
    EXPECT_EQ(now.weekday, (days + 3) % 7 + 1); // 1970-01-01 was a Thursday
}

} // namespace
} // namespace tidelark
