#pragma once

#include <string_view>

namespace tidelark {

// What the main panel's close button does, by the text of "exit SET.dll".
enum class CloseBehaviour { HideOnly, HideAndExit, Nothing };
CloseBehaviour closeBehaviourFor(std::string_view storedText);

} // namespace tidelark
