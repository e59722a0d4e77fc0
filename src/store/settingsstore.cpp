#include "store/settingsstore.h"

#include "platform/durablefile.h"
#include "text/textops.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <system_error>

namespace tidelark {

SettingsStore::SettingsStore(std::filesystem::path directory) : dir_(std::move(directory)) {}

std::string SettingsStore::readSettingText(std::string_view fileName) const {
    // Only a regular file (or a link to one) is a setting: a directory would
    // fail the read, a FIFO would hold start-up until somebody writes to it,
    // and a device such as /dev/zero never ends.
    const auto path = dir_ / fileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    // One byte more than a setting may hold tells a file that is not one.
    std::string text(kMaxSettingBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
        return {};
    }
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > kMaxSettingBytes) {
        return {};
    }
    text.resize(got);
    return text;
}

bool SettingsStore::writeSettingText(std::string_view fileName, std::string_view gbkText) const {
    // Write beside the file, on the disk, and rename over it, so a setting is
    // never left half written or, after a power cut, empty though reported saved.
    return replaceFileDurably(dir_ / fileName, gbkText, kTempSuffix);
}

void SettingsStore::removeLeftoverTempFiles() const {
    // A write killed before its rename leaves its temporary file; the setting
    // itself is still the old one.
    for (const std::string_view name :
         {kHealthPeriodFile, kRingFile, kFloatingWindowFile, kEffectFile, kCloseBehaviourFile, kAutostartFile,
          kLessonLengthFile, kReminderLeadFile, kEndOfLessonRingFile}) {
        const auto temp = tempFileOf(dir_ / name);
        std::error_code ec;
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(temp, ec))) {
            std::filesystem::remove(temp, ec);
        }
    }
}

std::filesystem::path SettingsStore::tempFileOf(const std::filesystem::path& file) {
    auto temp = file;
    temp += kTempSuffix;
    return temp;
}

bool SettingsStore::deleteSettingFile(std::string_view fileName) const {
    std::error_code ec;
    std::filesystem::remove(dir_ / fileName, ec);
    return !ec;
}

int SettingsStore::healthPeriodFromStore() const {
    return healthPeriodFromText(readSettingText(kHealthPeriodFile));
}

int SettingsStore::lessonLengthFromStore() const {
    return minutesFromText(readSettingText(kLessonLengthFile), kMinLessonLength, kMaxLessonLength, kLessonLength);
}

int SettingsStore::reminderLeadFromStore() const {
    return minutesFromText(readSettingText(kReminderLeadFile), kMinReminderLead, kMaxReminderLead,
                           kDefaultReminderLead);
}

bool SettingsStore::endOfLessonRingFromStore() const {
    return readSettingText(kEndOfLessonRingFile) == "1";
}

int minutesFromText(std::string_view stored, int low, int high, int fallback) {
    // At most three digits: anything longer is no timing a school keeps.
    if (stored.empty() || stored.size() > 3) {
        return fallback;
    }
    int value = 0;
    for (const char ch : stored) {
        if (ch < '0' || ch > '9') {
            return fallback;
        }
        value = value * 10 + (ch - '0');
    }
    return value >= low && value <= high ? value : fallback;
}

int healthPeriodFromText(std::string_view storedMinutes) {
    if (storedMinutes.empty()) {
        return 0;
    }
    const double minutes = textToNumber(storedMinutes);
    if (!(minutes > 0.0)) { // also catches NaN
        return 0;
    }
    const double ms = std::trunc(minutes * 60000.0);
    if (ms > static_cast<double>(SettingsStore::kMaxHealthMinutes) * 60000.0) {
        return SettingsStore::kMaxHealthMinutes * 60000;
    }
    return static_cast<int>(ms);
}

} // namespace tidelark
