/*
 * Finds the program's folders on Linux: the per-user data folder from XDG_DATA_HOME or HOME, and
 * the executable's folder from /proc/self/exe.
 */
#include "platform/programdir.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace tidelark {

bool canWriteInDirectory(const std::filesystem::path& dir) {
    return !dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::filesystem::path userDataDirectory() {
    std::filesystem::path base;
    // Only an absolute XDG_DATA_HOME is used. Otherwise the folder is HOME/.local/share, or the
    // system's temporary folder when HOME is unset or empty.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        base = std::filesystem::temp_directory_path();
    }
    return base / "Tidelark";
}

std::filesystem::path executableDirectory() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // When the link cannot be read, the working directory is used instead; if that fails too,
        // the result is an empty path.
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

} // namespace tidelark
