#pragma once

#include <filesystem>

namespace tidelark {

// The directory that holds the executable: the schedule table and the settings
// files live there, whatever the current directory is. When it cannot be
// written (an installed copy), the per-user data directory takes its place.
std::filesystem::path programDirectory();

// The directory of the running executable itself.
std::filesystem::path executableDirectory();

} // namespace tidelark
