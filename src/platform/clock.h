#pragma once

#include <cstdint>

namespace tidelark {

// Local date and time as the teacher's wall clock shows it.
struct LocalDateTime {
    int year = 2000;
    int month = 1;   // 1-12
    int day = 1;     // 1-31
    int hour = 0;    // 0-23
    int minute = 0;  // 0-59
    int second = 0;  // 0-59
    int weekday = 1; // 1 = Monday ... 7 = Sunday

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// The only source of time in the program, so tests can set the hour and day.
class Clock {
public:
    virtual ~Clock() = default;
    virtual LocalDateTime now() const = 0;
    // Milliseconds from an arbitrary start, never going backwards; paces animations and downloads.
    virtual std::int64_t tickMs() const = 0;
    // The computer's own clock behind this one: what the teacher is shown as the date and time.
    virtual const Clock& computerClock() const { return *this; }
};

// The machine's clock.
class SystemClock final : public Clock {
public:
    LocalDateTime now() const override;
    std::int64_t tickMs() const override;
};

} // namespace tidelark
