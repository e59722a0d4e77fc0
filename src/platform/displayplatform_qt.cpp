/*
 * Treats every Qt platform whose name begins with "wayland" as Wayland.
 */
#include "platform/displayplatform.h"

#include <QGuiApplication>

namespace tidelark {

bool displayPlacesOwnWindows() {
    return !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
}

} // namespace tidelark
