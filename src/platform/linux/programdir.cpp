#include "platform/programdir.h"

#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace tidelark {

namespace {

bool isWritableDirectory(const std::filesystem::path& dir) {
    return !dir.empty() && ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// "/usr/bin/" and "/usr/./bin" name the same folder as "/usr/bin".
std::filesystem::path tidy(const std::filesystem::path& dir) {
    auto normal = dir.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

} // namespace

std::filesystem::path userDataDirectory() {
    std::filesystem::path base;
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
        return std::filesystem::current_path(ec);
    }
    return exe.parent_path();
}

bool isInstalledLayout(const std::filesystem::path& executableDir, bool sharedFilesBeside) {
    const auto dir = tidy(executableDir);
    if (dir.filename() != "bin") {
        return false;
    }
    if (sharedFilesBeside) {
        return true;
    }
    const auto prefix = dir.parent_path();
    return prefix == "/usr" || prefix == "/usr/local" || prefix == "/";
}

std::filesystem::path chooseProgramDirectory(const std::filesystem::path& executableDir, bool executableDirWritable,
                                             bool installed, const std::filesystem::path& userDataDir) {
    return executableDirWritable && !installed ? executableDir : userDataDir;
}

std::filesystem::path sharedFilesFolder(const std::filesystem::path& executableDir) {
    return (tidy(executableDir) / ".." / "share" / "tidelark").lexically_normal();
}

std::filesystem::path bundledRingFolder(const std::filesystem::path& executableDir) {
    std::error_code ec;
    const auto folder = sharedFilesFolder(executableDir) / "rings";
    return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path{};
}

std::filesystem::path bundledRingFolder() {
    return bundledRingFolder(executableDirectory());
}

std::filesystem::path programDirectoryFor(const std::filesystem::path& executableDir) {
    std::error_code ec;
    const bool installed =
        isInstalledLayout(executableDir, std::filesystem::is_directory(sharedFilesFolder(executableDir), ec));
    return chooseProgramDirectory(executableDir, isWritableDirectory(executableDir), installed, userDataDirectory());
}

std::filesystem::path programDirectory() {
    const auto chosen = programDirectoryFor(executableDirectory());
    std::error_code ec;
    std::filesystem::create_directories(chosen, ec);
    return chosen;
}

} // namespace tidelark
