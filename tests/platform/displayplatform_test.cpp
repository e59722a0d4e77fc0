#include "platform/displayplatform.h"

#include <gtest/gtest.h>

namespace tidelark {
namespace {

struct PlatformCase {
    const char* what;
    const char* sessionType;
    const char* waylandDisplay;
    const char* display;
    const char* chosen;
    const char* platform;
};

class PreferredPlatform : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PreferredPlatform, XcbOnlyWhereWaylandOffersAnXServerAndNobodyChose) {
    const PlatformCase& c = GetParam();
    EXPECT_EQ(preferredQtPlatform(c.sessionType, c.waylandDisplay, c.display, c.chosen), c.platform) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PreferredPlatform,
    ::testing::Values(PlatformCase{"GNOME on Wayland with XWayland", "wayland", "wayland-0", ":0", nullptr, "xcb"},
                      PlatformCase{"session type only", "wayland", nullptr, ":0", nullptr, "xcb"},
                      PlatformCase{"compositor socket only", nullptr, "wayland-0", ":1", nullptr, "xcb"},
                      PlatformCase{"empty platform counts as unset", "wayland", "wayland-0", ":0", "", "xcb"},
                      PlatformCase{"the user's choice stands", "wayland", "wayland-0", ":0", "wayland", ""},
                      PlatformCase{"no X server: Wayland itself", "wayland", "wayland-0", nullptr, nullptr, ""},
                      PlatformCase{"empty DISPLAY is no X server", "wayland", "wayland-0", "", nullptr, ""},
                      PlatformCase{"an X11 session is left alone", "x11", nullptr, ":0", nullptr, ""},
                      PlatformCase{"a console or a test without a desktop", nullptr, nullptr, nullptr, nullptr, ""}));

} // namespace
} // namespace tidelark
