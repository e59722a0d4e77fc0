/*
 * Picks the Qt platform before the application starts. preferredQtPlatform decides from plain
 * strings and an X server check passed in, so it can be tested without a display.
 * choosePlatformBeforeStart feeds it the real environment, reports the choice on standard error
 * and writes it to QT_QPA_PLATFORM.
 */
#include "platform/displayplatform.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tidelark {

namespace {

// A null pointer and an exported but empty variable both count as unset.
bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

} // namespace

// A set WAYLAND_DISPLAY is enough on its own, even when XDG_SESSION_TYPE is missing or names
// another session.
bool isWaylandSession(const char* sessionType, const char* waylandDisplay) {
    return (isSet(sessionType) && std::string_view(sessionType) == "wayland") || isSet(waylandDisplay);
}

std::string preferredQtPlatform(const char* sessionType, const char* waylandDisplay, const char* display,
                                const char* chosenPlatform, const XServerCheck& reachable) {
    // Both an explicit user choice and a non-Wayland session return empty here, before `reachable`
    // is ever called, so no X connection is tried.
    if (!isWaylandSession(sessionType, waylandDisplay) || isSet(chosenPlatform)) {
        return {};
    }
    // The X server is probed only when DISPLAY is set: a "wayland" session with DISPLAY ":0" that
    // accepts the connection gives "xcb", and the same session with DISPLAY unset gives "wayland".
    return isSet(display) && reachable(display) ? "xcb" : "wayland";
}

std::string choosePlatformBeforeStart() {
    const char* display = std::getenv("DISPLAY");
    std::string platform = preferredQtPlatform(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"), display,
                                               std::getenv("QT_QPA_PLATFORM"), xServerReachable);
    if (platform == "xcb") {
        std::fprintf(stderr,
                     "Tidelark: Wayland session with an X server (DISPLAY=%s): running on X11 (%s), where the "
                     "reminders can be placed and kept on top. Set QT_QPA_PLATFORM to choose otherwise.\n",
                     display, platform.c_str());
    } else if (!platform.empty() && isSet(display)) {
        // GNOME's X server, started without XAUTHORITY in the program's environment, say.
        std::fprintf(stderr,
                     "Tidelark: Wayland session whose X server cannot be reached (DISPLAY=%s): running on Wayland "
                     "(%s), where the desktop places the reminders. Set QT_QPA_PLATFORM to choose otherwise.\n",
                     display, platform.c_str());
    } else if (!platform.empty()) {
        std::fprintf(stderr,
                     "Tidelark: Wayland session without an X server: running on Wayland (%s), where the desktop "
                     "places the reminders. Set QT_QPA_PLATFORM to choose otherwise.\n",
                     platform.c_str());
    }
    // An empty result writes nothing, so a QT_QPA_PLATFORM the user set is left as it was.
    if (!platform.empty()) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
    }
    return platform;
}

} // namespace tidelark
