#pragma once

#include <QColor>
#include <QImage>
#include <QLabel>

#include <optional>

class QPixmap;

namespace tidelark {

// The contrast of two colours as the accessibility guidelines reckon it, from 1 (the
// same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// The least contrast a text wants against what is directly behind it.
inline constexpr double kLegibleContrast = 4.5;

// What to draw around a text of colour `text` over `backdrop` so that it can be read:
// nothing when the text stands out from every pixel of the backdrop by the legible
// contrast, else black or white, whichever stands out more from the text.
std::optional<QColor> haloColourFor(const QColor& text, const QImage& backdrop);

// A text label over a painted background (the main panel's skins). The colours of
// its text are fixed by the program, not by the skin; where a colour would be lost
// against the picture behind it (green on the pale skin, white on the orange one),
// the label draws a soft outline around its letters.
class HaloLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

    // The picture painted behind the label's parent, in the parent's coordinates.
    // It must outlive the label, or be set again when it changes.
    void setBackdrop(const QPixmap* backdrop);
    // A label that fills its own background in one colour: that colour is what its
    // letters are read against.
    void setBackdropColour(const QColor& colour);
    // The outline drawn now, if any.
    std::optional<QColor> halo() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshHalo() const;
    // The part of the backdrop behind the label, in the backdrop's own pixels.
    QImage backdropUnder() const;

    const QPixmap* backdrop_ = nullptr;
    QColor backdropColour_;
    // The halo is worked out again only when the colour, the place or the picture changes.
    mutable std::optional<QColor> halo_;
    mutable QRgb haloForColour_ = 0;
    mutable QRect haloForPlace_;
    mutable qint64 haloForPicture_ = -1;
};

} // namespace tidelark
