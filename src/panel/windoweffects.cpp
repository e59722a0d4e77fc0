/*
 * Runs the main panel's stretch and fade effects and the hide and show calls that choose between
 * them. The single-step functions are shared by the live loops and by the sequence builders, so a
 * sequence lists exactly the values a loop sets. The loops are synchronous but serve events while
 * they wait, so the panel may be deleted mid-effect: a QPointer guard is checked on every pass,
 * and the caption callback still runs at the end.
 */
#include "panel/windoweffects.h"

#include "platform/clock.h"
#include "store/settingsstore.h"
#include "text/gbk.h"
#include "ui/eventwait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace tidelark {

namespace {

// Fade in: 55, 60, ..., 250 is 40 values (55 + 39 × 5); fade out: 255 down to 60 is also 40
// values, matching kFadeSteps.
constexpr int kFadeInFirst = 55;
constexpr int kFadeOutFirst = 255;
// Opacity left after the last step: a fade-in stops one step short of opaque.
constexpr int kFadeInEnd = 255;
constexpr int kFadeOutEnd = 55;

enum class PanelEffect { None, Stretch, Fade };

PanelEffect storedEffect(const SettingsStore& settings) {
    // The stored text is compared as GBK bytes; the encodings are built once, on first use.
    static const std::string stretch = gbk("上下伸缩");
    static const std::string fade = gbk("渐隐渐现");
    const std::string text = settings.readSettingText(SettingsStore::kEffectFile);
    if (text == stretch) {
        return PanelEffect::Stretch;
    }
    if (text == fade) {
        return PanelEffect::Fade;
    }
    return PanelEffect::None;
}

void applySpan(QWidget* panel, PanelSpan span) {
    const QRect g = panel->geometry();
    panel->setGeometry(g.x(), span.top, g.width(), span.height);
}

PanelSpan spanOf(const QWidget* panel) {
    return {panel->geometry().y(), panel->geometry().height()};
}

// The value after `value` in a fade, or empty when the fade has set its last step.
std::optional<int> nextFadeValue(FadeDirection direction, int value) {
    if (direction == FadeDirection::In) {
        value += kFadeOpacityStep;
        // In from 245: 250 is kept; from 250, 255 is not below the end and the fade stops.
        return value < kFadeInEnd ? std::optional<int>(value) : std::nullopt;
    }
    value -= kFadeOpacityStep;
    return value > kFadeOutEnd ? std::optional<int>(value) : std::nullopt;
}

int firstFadeValue(FadeDirection direction) {
    return direction == FadeDirection::In ? kFadeInFirst : kFadeOutFirst;
}

// Unfolds a panel the stretch left as a strip: back up to where it stood, at full height.
void restorePanelSpan(QWidget* panel) {
    if (panel->height() >= kPanelFullHeight) {
        return;
    }
    // From a 2 px strip this climbs through 42, 82, ..., 442 in 11 steps, each moving the top 20
    // px up, then the height is trimmed to 433.
    while (const auto step = nextStretchShowStep(spanOf(panel))) {
        applySpan(panel, *step);
    }
    applySpan(panel, {spanOf(panel).top, kPanelFullHeight});
}

// Makes a panel the fade left invisible opaque again.
void restorePanelOpacity(QWidget* panel) {
    // Only a fully invisible panel is reset; a partial opacity is left as it is.
    if (windowOpacityByte(panel) == 0) {
        setWindowOpacity(panel, 255);
    }
}

} // namespace

void setWindowOpacity(QWidget* window, int opacity) {
    if (window == nullptr) {
        return;
    }
    // Half a step up, so that the byte Qt keeps is the byte asked for.
    const int clamped = std::clamp(opacity, 0, 255);
    // Example: 100 is stored as 100.5/255, which reads back through floor as 100; 255 is exactly
    // 1.0.
    window->setWindowOpacity(clamped == 255 ? 1.0 : (clamped + 0.5) / 255.0);
}

int windowOpacityByte(const QWidget* window) {
    // The tiny nudge keeps a product that lands just below a whole number from being floored one
    // too low.
    return window == nullptr ? 0 : static_cast<int>(std::floor(window->windowOpacity() * 255.0 + 1e-6));
}

std::vector<int> fadeOpacitySequence(FadeDirection direction) {
    std::vector<int> out;
    for (std::optional<int> value = firstFadeValue(direction); value; value = nextFadeValue(direction, *value)) {
        out.push_back(*value);
    }
    if (direction == FadeDirection::Out) {
        out.push_back(0);
    }
    return out;
}

void fadeWindow(QWidget* window, FadeDirection direction, int durationMs, const Clock& clock) {
    const QPointer<QWidget> guard(window);
    // Integer division: 550 ms over 40 steps gives 13 ms, so the fade takes about 520 ms.
    const std::int64_t interval = durationMs / kFadeSteps;
    std::int64_t stepMark = clock.tickMs();
    std::optional<int> value = firstFadeValue(direction);
    while (value && guard) {
        if (clock.tickMs() - stepMark > interval) {
            setWindowOpacity(window, *value);
            value = nextFadeValue(direction, *value);
            stepMark += interval;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // A deleted window is not touched; otherwise a fade-out ends fully invisible, below the 60 the
    // steps stop at.
    if (direction == FadeDirection::Out && guard) {
        setWindowOpacity(window, 0);
    }
}

std::optional<PanelSpan> nextStretchHideStep(PanelSpan current) {
    if (current.height <= kPanelCollapsedHeight) {
        return std::nullopt;
    }
    // From 433: 393, 353, ..., 33, then max(-7, 2) = 2 on the 11th step, with the top 220 px
    // lower.
    return PanelSpan{current.top + kStretchTopStep,
                     std::max(current.height - kStretchHeightStep, kPanelCollapsedHeight)};
}

std::optional<PanelSpan> nextStretchShowStep(PanelSpan current) {
    // Steps continue while the height is at most 433, so the last step overshoots: 402 becomes
    // 442.
    if (current.height > kPanelFullHeight) {
        return std::nullopt;
    }
    return PanelSpan{current.top - kStretchTopStep, current.height + kStretchHeightStep};
}

std::vector<PanelSpan> stretchHideSequence(PanelSpan start) {
    std::vector<PanelSpan> out;
    for (auto step = nextStretchHideStep(start); step; step = nextStretchHideStep(*step)) {
        out.push_back(*step);
    }
    return out;
}

std::vector<PanelSpan> stretchShowSequence(PanelSpan start) {
    std::vector<PanelSpan> out;
    PanelSpan last = start;
    for (auto step = nextStretchShowStep(start); step; step = nextStretchShowStep(*step)) {
        out.push_back(*step);
        last = *step;
    }
    out.push_back({last.top, kPanelFullHeight});
    return out;
}

void hideMainPanelAnimated(QWidget* panel, const SettingsStore& settings, const Clock& clock,
                           const PanelCaptionUpdate& setCaptions) {
    const QPointer<QWidget> guard(panel);
    if (guard && storedEffect(settings) == PanelEffect::Stretch) {
        // Each pass looks at the panel as it is now: events served during the
        // pause may have moved it.
        while (guard) {
            const auto step = nextStretchHideStep(spanOf(panel));
            if (!step) {
                break;
            }
            applySpan(panel, *step);
            waitProcessingEvents(1);
        }
    }
    if (guard && storedEffect(settings) == PanelEffect::Fade) {
        fadeWindow(panel, FadeDirection::Out, kFadeDurationMs, clock);
    }
    if (guard) {
        // The panel is hidden as the effect left it, collapsed or transparent, until the next show
        // restores it.
        panel->hide();
    }
    // The callback runs even when the panel was deleted during the effect.
    if (setCaptions) {
        setCaptions(false);
    }
}

void showMainPanelAnimated(QWidget* panel, const SettingsStore& settings, const Clock& clock,
                           const PanelCaptionUpdate& setCaptions) {
    const QPointer<QWidget> guard(panel);
    if (guard) {
        panel->show();
        const PanelEffect effect = storedEffect(settings);
        // A panel hidden by an effect the teacher has since switched off would come
        // back collapsed or invisible: give it back its full size and opacity.
        if (effect != PanelEffect::Stretch) {
            restorePanelSpan(panel);
        }
        if (effect != PanelEffect::Fade) {
            restorePanelOpacity(panel);
        }
    }
    if (guard && storedEffect(settings) == PanelEffect::Stretch) {
        while (guard) {
            const auto step = nextStretchShowStep(spanOf(panel));
            if (!step) {
                break;
            }
            applySpan(panel, *step);
            waitProcessingEvents(1);
        }
        if (guard) {
            // The overshoot of the last step (442) is trimmed back to 433.
            applySpan(panel, {spanOf(panel).top, kPanelFullHeight});
        }
    }
    if (guard && storedEffect(settings) == PanelEffect::Fade) {
        fadeWindow(panel, FadeDirection::In, kFadeDurationMs, clock);
    }
    // As with hide, the callback reports the state even when the panel was deleted mid-effect.
    if (setCaptions) {
        setCaptions(true);
    }
}

void showMainPanelAtOnce(QWidget* panel) {
    if (panel == nullptr) {
        return;
    }
    restorePanelSpan(panel);
    restorePanelOpacity(panel);
    panel->show();
}

} // namespace tidelark
