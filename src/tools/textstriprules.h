#pragma once

#include <QPoint>
#include <QRect>

#include <optional>

namespace tidelark {

// The text strip: a typed text in large Kai letters along the top of the
// screen. A text longer than the strip moves back and forth so the class sees
// all of it. These are its rules; the window only applies them.

inline constexpr int kStripLetterWidth = 17; // pixels per GBK byte of the text
inline constexpr int kStripLabelLeft = 5;    // where the text starts, and where it turns back
inline constexpr int kStripLabelTop = 5;
inline constexpr int kStripFastPeriodMs = 10; // the period after "确定" and "开始"
inline constexpr int kStripJump = 1080;       // "向左" / "向右"

// Where the strip goes when the teacher presses "确定": the window at the top of
// the screen, 20 pixels in from either side and 70 high; the text's width from
// its length in GBK bytes; and the scroll period, 0 when the text fits and
// stands still (its label is then as wide as the strip allows).
struct StripLayout {
    QRect window;
    int labelWidth = 0;
    int timerPeriodMs = 0;
};
StripLayout stripLayout(int textGbkLength, int screenWidth);

// Which way the text is moving (the window's scrollDirection: 1 and 0).
enum class StripDirection { Left = 1, Right = 0 };

struct StripScroll {
    int labelLeft = kStripLabelLeft;
    StripDirection direction = StripDirection::Left;
    friend bool operator==(const StripScroll&, const StripScroll&) = default;
};

// One tick of the scroll timer. The text moves left until its end, plus a
// 20-pixel margin, is in view, then right until its start is back at 5. On
// the tick that turns it to the right it moves left and right by the same step
// and stays where it was.
StripScroll scrollStripOnce(StripScroll s, int step, int windowWidth, int labelWidth);

// The speed slider shows while the mouse is over the strip's upper part
// (its screen height less than the window's height - 10), at this place.
bool stripSliderShown(int cursorScreenY, int windowHeight);
QPoint stripSliderPosition(int windowWidth, int windowHeight);

// The timer period for a slider position (1-5): 21 - position ms.
int stripPeriodFor(int sliderPosition);

// Releasing the slider sets the speed only while the text is scrolling: the
// step becomes the position, the period 21 - position. Empty: nothing changes.
struct StripSpeed {
    int step = 1;
    int periodMs = 0;
    friend bool operator==(const StripSpeed&, const StripSpeed&) = default;
};
std::optional<StripSpeed> stripSpeedOnRelease(bool scrolling, int sliderPosition);

// "向左": 1080 pixels towards the text's start, its start never further right than 10.
int stripJumpTowardsStart(int labelLeft);
// "向右": 1080 pixels towards the text's end, without limit.
int stripJumpTowardsEnd(int labelLeft);

// A strip dropped within 3 pixels of the screen's top or left edge, or with its
// right edge within 5 pixels inside the screen's right edge, snaps to that edge.
QPoint snappedStripPosition(QPoint topLeft, int width, int screenWidth);

// After the teacher resizes the strip: a text wider than the strip - 10
// scrolls at the slider's speed (also after "停止"); one that fits stops, its
// start at 10.
struct StripResize {
    int timerPeriodMs = 0; // 0: stopped
    std::optional<int> labelLeft;
    friend bool operator==(const StripResize&, const StripResize&) = default;
};
StripResize stripAfterResize(int labelWidth, int windowWidth, int sliderPosition);

} // namespace tidelark
