#pragma once

// Checks that hold for every window of the program, whatever it shows.

#include <QRect>
#include <QStringList>
#include <QWidget>

namespace tidelark::testing {

// The visible named controls of `window` that do not lie wholly inside its client
// area, each as "name x,y wxh": a control the window cuts off is partly unreadable.
// Qt's own inner parts ("qt_...") and the names in `ignored` are left out.
inline QStringList clippedControls(const QWidget* window, const QStringList& ignored = {}) {
    QStringList out;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (w->isWindow() || name.isEmpty() || name.startsWith(QLatin1String("qt_")) || ignored.contains(name) ||
            !w->isVisibleTo(window)) {
            continue;
        }
        const QRect place(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(place)) {
            out << QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(name)
                       .arg(place.x())
                       .arg(place.y())
                       .arg(place.width())
                       .arg(place.height());
        }
    }
    return out;
}

} // namespace tidelark::testing
