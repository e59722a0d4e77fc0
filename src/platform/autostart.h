#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tidelark {

// The executable's file name, the one a start-up entry points to.
inline constexpr const char* kExecutableName = "Tidelark3.1104";

// Starting the program with the teacher's desktop session. Each system keeps its
// own list of such programs; this is the one place that writes to it.
class Autostart {
public:
    enum class Result {
        Registered,   // the entry now starts the program
        NoExecutable, // the executable is not where the entry would point: nothing was made
        Failed,       // the entry could not be written
    };

    virtual ~Autostart() = default;

    // Registers the executable. Nothing is made when that file does not exist.
    virtual Result add() = 0;
    // Removes the entry; true also when there was none.
    virtual bool remove() = 0;
};

// The desktop's list, pointing at kExecutableName in the executable's directory.
std::unique_ptr<Autostart> makeAutostart();

// On Linux: an XDG autostart entry "Tidelark3.1104.desktop" in `folder`, whose
// Exec is the full path of `executable`.
class XdgAutostart final : public Autostart {
public:
    XdgAutostart(std::filesystem::path folder, std::filesystem::path executable);

    Result add() override;
    bool remove() override;

    std::filesystem::path entryFile() const;

private:
    std::filesystem::path folder_;
    std::filesystem::path executable_;
};

// The user's autostart folder: $XDG_CONFIG_HOME/autostart when that is an absolute
// path, else ~/.config/autostart. Null arguments stand for unset variables.
std::filesystem::path xdgAutostartFolder(const char* xdgConfigHome, const char* home);

// The text of the desktop entry that starts `executable`; empty when the path
// cannot be written into one (a line break in it).
std::optional<std::string> autostartEntryText(const std::filesystem::path& executable);

} // namespace tidelark
