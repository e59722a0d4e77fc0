#pragma once

#include <filesystem>

namespace tidelark {

// The directory that holds the executable: the schedule table and the settings
// files live there, whatever the current directory is. When it cannot be
// written (an installed copy), the per-user data directory takes its place.
std::filesystem::path programDirectory();

// The choice itself: the executable's directory when it can be written, else
// the per-user data directory.
std::filesystem::path chooseProgramDirectory(const std::filesystem::path& executableDir, bool executableDirWritable,
                                             const std::filesystem::path& userDataDir);

// The per-user data directory of this program ($XDG_DATA_HOME/Tidelark or ~/.local/share/Tidelark).
std::filesystem::path userDataDirectory();

// The directory of the running executable itself.
std::filesystem::path executableDirectory();

// The folder of the rings that come with the program (share/tidelark/rings beside
// an installed executable's bin folder); empty when this copy has none.
std::filesystem::path bundledRingFolder();
std::filesystem::path bundledRingFolder(const std::filesystem::path& executableDir);

} // namespace tidelark
