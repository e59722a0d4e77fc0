#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace tidelark {

// The six small settings files of the program's directory. Each holds one
// setting as GBK text with no terminator, no byte-order mark and no line break.
// They are read afresh at each use; a missing or unreadable file reads as empty.
class SettingsStore {
public:
    static constexpr std::string_view kHealthPeriodFile = "set.dll";
    static constexpr std::string_view kRingFile = "music.dll";
    static constexpr std::string_view kFloatingWindowFile = "xfc.dll";
    static constexpr std::string_view kEffectFile = "Special effects.dll";
    static constexpr std::string_view kCloseBehaviourFile = "exit SET.dll";
    static constexpr std::string_view kAutostartFile = "Boot operation.dll";

    // A setting is short (the longest is the ring's path); a file longer than
    // this is not one of the program's settings and reads as empty.
    static constexpr std::size_t kMaxSettingBytes = 64 * 1024;

    // The longest health-reminder period a 32-bit millisecond timer holds.
    static constexpr int kMaxHealthMinutes = 35791;

    explicit SettingsStore(std::filesystem::path directory);

    const std::filesystem::path& directory() const { return dir_; }

    // The file's text; empty when it is missing, cannot be read, is not a
    // regular file, or is longer than any setting.
    std::string readSettingText(std::string_view fileName) const;
    // Replaces the whole file with the GBK bytes; false when it could not be written.
    bool writeSettingText(std::string_view fileName, std::string_view gbkText) const;
    // Removes the file; a missing file is no error.
    bool deleteSettingFile(std::string_view fileName) const;
    // Removes what a write cut off before its rename left beside the settings ("<name>.tmp").
    void removeLeftoverTempFiles() const;
    // Where a new setting is written before it replaces the file.
    static std::filesystem::path tempFileOf(const std::filesystem::path& file);

    // The health-reminder timer period in ms from "set.dll": stored minutes x
    // 60000, truncated; 0 (off) when empty, not a number, or not positive. A
    // period beyond what the timer can hold is cut to the longest it can.
    int healthPeriodFromStore() const;

private:
    std::filesystem::path dir_;
};

// The decision behind healthPeriodFromStore, on the stored text itself.
int healthPeriodFromText(std::string_view storedMinutes);

} // namespace tidelark
