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

CloseBehaviour closeBehaviourFor(std::string_view storedText) {
    // No choice stored yet (or none that can be read) means what the settings window
    // shows selected: hide. Ending the program at a first close would silently drop
    // every reminder of the teacher's day.
    if (storedText == "1" || storedText.empty()) {
        return CloseBehaviour::HideOnly;
    }
    if (storedText == "2") {
        return CloseBehaviour::HideAndExit;
    }
    return CloseBehaviour::Nothing;
}

} // namespace tidelark
