/*
 * Checks how the program picks Qt's display platform from the session's settings. In a Wayland
 * session with an X display and nothing chosen, it asks an injected probe whether that X server
 * lets it connect, and picks X11 only then. Otherwise it forces nothing: when the user has chosen,
 * when the session is X11, or when there is no desktop. isWaylandSession decides from the session
 * type or the compositor's socket name.
 */
#include "platform/displayplatform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidelark {
namespace {

// chosen is the platform the user has set, where an empty string counts as unset. platform is the
// expected answer, an empty string where no platform is forced.
struct PlatformCase {
    const char* what;
    const char* sessionType;
    const char* waylandDisplay;
    const char* display;
    const char* chosen;
    bool xAnswers; // whether the X server at `display` lets the program connect
    const char* platform;
    bool xAsked; // whether the connection is tried: only when the choice is in doubt
};

class PreferredPlatform : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PreferredPlatform, X11OnlyWhereAWaylandSessionsXServerLetsTheProgramIn) {
    const PlatformCase& c = GetParam();
    std::vector<std::string> asked;
    // The probe records each display it is asked about, so the test can check that it runs only
    // when the choice is in doubt, and with the display value.
    const XServerCheck reachable = [&](const char* display) {
        asked.emplace_back(display);
        return c.xAnswers;
    };
    EXPECT_EQ(preferredQtPlatform(c.sessionType, c.waylandDisplay, c.display, c.chosen, reachable), c.platform)
        << c.what;
    EXPECT_EQ(asked, c.xAsked ? std::vector<std::string>{c.display} : std::vector<std::string>{}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreferredPlatform,
    ::testing::Values(
        PlatformCase{"GNOME on Wayland with XWayland", "wayland", "wayland-0", ":0", nullptr, true, "xcb", true},
        PlatformCase{"session type only", "wayland", nullptr, ":0", nullptr, true, "xcb", true},
        PlatformCase{"compositor socket only", nullptr, "wayland-0", ":1", nullptr, true, "xcb", true},
        PlatformCase{"empty platform counts as unset", "wayland", "wayland-0", ":0", "", true, "xcb", true},
        // GNOME's X server, the program started without XAUTHORITY: Qt would try it and abort.
        PlatformCase{"an X server that refuses", "wayland", "wayland-0", ":0", nullptr, false, "wayland", true},
        PlatformCase{"the user's choice stands", "wayland", "wayland-0", ":0", "wayland", true, "", false},
        PlatformCase{"the user's choice of X11 stands", "wayland", "wayland-0", ":0", "xcb", false, "", false},
        PlatformCase{"no X server: Wayland itself", "wayland", "wayland-0", nullptr, nullptr, true, "wayland", false},
        PlatformCase{"empty DISPLAY is no X server", "wayland", "wayland-0", "", nullptr, true, "wayland", false},
        PlatformCase{"an X11 session is left alone", "x11", nullptr, ":0", nullptr, false, "", false},
        PlatformCase{"a console or a test without a desktop", nullptr, nullptr, nullptr, nullptr, false, "", false}));

TEST(WaylandSession, ByItsTypeOrItsCompositorsSocket) {
    // Either sign is enough, and empty strings count as absent.
    EXPECT_TRUE(isWaylandSession("wayland", nullptr));
    EXPECT_TRUE(isWaylandSession(nullptr, "wayland-0"));
    EXPECT_TRUE(isWaylandSession("x11", "wayland-0")); // a compositor is there all the same
    EXPECT_FALSE(isWaylandSession("x11", nullptr));
    EXPECT_FALSE(isWaylandSession("", ""));
    EXPECT_FALSE(isWaylandSession(nullptr, nullptr));
}

} // namespace
} // namespace tidelark
