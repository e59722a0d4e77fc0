/*
 * Checks the calendar arithmetic behind the bell clock and the clock itself. shiftedBySeconds
 * carries a shift into the minute, day, month, year and weekday. daysSinceEpoch counts days from
 * 1970-01-01 under the Gregorian leap rules. A BellClock reads a fake computer clock moved back by
 * its offset, and the offset is clamped to a maximum in each direction.
 */
#include "platform/bellclock.h"

#include "support/fakeclock.h"

#include <gtest/gtest.h>

namespace tidelark::testing {
namespace {

// The last field of a LocalDateTime is the weekday, 1 for Monday to 7 for Sunday, as the week-wrap
// cases show.
struct Shift {
    const char* what;
    LocalDateTime from;
    long long seconds;
    LocalDateTime to;
};

class ShiftTest : public ::testing::TestWithParam<Shift> {};

TEST_P(ShiftTest, DateTimeAndWeekdayRollOver) {
    const Shift& c = GetParam();
    EXPECT_EQ(shiftedBySeconds(c.from, c.seconds), c.to) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Calendar, ShiftTest,
    ::testing::Values(Shift{"within the hour", {2026, 12, 14, 10, 1, 30, 1}, -90, {2026, 12, 14, 10, 0, 0, 1}},
                      Shift{"back over midnight", {2026, 12, 15, 0, 0, 30, 2}, -90, {2026, 12, 14, 23, 59, 0, 1}},
                      Shift{"into a new year", {2026, 12, 31, 23, 59, 30, 4}, 45, {2027, 1, 1, 0, 0, 15, 5}},
                      Shift{"onto a leap day", {2028, 2, 28, 23, 0, 0, 1}, 3600, {2028, 2, 29, 0, 0, 0, 2}},
                      Shift{"back over a month end", {2027, 3, 1, 0, 10, 0, 1}, -3600, {2027, 2, 28, 23, 10, 0, 7}},
                      Shift{"Sunday back to Saturday", {2026, 3, 1, 0, 0, 0, 7}, -1, {2026, 2, 28, 23, 59, 59, 6}},
                      Shift{"Sunday on to Monday", {2026, 12, 20, 23, 30, 0, 7}, 3600, {2026, 12, 21, 0, 30, 0, 1}}));

TEST(DaysSinceEpoch, KnownDates) {
    EXPECT_EQ(daysSinceEpoch(1970, 1, 1), 0);
    EXPECT_EQ(daysSinceEpoch(1969, 12, 31), -1);
    EXPECT_EQ(daysSinceEpoch(2000, 3, 1) - daysSinceEpoch(2000, 2, 28), 2); // 2000 is a leap year
    EXPECT_EQ(daysSinceEpoch(2100, 3, 1) - daysSinceEpoch(2100, 2, 28), 1); // 2100 is not
}

TEST(BellClock, RemindersReadTheBellTheTeacherSeesTheComputer) {
    FakeClock computer;
    computer.setDate(2026, 12, 14, 1);
    computer.setTime(10, 1, 30);
    BellClock bell(computer);
    EXPECT_EQ(bell.now(), computer.now()); // no offset: the computer's time

    // The offset is taken off the computer's time: 10:01:30 less 90 s reads 10:00:00, while
    // computerClock() still reads minute 1.
    bell.setOffsetSeconds(90); // the bell rings 90 s after the computer's minute
    EXPECT_EQ(bell.now().hour, 10);
    EXPECT_EQ(bell.now().minute, 0);
    EXPECT_EQ(bell.now().second, 0);
    EXPECT_EQ(&bell.computerClock(), &computer);
    EXPECT_EQ(bell.computerClock().now().minute, 1);

    // A negative offset adds instead: 10:01:30 plus 30 s is 10:02:00.
    bell.setOffsetSeconds(-30); // a bell that rings early
    EXPECT_EQ(bell.now().minute, 2);
    EXPECT_EQ(bell.now().second, 0);

    // Offsets beyond the limit are clamped to it, on either side.
    bell.setOffsetSeconds(99999);
    EXPECT_EQ(bell.offsetSeconds(), BellClock::kMaxOffsetSeconds);
    bell.setOffsetSeconds(-99999);
    EXPECT_EQ(bell.offsetSeconds(), -BellClock::kMaxOffsetSeconds);
}

} // namespace
} // namespace tidelark::testing
