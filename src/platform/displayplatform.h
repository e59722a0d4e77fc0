#pragma once

#include <string>

namespace tidelark {

// The program places its own windows (the toast in the screen's corner, the
// floating window at an edge, the text strip across the top), keeps them on top
// and reads the screen for a screenshot. A Wayland compositor allows none of
// that, while the X server it offers (XWayland) allows all of it.

// The Qt platform the program asks for before the application starts: "xcb" in
// a Wayland session that offers an X server, unless the user chose one with
// QT_QPA_PLATFORM; empty to leave Qt's own choice. Null or empty means unset.
std::string preferredQtPlatform(const char* sessionType, const char* waylandDisplay, const char* display,
                                const char* chosenPlatform);

// Applies preferredQtPlatform to this process's environment, before the
// QApplication is made, and says so once on standard error. Returns the platform asked for.
std::string choosePlatformBeforeStart();

// Whether the running display lets the program read the screen and place its own
// windows: false on Wayland itself. Needs the QGuiApplication.
bool displayPlacesOwnWindows();

} // namespace tidelark
