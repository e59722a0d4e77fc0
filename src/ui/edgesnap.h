#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tidelark {

// How close to the top, left and right screen edges a dropped window is pulled in.
struct EdgeSnap {
    int top = 0;
    int left = 0;
    int right = 0; // the window's right edge this far inside the screen's or less
};

// Where a window dropped at `topLeft` comes to rest: the top, left and right screen
// edges pull it in, in that order. A window already partly off the screen is left
// where it is; there is no pull at the bottom.
QPoint snapToScreenEdges(QPoint topLeft, int width, int screenWidth, EdgeSnap snap);

// Where a window of `size` put at `topLeft` lies wholly inside `area` (a screen's
// available area), moved no further than it must; a window larger than the area
// keeps its top left corner in it.
QPoint keepInside(QPoint topLeft, QSize size, const QRect& area);

} // namespace tidelark
