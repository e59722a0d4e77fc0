#include "panel/panelrules.h"

namespace tidelark {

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
