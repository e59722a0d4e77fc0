#include "platform/displayplatform.h"

namespace tidelark {

bool xServerReachable(const char* /*display*/) {
    // Only the X server's own library could tell, and a refused connection makes Qt
    // abort: the X server counts as out of reach, so a Wayland session runs on
    // Wayland, which always starts. Everywhere else Qt chooses by itself, and
    // displayPlacesOwnWindows() reads the platform it chose.
    return false;
}

} // namespace tidelark
