#include "platform/programdir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tidelark {
namespace {

TEST(ProgramDirectory, BesideTheExecutableUnlessItCannotBeWritten) {
    EXPECT_EQ(chooseProgramDirectory("/opt/tidelark", true, "/home/t/.local/share/Tidelark"), "/opt/tidelark");
    EXPECT_EQ(chooseProgramDirectory("/usr/bin", false, "/home/t/.local/share/Tidelark"),
              "/home/t/.local/share/Tidelark");
}

TEST(ProgramDirectory, UserDataDirectoryFollowsXdg) {
    ::setenv("XDG_DATA_HOME", "/tmp/xdg-data", 1);
    EXPECT_EQ(userDataDirectory(), "/tmp/xdg-data/Tidelark");
    ::unsetenv("XDG_DATA_HOME");
    ::setenv("HOME", "/home/teacher", 1);
    EXPECT_EQ(userDataDirectory(), "/home/teacher/.local/share/Tidelark");
}

TEST(ProgramDirectory, TheRunningExecutablesDirectory) {
    // The tests run from the build tree, which is writable: the data stays beside them.
    EXPECT_TRUE(std::filesystem::exists(executableDirectory() / "platform_tests"));
}

} // namespace
} // namespace tidelark
