/*
 * Gives the machine clock's never-decreasing tick in milliseconds from the steady clock.
 */
#include "platform/clock.h"

#include <chrono>

namespace tidelark {

std::int64_t SystemClock::tickMs() const {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace tidelark
