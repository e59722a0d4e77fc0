#include "platform/programdir.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tidelark {
namespace {

TEST(ProgramDirectory, BesideAPortableExecutableThatCanWriteThere) {
    const std::filesystem::path user = "/home/t/.local/share/Tidelark";
    struct Case {
        bool writable;
        bool installed;
        std::filesystem::path expected;
    };
    for (const auto& c : {Case{true, false, "/opt/tidelark"}, Case{false, false, user}, Case{true, true, user},
                          Case{false, true, user}}) {
        SCOPED_TRACE(::testing::Message() << "writable " << c.writable << ", installed " << c.installed);
        EXPECT_EQ(chooseProgramDirectory("/opt/tidelark", c.writable, c.installed, user), c.expected);
    }
}

TEST(ProgramDirectory, InstalledLayouts) {
    struct Case {
        const char* executableDir;
        bool sharedFilesBeside;
        bool installed;
    };
    const Case cases[] = {
        {"/usr/bin", true, true},  // the package
        {"/usr/bin", false, true}, // copied by hand into the system's folder
        {"/usr/bin/", false, true},
        {"/usr/local/bin", false, true},
        {"/bin", false, true},
        {"/opt/school/bin", true, true},   // cmake --install --prefix /opt/school
        {"/opt/school/bin", false, false}, // a portable copy that happens to sit in a bin folder
        {"/opt/school/bin/", true, true},
        {"/opt/tidelark", true, false},           // a portable copy, even with a share folder above it
        {"/home/t/tidelark/build", false, false}, // the build folder
        {"/usr/src/tidelark/build", false, false},
        {"/usr/lib/tidelark", false, false},
        {"/home/t/usr/bin", false, false},
        {"", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.executableDir << (c.sharedFilesBeside ? " with" : " without") << " share/tidelark");
        EXPECT_EQ(isInstalledLayout(c.executableDir, c.sharedFilesBeside), c.installed);
    }
}

TEST(ProgramDirectory, AnInstalledCopyWritesToTheUserDataDirectoryEvenWhereItCouldWriteBesideItself) {
    testing::TempDir root;
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    const auto bin = root / "prefix" / "bin";
    std::filesystem::create_directories(bin);
    EXPECT_EQ(programDirectoryFor(bin), bin); // the bin folder alone: a portable copy
    std::filesystem::create_directories(root / "prefix" / "share" / "tidelark");
    EXPECT_EQ(programDirectoryFor(bin), root / "data" / "Tidelark");
    EXPECT_EQ(sharedFilesFolder(bin / ""), (root / "prefix" / "share" / "tidelark").lexically_normal());
    ::unsetenv("XDG_DATA_HOME");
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
