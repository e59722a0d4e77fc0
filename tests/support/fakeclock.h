#pragma once

#include "platform/clock.h"

#include <chrono>

namespace tidelark::testing {

// A clock the test sets by hand: the date, the time of day and the tick.
class FakeClock final : public Clock {
public:
    LocalDateTime now() const override { return now_; }
    // The tick runs with real time (animations wait on it), shifted by what the test adds.
    std::int64_t tickMs() const override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + tickOffset_;
    }

    void set(const LocalDateTime& t) { now_ = t; }
    // Sets the time of day on the current date.
    void setDate(int year, int month, int day, int weekday) {
        now_.year = year;
        now_.month = month;
        now_.day = day;
        now_.weekday = weekday;
    }
    void setTime(int hour, int minute, int second = 0) {
        now_.hour = hour;
        now_.minute = minute;
        now_.second = second;
    }
    void advanceTick(std::int64_t ms) { tickOffset_ += ms; }

private:
    LocalDateTime now_{2026, 12, 14, 8, 0, 0, 1}; // a Monday morning
    std::int64_t tickOffset_ = 0;
};

} // namespace tidelark::testing
