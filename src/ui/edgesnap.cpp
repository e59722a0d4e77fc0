#include "ui/edgesnap.h"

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

} // namespace tidelark
