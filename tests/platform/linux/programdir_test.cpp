/*
 * Checks that userDataDirectory uses XDG_DATA_HOME plus Tidelark when set, otherwise HOME's
 * .local/share/Tidelark, changing both variables process-wide.
 */
#include "platform/programdir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tidelark {
namespace {

TEST(ProgramDirectory, UserDataDirectoryFollowsXdg) {
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(userDataDirectory(), "/tmp/xdg-data/Tidelark");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/teacher", 1);
    EXPECT_EQ(userDataDirectory(), "/home/teacher/.local/share/Tidelark");
}

} // namespace
} // namespace tidelark
