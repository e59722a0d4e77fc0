#pragma once

namespace tidelark {

// Waits at least `ms` milliseconds while the interface keeps running: timers fire,
// clicks are served and windows repaint. Slides and stretches step with it.
// With ms <= 0 it processes the pending events once and returns.
void waitProcessingEvents(int ms);

} // namespace tidelark
