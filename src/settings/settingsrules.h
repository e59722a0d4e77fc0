#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidelark {

// How the settings window reads the stored texts into its controls and writes
// its choices back. Texts are GBK.

// The effect list: 0 "渐隐渐现", 1 "上下伸缩", 2 "<<<无>>>" (stored as the empty text).
inline constexpr int kEffectNone = 2;
// The item a stored effect selects; empty for a text the list does not know.
std::optional<int> effectIndexFor(std::string_view storedEffect);
// The text stored for an item; empty optional for no item (the file is then left alone).
std::optional<std::string> effectTextFor(int index);

// The close choice: 1 hides the panel to the tray, 2 ends the program. Only
// "2" selects the second; anything else leaves the first selected.
int closeChoiceFor(std::string_view storedCloseBehaviour);

// Whether the minutes box may be stored: false for a number of minutes longer
// than a millisecond timer can keep. Empty text and text that is no number are
// storable: they read back as the reminder being off.
bool healthMinutesFit(std::string_view minutes);

} // namespace tidelark
