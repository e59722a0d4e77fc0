/*
 * Sets or clears the stay-on-top hint in the widget's own flags and, if its native window already
 * exists, on that window too.
 */
#include "ui/staysontop.h"

#include <QWidget>
#include <QWindow>

namespace tidelark {

void setStaysOnTop(QWidget* window, bool on) {
    Qt::WindowFlags flags = window->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    window->overrideWindowFlags(flags);
    if (QWindow* handle = window->windowHandle()) {
        handle->setFlag(Qt::WindowStaysOnTopHint, on);
    }
}

} // namespace tidelark
