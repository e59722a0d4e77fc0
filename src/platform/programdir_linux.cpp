/*
 * Answers the folder questions on Linux from the environment, /proc/self/exe and access(). Here
 * programDirectory() keeps the files beside the executable whenever that folder can be written,
 * with no check for an installed copy, else in the per-user data folder.
 */
#include "platform/programdir.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace tidelark {

namespace {

bool isWritableDirectory(const std::filesystem::path& dir) {
    // Creating files needs search (X) as well as write permission on the folder.
    return !dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

} // namespace

std::filesystem::path userDataDirectory() {
    std::filesystem::path base;
    // A relative XDG_DATA_HOME such as "data" is passed over, and HOME is used instead.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        base = std::filesystem::path(home) / ".local" / "share";
    } else {
        // With neither variable set, the files go under the temporary folder, e.g.
        // "/tmp/Tidelark".
        base = std::filesystem::temp_directory_path();
    }
    return base / "Tidelark";
}

std::filesystem::path executableDirectory() {
    std::error_code ec;
    // The link names the running binary's own path, however the program was started.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // On failure the current folder stands in; if that fails too, the result is the empty
        // path.
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

std::filesystem::path chooseProgramDirectory(const std::filesystem::path& executableDir, bool executableDirWritable,
                                             const std::filesystem::path& userDataDir) {
    // Only writability decides here, so a writable bin folder is used even for a packaged copy.
    return executableDirWritable ? executableDir : userDataDir;
}

std::filesystem::path bundledRingFolder(const std::filesystem::path& executableDir) {
    std::error_code ec;
    const auto folder = (executableDir / ".." / "share" / "tidelark" / "rings").lexically_normal();
    return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path{};
}

std::filesystem::path bundledRingFolder() {
    return bundledRingFolder(executableDirectory());
}

std::filesystem::path programDirectory() {
    const auto exeDir = executableDirectory();
    const auto chosen = chooseProgramDirectory(exeDir, isWritableDirectory(exeDir), userDataDirectory());
    std::error_code ec;
    std::filesystem::create_directories(chosen, ec);
    return chosen;
}

} // namespace tidelark
