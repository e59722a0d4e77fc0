#pragma once

// The toast the program has on the screen now, if any.

#include "reminder/notificationtoast.h"

#include <QApplication>

namespace tidelark::testing {

inline NotificationToast* toastOnScreen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* toast = qobject_cast<NotificationToast*>(w); toast != nullptr && toast->isVisible()) {
            return toast;
        }
    }
    return nullptr;
}

} // namespace tidelark::testing
