#pragma once

#include <filesystem>
#include <string_view>

namespace tidelark {

// Writes the bytes as the whole new content of the file and makes sure they
// reached the disk before it returns true: every byte written, synced, closed
// without error. A power cut after a true return cannot leave the file empty.
bool writeFileDurably(const std::filesystem::path& path, std::string_view bytes);

// Makes a rename inside the directory survive a power cut; false when it could not be
// synced, or the system gives the program no way to (Qt alone has none).
bool syncDirectory(const std::filesystem::path& directory);

// Replaces the whole content of `file` so that a reader, a kill or a power cut
// finds either the old content or the new, never half of one: the bytes go to
// `file` + `tempSuffix` beside it, reach the disk, and are renamed over it, and
// the folder is synced. False, with the old file untouched and no temporary
// file left, when the new content could not be written or put in place.
bool replaceFileDurably(const std::filesystem::path& file, std::string_view bytes, std::string_view tempSuffix);

} // namespace tidelark
