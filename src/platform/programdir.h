#pragma once

#include <filesystem>

namespace tidelark {

// The directory that holds the executable: the schedule table and the settings
// files live there, whatever the current directory is. An installed copy, or one
// whose directory cannot be written, keeps them in the per-user data directory.
// The directory is created when missing.
std::filesystem::path programDirectory();
// The same choice for an executable in the given directory, looking at the disk.
std::filesystem::path programDirectoryFor(const std::filesystem::path& executableDir);

// Whether an executable in this directory is an installed copy: it sits in a
// `bin` folder that has the program's shared files (share/tidelark) beside it, as
// `cmake --install` and the package leave it, or in the `bin` folder of the
// system (/usr/bin, /usr/local/bin). A copy unpacked anywhere else, the build
// folder included, is a portable one that keeps its files beside itself.
bool isInstalledLayout(const std::filesystem::path& executableDir, bool sharedFilesBeside);

// The choice itself: the executable's directory for a portable copy that can
// write there, else the per-user data directory. An installed copy never writes
// beside itself, even where it could (run as root, /usr/bin can be written).
std::filesystem::path chooseProgramDirectory(const std::filesystem::path& executableDir, bool executableDirWritable,
                                             bool installed, const std::filesystem::path& userDataDir);

// What each operating system answers itself:
// The per-user data directory of this program (on Linux $XDG_DATA_HOME/Tidelark or
// ~/.local/share/Tidelark).
std::filesystem::path userDataDirectory();

// The directory of the running executable itself.
std::filesystem::path executableDirectory();

// Whether the program may make and change files in this directory.
bool canWriteInDirectory(const std::filesystem::path& dir);

// The program's shared files beside a `bin` folder: <executableDir>/../share/tidelark.
std::filesystem::path sharedFilesFolder(const std::filesystem::path& executableDir);

// The folder of the rings that come with the program (share/tidelark/rings beside
// an installed executable's bin folder); empty when this copy has none.
std::filesystem::path bundledRingFolder();
std::filesystem::path bundledRingFolder(const std::filesystem::path& executableDir);

} // namespace tidelark
