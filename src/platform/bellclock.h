#pragma once

#include "platform/clock.h"

namespace tidelark {

// Days from 1970-01-01 to a date of the Gregorian calendar (negative before it).
long long daysSinceEpoch(int year, int month, int day);

// The same moment seen a number of seconds earlier or later: the date, the
// time of day and the weekday all roll over as a wall clock would.
LocalDateTime shiftedBySeconds(const LocalDateTime& t, long long seconds);

// The school's bells as the reminders see them. Many schools' bells run a
// little ahead of or behind the classroom computer; with an offset of +90 the
// bell rings 90 s after the computer's minute, so every reminder decision (the
// scan, the five-minute and start tests, the countdown, the proposed lesson
// time) reads the computer's time minus 90 s. What the teacher is shown (the
// date, the greeting, the editor's proposed time) stays the computer's.
class BellClock final : public Clock {
public:
    static constexpr int kMaxOffsetSeconds = 3600;

    explicit BellClock(const Clock& computer) : computer_(computer) {}

    LocalDateTime now() const override { return shiftedBySeconds(computer_.now(), -offset_); }
    std::int64_t tickMs() const override { return computer_.tickMs(); }
    const Clock& computerClock() const override { return computer_.computerClock(); }

    // Seconds the bell rings after the computer's clock; negative when it rings before.
    // Kept within an hour either way.
    void setOffsetSeconds(int seconds);
    int offsetSeconds() const { return offset_; }

private:
    const Clock& computer_;
    int offset_ = 0;
};

} // namespace tidelark
