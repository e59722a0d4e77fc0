#pragma once

// The close button's choice is offered beside the skins in the settings window.
#include "panel/panelrules.h"

#include <string>
#include <string_view>

namespace tidelark {

// The six skins of the main panel and the text colour each goes with.
// Names and colours are GBK texts: "白黑", "白绿", "橙黄", "白蓝", "白紫" give
// "白色"; "绿白青" gives "黑色"; any other name is no skin (empty colour).
bool isSkinName(std::string_view gbkName);
std::string skinTextColourFor(std::string_view gbkName);

} // namespace tidelark
