#pragma once

#include <QImage>

#include <memory>

namespace tidelark {

// A picture of the screen, for the screenshot command.
class ScreenCapture {
public:
    // Where the pictures come from.
    enum class Source {
        // Read from the display server itself, as often as the screenshot needs
        // (an X11 session): what it hands back is what the screen shows.
        Display,
        // Asked of the desktop, one request per picture, on a session whose X server
        // may not read the screen (Wayland, XWayland beside it): the desktop may ask
        // the teacher, may refuse, and a picture all black was never really taken.
        Desktop,
    };

    virtual ~ScreenCapture() = default;
    virtual Source source() const { return Source::Display; }
    // The primary screen at its full size in device pixels (from the desktop: the
    // screen as the desktop hands it over); a null image when there is no screen
    // to capture, or the display server or the desktop refuses or cannot.
    virtual QImage capturePrimaryScreen() = 0;
};

// The machine's screen, the way this session allows: from the desktop in a Wayland
// session, read from the display server otherwise.
std::unique_ptr<ScreenCapture> makeScreenCapture();
// Read from the display server, whatever the session.
std::unique_ptr<ScreenCapture> makeDisplayScreenCapture();
// Asked of the desktop through its screenshot portal on the session bus; where the
// system has no such service, read from the display server.
std::unique_ptr<ScreenCapture> makeDesktopScreenCapture();

} // namespace tidelark
