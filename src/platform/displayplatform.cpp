#include "platform/displayplatform.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace tidelark {

namespace {

bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

} // namespace

std::string preferredQtPlatform(const char* sessionType, const char* waylandDisplay, const char* display,
                                const char* chosenPlatform) {
    const bool wayland = (isSet(sessionType) && std::string_view(sessionType) == "wayland") || isSet(waylandDisplay);
    if (!wayland || !isSet(display) || isSet(chosenPlatform)) {
        return {};
    }
    return "xcb";
}

std::string choosePlatformBeforeStart() {
    const char* display = std::getenv("DISPLAY");
    std::string platform = preferredQtPlatform(std::getenv("XDG_SESSION_TYPE"), std::getenv("WAYLAND_DISPLAY"), display,
                                               std::getenv("QT_QPA_PLATFORM"));
    if (!platform.empty()) {
        qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(platform));
        std::fprintf(stderr,
                     "Tidelark: Wayland session with an X server (DISPLAY=%s): running on X11 (%s), where the "
                     "reminders can be placed and kept on top and the screen can be read. Set QT_QPA_PLATFORM to "
                     "choose otherwise.\n",
                     display, platform.c_str());
    }
    return platform;
}

} // namespace tidelark
