/*
 * Maps settings as stored in text to the settings window's choices and back: a transition effect
 * name to index 0, 1 or kEffectNone, the close behaviour to choice 1 or 2. It also checks a digit
 * string of health-reminder minutes against SettingsStore::kMaxHealthMinutes by comparing digits,
 * never by converting the number.
 */
#include "settings/settingsrules.h"

#include "store/settingsstore.h"
#include "text/gbk.h"

#include <algorithm>
#include <cctype>

namespace tidelark {

// Stored text that is neither effect nor empty gives no index, so the caller can tell an unknown
// effect from none.
std::optional<int> effectIndexFor(std::string_view storedEffect) {
    if (storedEffect == gbk("渐隐渐现")) {
        return 0;
    }
    if (storedEffect == gbk("上下伸缩")) {
        return 1;
    }
    if (storedEffect.empty()) {
        return kEffectNone;
    }
    return std::nullopt;
}

// The inverse of effectIndexFor: kEffectNone gives the empty text, and any other unknown index
// gives nothing.
std::optional<std::string> effectTextFor(int index) {
    switch (index) {
    case 0:
        return gbk("渐隐渐现");
    case 1:
        return gbk("上下伸缩");
    case kEffectNone:
        return std::string();
    default:
        return std::nullopt;
    }
}

// Only "2" chooses 2; any other text, empty included, falls back to 1.
int closeChoiceFor(std::string_view storedCloseBehaviour) {
    return storedCloseBehaviour == "2" ? 2 : 1;
}

// Empty text or any non-digit passes here, as only the size of a digit string is judged. Leading
// zeros are dropped, then length and digits are compared: for a maximum of, say, 120, "0150"
// becomes "150", the same length, and is greater, so false; "99" is shorter, so true.
bool healthMinutesFit(std::string_view minutes) {
    const auto digit = [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    };
    if (minutes.empty() || !std::all_of(minutes.begin(), minutes.end(), digit)) {
        return true;
    }
    const auto first = minutes.find_first_not_of('0');
    if (first == std::string_view::npos) {
        return true; // all zeros: off
    }
    const std::string_view significant = minutes.substr(first);
    const std::string longest = std::to_string(SettingsStore::kMaxHealthMinutes);
    if (significant.size() != longest.size()) {
        return significant.size() < longest.size();
    }
    return significant <= longest;
}

} // namespace tidelark
