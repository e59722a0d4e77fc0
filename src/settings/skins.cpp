/*
 * Keeps the six panel skins and their text colours in one table. Both lookups scan it, comparing
 * the GBK name given with each entry's name converted by gbk, so an unknown name gives false or an
 * empty colour.
 */
#include "settings/skins.h"

#include "text/gbk.h"

#include <array>

namespace tidelark {

namespace {

struct Skin {
    const char* name;
    const char* textColour;
};

constexpr std::array kSkins{Skin{"白黑", "白色"}, Skin{"白绿", "白色"}, Skin{"橙黄", "白色"},
                            Skin{"白蓝", "白色"}, Skin{"白紫", "白色"}, Skin{"绿白青", "黑色"}};

} // namespace

bool isSkinName(std::string_view gbkName) {
    for (const Skin& s : kSkins) {
        if (gbkName == gbk(s.name)) {
            return true;
        }
    }
    return false;
}

std::string skinTextColourFor(std::string_view gbkName) {
    for (const Skin& s : kSkins) {
        if (gbkName == gbk(s.name)) {
            return gbk(s.textColour);
        }
    }
    return {};
}

} // namespace tidelark
