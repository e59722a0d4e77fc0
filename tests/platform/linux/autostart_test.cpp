/*
 * Checks the Linux autostart entry in three parts. The folder comes from an absolute
 * XDG_CONFIG_HOME or else from the home's .config. The desktop entry text carries an Exec and a
 * TryExec line. XdgAutostart writes that entry into the folder only for an executable that exists,
 * and deletes it again.
 */
#include "platform/autostart.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tidelark {
namespace {

using testing::fileBytes;

// The line of an entry's text that sets a key ("Exec=").
std::string keyLine(const std::string& entry, const std::string& key) {
    // Searching for a line break before the key matches only a key at a line start, never on the
    // entry's first line. A missing key gives an empty string, and with no line break after the
    // key the rest of the text is taken.
    const auto at = entry.find("\n" + key);
    if (at == std::string::npos) {
        return {};
    }
    const auto end = entry.find('\n', at + 1);
    return entry.substr(at + 1, end - at - 1);
}

TEST(Autostart, FolderFollowsXdgConfigHome) {
    EXPECT_EQ(xdgAutostartFolder("/tmp/cfg", "/home/t"), "/tmp/cfg/autostart");
    // Unset, empty or relative: the default under the home folder.
    EXPECT_EQ(xdgAutostartFolder(nullptr, "/home/t"), "/home/t/.config/autostart");
    EXPECT_EQ(xdgAutostartFolder("", "/home/t"), "/home/t/.config/autostart");
    EXPECT_EQ(xdgAutostartFolder("cfg", "/home/t"), "/home/t/.config/autostart");
}

struct ExecCase {
    const char* executable;
    const char* exec;
    const char* tryExec;
};

class AutostartExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(AutostartExec, FullPathReadBackAsOneArgument) {
    const auto text = autostartEntryText(GetParam().executable);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(keyLine(*text, "Exec="), GetParam().exec);
    // A removed program leaves an entry the session skips.
    EXPECT_EQ(keyLine(*text, "TryExec="), GetParam().tryExec);
    // The text must start with the group header, and Type must sit on a line of its own.
    EXPECT_EQ(text->rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(text->find("\nType=Application\n"), std::string::npos);
}

// Exec quotes a path holding a space, $, quote or backslash, writing each $ and quote after two
// backslashes and each backslash as four. A % is doubled even when unquoted. TryExec only doubles
// backslashes. Other characters, Chinese ones too, pass unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, AutostartExec,
    ::testing::Values(
        ExecCase{"/usr/bin/Tidelark3.1104", "Exec=/usr/bin/Tidelark3.1104", "TryExec=/usr/bin/Tidelark3.1104"},
        ExecCase{"/home/老师/工具/Tidelark3.1104", "Exec=/home/老师/工具/Tidelark3.1104",
                 "TryExec=/home/老师/工具/Tidelark3.1104"},
        ExecCase{"/home/t/my tools/Tidelark3.1104", "Exec=\"/home/t/my tools/Tidelark3.1104\"",
                 "TryExec=/home/t/my tools/Tidelark3.1104"},
        ExecCase{"/opt/a$b/Tidelark3.1104", "Exec=\"/opt/a\\\\$b/Tidelark3.1104\"", "TryExec=/opt/a$b/Tidelark3.1104"},
        ExecCase{"/opt/say \"hi\"/T", "Exec=\"/opt/say \\\\\"hi\\\\\"/T\"", "TryExec=/opt/say \"hi\"/T"},
        ExecCase{"/opt/back\\slash/T", "Exec=\"/opt/back\\\\\\\\slash/T\"", "TryExec=/opt/back\\\\slash/T"},
        ExecCase{"/opt/50%/Tidelark3.1104", "Exec=/opt/50%%/Tidelark3.1104", "TryExec=/opt/50%/Tidelark3.1104"}));

TEST(Autostart, PathWithALineBreakCannotBeWritten) {
    EXPECT_EQ(autostartEntryText("/opt/two\nlines/Tidelark3.1104"), std::nullopt);
}

TEST(Autostart, EntryIsMadeOnlyForAnExistingExecutableAndRemovedSilently) {
    testing::TempDir dir;
    const auto exe = dir / "bin" / kExecutableName;
    XdgAutostart autostart(dir / "config" / "autostart", exe);
    EXPECT_EQ(autostart.entryFile(), dir / "config" / "autostart" / "Tidelark3.1104.desktop");

    // No executable by that name: nothing is made.
    EXPECT_EQ(autostart.add(), Autostart::Result::NoExecutable);
    EXPECT_FALSE(std::filesystem::exists(autostart.entryFile()));

    // The folder is made when missing; the entry points at the executable.
    std::filesystem::create_directories(exe.parent_path());
    std::ofstream(exe) << "#!/bin/sh\n";
    EXPECT_EQ(autostart.add(), Autostart::Result::Registered);
    EXPECT_EQ(keyLine(fileBytes(autostart.entryFile()), "Exec="), "Exec=" + exe.string());
    // A second registration rewrites the same entry.
    EXPECT_EQ(autostart.add(), Autostart::Result::Registered);
    // Counting the folder's files checks that the second add left one entry and no temporary file
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "config" / "autostart"),
                            std::filesystem::directory_iterator()),
              1);

    EXPECT_TRUE(autostart.remove());
    EXPECT_FALSE(std::filesystem::exists(autostart.entryFile()));
    EXPECT_TRUE(autostart.remove()); // nothing left to delete
}

TEST(Autostart, FolderThatCannotHoldTheEntryFails) {
    testing::TempDir dir;
    const auto exe = dir / kExecutableName;
    std::ofstream(exe) << "x";
    std::ofstream(dir / "autostart") << "a file where the folder should be";
    XdgAutostart autostart(dir / "autostart", exe);
    // The executable exists, so the failure comes from the plain file at the folder's path rather
    // than being NoExecutable.
    EXPECT_EQ(autostart.add(), Autostart::Result::Failed);
}

} // namespace
} // namespace tidelark
