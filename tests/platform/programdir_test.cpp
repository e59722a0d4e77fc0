#include "platform/programdir.h"

#include "support/tempdir.h"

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

TEST(ProgramDirectory, BundledRingsSitBesideAnInstalledBinFolder) {
    testing::TempDir prefix;
    std::filesystem::create_directories(prefix / "bin");
    EXPECT_EQ(bundledRingFolder(prefix / "bin"), std::filesystem::path{}); // a copy without rings
    std::filesystem::create_directories(prefix / "share" / "tidelark" / "rings");
    EXPECT_EQ(bundledRingFolder(prefix / "bin"), (prefix / "share" / "tidelark" / "rings").lexically_normal());
}

} // namespace
} // namespace tidelark
