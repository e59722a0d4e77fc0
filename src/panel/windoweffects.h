#pragma once

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace tidelark {

class Clock;
class SettingsStore;

// Opacity as a byte: 0 is invisible, 255 opaque.
void setWindowOpacity(QWidget* window, int opacity);
// The window's opacity as a byte, as setWindowOpacity left it.
int windowOpacityByte(const QWidget* window);

enum class FadeDirection { In, Out };

// Main-panel fade: 550 ms in 40 steps of 5.
inline constexpr int kFadeDurationMs = 550;
inline constexpr int kFadeSteps = 40;
inline constexpr int kFadeOpacityStep = 5;

// The opacities a fade sets, in order: 55, 60, ..., 250 in; 255, 250, ..., 60 and
// then 0 out. Each but the closing 0 waits for one step interval.
std::vector<int> fadeOpacitySequence(FadeDirection direction);

// Fades the window's opacity in or out. It busy-waits on the clock's tick,
// serving pending events on every pass, and steps once the interval
// (duration / 40) has strictly passed; the step mark then moves on by exactly
// one interval, so a late pass does not stretch the whole fade.
void fadeWindow(QWidget* window, FadeDirection direction, int durationMs, const Clock& clock);

// The main panel's vertical stretch.
inline constexpr int kPanelFullHeight = 433;
inline constexpr int kPanelCollapsedHeight = 2;
inline constexpr int kStretchHeightStep = 40;
inline constexpr int kStretchTopStep = 20;

// The panel's top edge and height in screen pixels.
struct PanelSpan {
    int top = 0;
    int height = 0;
    friend bool operator==(const PanelSpan&, const PanelSpan&) = default;
};

// One step of the stretch-hide: 40 px shorter (not below 2) and 20 px lower.
// Empty once the panel is 2 px high or less.
std::optional<PanelSpan> nextStretchHideStep(PanelSpan current);
// One step of the stretch-show: 40 px taller and 20 px higher, while the panel
// is at most its full height. Empty after that; the show then ends at the full height.
std::optional<PanelSpan> nextStretchShowStep(PanelSpan current);

// Every span a whole stretch passes through, the start excluded. The show ends
// with the full height at the last top edge.
std::vector<PanelSpan> stretchHideSequence(PanelSpan start);
std::vector<PanelSpan> stretchShowSequence(PanelSpan start);

// Told whether the panel is now shown, to set the menu items that toggle it
// ("隐藏主窗口" when shown, "显示主窗口" when hidden).
using PanelCaptionUpdate = std::function<void(bool panelShown)>;

// Every hide and show of the main panel through the menus, the tray icon and the
// panel's buttons goes through these. The effect is read afresh from
// "Special effects.dll" at each step: "上下伸缩" stretches, "渐隐渐现" fades, any
// other text only hides or shows.
void hideMainPanelAnimated(QWidget* panel, const SettingsStore& settings, const Clock& clock,
                           const PanelCaptionUpdate& setCaptions);
void showMainPanelAnimated(QWidget* panel, const SettingsStore& settings, const Clock& clock,
                           const PanelCaptionUpdate& setCaptions);

// Shows the main panel at once, without effect. A panel an effect left folded to a
// strip or faded out first gets back its full height, its place and its opacity,
// so it never comes back as an invisible window that swallows clicks.
void showMainPanelAtOnce(QWidget* panel);

} // namespace tidelark
