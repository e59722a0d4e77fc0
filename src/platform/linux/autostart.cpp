#include "platform/autostart.h"
#include "platform/durablefile.h"

#include "platform/programdir.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace tidelark {

namespace {

// The Exec key takes one argument: quoted when it holds a character the
// desktop would otherwise read as a separator or a shell sign.
std::string execArgument(std::string_view path) {
    const std::string_view reserved = " \t\"'\\><~|&;$*?#()`";
    std::string quoted;
    bool needsQuotes = false;
    for (char c : path) {
        if (reserved.find(c) != std::string_view::npos) {
            needsQuotes = true;
        }
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    std::string value = needsQuotes ? '"' + quoted + '"' : std::string(path);
    // As a desktop-file string, every backslash is written twice and a per cent
    // sign must not be read as a field code.
    std::string out;
    for (char c : value) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '%') {
            out += "%%";
        } else {
            out += c;
        }
    }
    return out;
}

// A desktop-file string value: only the backslash is an escape there.
std::string stringValue(std::string_view text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\\') {
            out += '\\';
        }
    }
    return out;
}

} // namespace

std::filesystem::path xdgAutostartFolder(const char* xdgConfigHome, const char* home) {
    if (xdgConfigHome != nullptr && *xdgConfigHome == '/') {
        return std::filesystem::path(xdgConfigHome) / "autostart";
    }
    const std::filesystem::path base = home != nullptr && *home != '\0' ? home : "/";
    return base / ".config" / "autostart";
}

std::optional<std::string> autostartEntryText(const std::filesystem::path& executable) {
    const std::string path = executable.string();
    if (path.find_first_of("\r\n") != std::string::npos) {
        return std::nullopt;
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tidelark\n"
           "Comment=上课提醒助手\n"
           "Exec=" +
           execArgument(path) +
           "\n"
           // Once the program is removed, the session skips the entry instead of
           // failing to start it at every login.
           "TryExec=" +
           stringValue(path) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

XdgAutostart::XdgAutostart(std::filesystem::path folder, std::filesystem::path executable)
    : folder_(std::move(folder)), executable_(std::move(executable)) {}

std::filesystem::path XdgAutostart::entryFile() const {
    return folder_ / (std::string(kExecutableName) + ".desktop");
}

Autostart::Result XdgAutostart::add() {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(executable_, ec)) {
        return Result::NoExecutable;
    }
    const auto text = autostartEntryText(executable_);
    if (!text) {
        return Result::Failed;
    }
    std::filesystem::create_directories(folder_, ec);
    // Written beside the entry and renamed over it, so the session never reads half an entry.
    return replaceFileDurably(entryFile(), *text, ".tmp") ? Result::Registered : Result::Failed;
}

bool XdgAutostart::remove() {
    std::error_code ec;
    std::filesystem::remove(entryFile(), ec);
    return !ec;
}

std::unique_ptr<Autostart> makeAutostart() {
    return std::make_unique<XdgAutostart>(xdgAutostartFolder(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME")),
                                          executableDirectory() / kExecutableName);
}

} // namespace tidelark
