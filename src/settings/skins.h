#pragma once

#include <string>
#include <string_view>

namespace tidelark {

// The six skins of the main panel and the text colour each goes with.
// Names and colours are GBK texts: "白黑", "白绿", "橙黄", "白蓝", "白紫" give
// "白色"; "绿白青" gives "黑色"; any other name is no skin (empty colour).
bool isSkinName(std::string_view gbkName);
std::string skinTextColourFor(std::string_view gbkName);

// What the main panel's close button does, by the text of "exit SET.dll".
enum class CloseBehaviour { HideOnly, HideAndExit, Nothing };
CloseBehaviour closeBehaviourFor(std::string_view storedText);

} // namespace tidelark
