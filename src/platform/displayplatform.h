#pragma once

#include <functional>
#include <string>

namespace tidelark {

// The program places its own windows (the toast in the screen's corner, the
// floating window at an edge, the text strip across the top), keeps them on top
// and reads the screen for a screenshot. A Wayland compositor allows none of
// that, while the X server it offers (XWayland) allows all of it but reading
// the screen. Null or empty values below mean unset.

// Whether the desktop session is a Wayland one, with or without an X server beside it.
bool isWaylandSession(const char* sessionType, const char* waylandDisplay);

// Whether a program can connect to the X server at `display`.
using XServerCheck = std::function<bool(const char* display)>;

// The Qt platform the program asks for before the application starts. Outside a
// Wayland session, or when the user chose one with QT_QPA_PLATFORM: empty, Qt's own
// choice. In a Wayland session: "xcb" when its X server lets the program connect
// (`reachable` is asked only then: a session with an X server and no choice made),
// else "wayland" (Qt itself would try X11 on GNOME, and abort where it cannot connect).
std::string preferredQtPlatform(const char* sessionType, const char* waylandDisplay, const char* display,
                                const char* chosenPlatform, const XServerCheck& reachable);

// Connects to the X server at `display` with the session's authority, and lets go at once.
// Without the X server's own library to ask with: false.
bool xServerReachable(const char* display);

// Applies preferredQtPlatform to this process's environment, before the
// QApplication is made, and says so once on standard error. Returns the platform asked for.
std::string choosePlatformBeforeStart();

// Whether the running display lets the program read the screen and place its own
// windows: false on Wayland itself. Needs the QGuiApplication.
bool displayPlacesOwnWindows();

} // namespace tidelark
