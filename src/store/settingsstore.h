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
    // The school's timings: the minutes of a lesson, the minutes the class
    // reminder comes before the start, and "1" for a ring when a lesson's time is up.
    static constexpr std::string_view kLessonLengthFile = "lesson length.dll";
    static constexpr std::string_view kReminderLeadFile = "reminder lead.dll";
    static constexpr std::string_view kEndOfLessonRingFile = "end ring.dll";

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
    static constexpr std::string_view kTempSuffix = ".tmp";

    // The health-reminder timer period in ms from "set.dll": stored minutes x
    // 60000, truncated; 0 (off) when empty, not a number, or not positive. A
    // period beyond what the timer can hold is cut to the longest it can.
    int healthPeriodFromStore() const;

    // The school's lesson length in minutes (30-60); 40 when nothing usable is stored.
    int lessonLengthFromStore() const;
    // How many minutes before a class its reminder comes (1-15); 5 when nothing usable is stored.
    int reminderLeadFromStore() const;
    // Whether the ring sounds when a lesson's time is up; off unless "1" is stored.
    bool endOfLessonRingFromStore() const;

private:
    std::filesystem::path dir_;
};

// The decision behind healthPeriodFromStore, on the stored text itself.
int healthPeriodFromText(std::string_view storedMinutes);

// A lesson lasts 40 minutes from its start time unless the school set its own length.
inline constexpr int kLessonLength = 40;
inline constexpr int kMinLessonLength = 30;
inline constexpr int kMaxLessonLength = 60;
inline constexpr int kDefaultReminderLead = 5;
inline constexpr int kMinReminderLead = 1;
inline constexpr int kMaxReminderLead = 15;

// A stored number of minutes: plain decimal digits within [low, high], else
// `fallback`. A file written by hand or cut short never gives a strange timing.
int minutesFromText(std::string_view stored, int low, int high, int fallback);

} // namespace tidelark
