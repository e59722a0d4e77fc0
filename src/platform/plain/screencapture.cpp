#include "platform/screencapture.h"

namespace tidelark {

// No desktop service to ask: the screen is read through Qt, and says so by its source.
std::unique_ptr<ScreenCapture> makeDesktopScreenCapture() {
    return makeDisplayScreenCapture();
}

std::unique_ptr<ScreenCapture> makeScreenCapture() {
    return makeDisplayScreenCapture();
}

} // namespace tidelark
