/*
 * Pure geometry and timing rules for the scrolling text strip: each function takes plain numbers
 * from the window and returns where things go, keeping no state. The window calls stripLayout once
 * on 确定, scrollStripOnce on every timer tick, and the speed, jump, snap and resize rules on the
 * matching user actions.
 */
#include "tools/textstriprules.h"

#include "ui/edgesnap.h"

#include <algorithm>

namespace tidelark {

namespace {

constexpr int kStripSideGap = 20;
constexpr int kStripHeight = 70;
constexpr int kFitMargin = 10; // the text fits when it is narrower than the strip less this
constexpr int kEndMargin = 20; // room left after the text's end when it turns
constexpr int kSliderFromRight = 250;
constexpr int kSliderFromBottom = 70;
constexpr int kSliderCursorMargin = 10;
constexpr int kJumpStartLimit = 10;
constexpr EdgeSnap kStripSnap{3, 3, 5};
constexpr int kResizedFitLeft = 10;

} // namespace

StripLayout stripLayout(int textGbkLength, int screenWidth) {
    StripLayout layout;
    // Example: a 1920-wide screen gives a window at (20, 0) that is 1880 by 70.
    layout.window = QRect(kStripSideGap, 0, screenWidth - 2 * kStripSideGap, kStripHeight);
    layout.labelWidth = textGbkLength * kStripLetterWidth;
    layout.timerPeriodMs = kStripFastPeriodMs;
    // The test is strict: a label exactly 10 narrower than the window still counts as too long and
    // scrolls.
    if (layout.labelWidth < layout.window.width() - kFitMargin) {
        layout.labelWidth = layout.window.width() - kFitMargin;
        layout.timerPeriodMs = 0;
    }
    return layout;
}

StripScroll scrollStripOnce(StripScroll s, int step, int windowWidth, int labelWidth) {
    if (s.direction == StripDirection::Left) {
        s.labelLeft -= step;
    }
    // Example: with a window of 1880 and a label of 2000, the turn point is 1880 − 2000 − 20 =
    // −140.
    if (s.labelLeft <= windowWidth - labelWidth - kEndMargin) {
        s.direction = StripDirection::Right;
    }
    if (s.direction == StripDirection::Right) {
        s.labelLeft += step;
        // Reaching 5 or beyond flips back to Left, and the next tick moves left again.
        if (s.labelLeft >= kStripLabelLeft) {
            s.direction = StripDirection::Left;
        }
    }
    return s;
}

bool stripSliderShown(int cursorScreenY, int windowHeight) {
    return cursorScreenY < windowHeight - kSliderCursorMargin;
}

QPoint stripSliderPosition(int windowWidth, int windowHeight) {
    return {windowWidth - kSliderFromRight, windowHeight - kSliderFromBottom};
}

int stripPeriodFor(int sliderPosition) {
    // Position 1 gives 20 ms and position 5 gives 16 ms.
    return 21 - sliderPosition;
}

std::optional<StripSpeed> stripSpeedOnRelease(bool scrolling, int sliderPosition) {
    if (!scrolling) {
        return std::nullopt;
    }
    return StripSpeed{sliderPosition, stripPeriodFor(sliderPosition)};
}

int stripJumpTowardsStart(int labelLeft) {
    // Example: from −2000 it goes to −920; from −5 it stops at 10 rather than 1075.
    return std::min(labelLeft + kStripJump, kJumpStartLimit);
}

int stripJumpTowardsEnd(int labelLeft) {
    return labelLeft - kStripJump;
}

QPoint snappedStripPosition(QPoint topLeft, int width, int screenWidth) {
    return snapToScreenEdges(topLeft, width, screenWidth, kStripSnap);
}

StripResize stripAfterResize(int labelWidth, int windowWidth, int sliderPosition) {
    if (labelWidth > windowWidth - kFitMargin) {
        return {stripPeriodFor(sliderPosition), std::nullopt};
    }
    return {0, kResizedFitLeft};
}

} // namespace tidelark
