#include "ui/edgesnap.h"

#include <algorithm>

namespace tidelark {

QPoint snapToScreenEdges(QPoint topLeft, int width, int screenWidth, EdgeSnap snap) {
    QPoint at = topLeft;
    if (at.y() >= 0 && at.y() <= snap.top) {
        at.setY(0);
    }
    if (at.x() >= 0 && at.x() <= snap.left) {
        at.setX(0);
    }
    const int right = at.x() + width;
    if (right >= screenWidth - snap.right && right <= screenWidth) {
        at.setX(screenWidth - width);
    }
    return at;
}

QPoint keepInside(QPoint topLeft, QSize size, const QRect& area) {
    // Past the right or bottom edge first, so that a window too large for the area
    // comes to rest at its left or top edge.
    const int x = std::max(area.left(), std::min(topLeft.x(), area.x() + area.width() - size.width()));
    const int y = std::max(area.top(), std::min(topLeft.y(), area.y() + area.height() - size.height()));
    return {x, y};
}

} // namespace tidelark
