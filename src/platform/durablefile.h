#pragma once

#include <filesystem>
#include <string_view>

namespace tidelark {

// Writes the bytes as the whole new content of the file and makes sure they
// reached the disk before it returns true: every byte written, synced, closed
// without error. A power cut after a true return cannot leave the file empty.
bool writeFileDurably(const std::filesystem::path& path, std::string_view bytes);

// Makes a rename inside the directory survive a power cut; false when it could not be synced.
bool syncDirectory(const std::filesystem::path& directory);

} // namespace tidelark
