#pragma once

#include <QImage>

#include <memory>

namespace tidelark {

// A picture of the whole primary screen, for the screenshot command.
class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;
    // The primary screen at its full size in device pixels; a null image when
    // there is no screen to capture or the display server refuses.
    virtual QImage capturePrimaryScreen() = 0;
};

// The machine's screen.
std::unique_ptr<ScreenCapture> makeScreenCapture();

} // namespace tidelark
