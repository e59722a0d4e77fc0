/*
 * Decides where the program keeps its files from the executable's folder. Paths are tidied, the
 * folder is tested for an installed layout, and the choice falls on the executable's folder or the
 * per-user data folder, which programDirectory() then creates.
 */
#include "platform/programdir.h"

#include <system_error>

namespace tidelark {

namespace {

// "/usr/bin/" and "/usr/./bin" name the same folder as "/usr/bin".
std::filesystem::path tidy(const std::filesystem::path& dir) {
    // lexically_normal keeps a trailing slash, leaving an empty filename: "/usr/bin/"
    // has_filename() is false, and parent_path() gives "/usr/bin".
    auto normal = dir.lexically_normal();
    return normal.has_filename() ? normal : normal.parent_path();
}

} // namespace

bool isInstalledLayout(const std::filesystem::path& executableDir, bool sharedFilesBeside) {
    const auto dir = tidy(executableDir);
    // "/opt/tl/bin" passes this test; "/home/x/build" never counts as installed.
    if (dir.filename() != "bin") {
        return false;
    }
    if (sharedFilesBeside) {
        return true;
    }
    // An exact match: "/usr/local/bin" gives "/usr/local" and is installed, while "/opt/tl/bin"
    // without shared files beside it is not.
    const auto prefix = dir.parent_path();
    return prefix == "/usr" || prefix == "/usr/local" || prefix == "/";
}

std::filesystem::path chooseProgramDirectory(const std::filesystem::path& executableDir, bool executableDirWritable,
                                             bool installed, const std::filesystem::path& userDataDir) {
    return executableDirWritable && !installed ? executableDir : userDataDir;
}

std::filesystem::path sharedFilesFolder(const std::filesystem::path& executableDir) {
    // The ".." is resolved lexically: "/opt/tl/bin" becomes "/opt/tl/share/tidelark", whether or
    // not it exists.
    return (tidy(executableDir) / ".." / "share" / "tidelark").lexically_normal();
}

std::filesystem::path bundledRingFolder(const std::filesystem::path& executableDir) {
    std::error_code ec;
    const auto folder = sharedFilesFolder(executableDir) / "rings";
    // The error_code form does not throw: a missing or unreadable folder yields the empty path.
    return std::filesystem::is_directory(folder, ec) ? folder : std::filesystem::path{};
}

std::filesystem::path bundledRingFolder() {
    return bundledRingFolder(executableDirectory());
}

std::filesystem::path programDirectoryFor(const std::filesystem::path& executableDir) {
    std::error_code ec;
    const bool installed =
        isInstalledLayout(executableDir, std::filesystem::is_directory(sharedFilesFolder(executableDir), ec));
    return chooseProgramDirectory(executableDir, canWriteInDirectory(executableDir), installed, userDataDirectory());
}

std::filesystem::path programDirectory() {
    const auto chosen = programDirectoryFor(executableDirectory());
    std::error_code ec;
    // Failure to create the folder is ignored; the chosen path is returned anyway.
    std::filesystem::create_directories(chosen, ec);
    return chosen;
}

} // namespace tidelark
