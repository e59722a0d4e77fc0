#include "ui/halolabel.h"

#include <QFontInfo>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <array>
#include <cmath>

namespace tidelark {

namespace {

double channel(int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// channel() of every 8-bit value: a label's backdrop has thousands of pixels,
// and the panel measures them all at its first paint.
const std::array<double, 256>& channelTable() {
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int v = 0; v < 256; ++v) {
            t[static_cast<std::size_t>(v)] = channel(v);
        }
        return t;
    }();
    return table;
}

double luminance(int red, int green, int blue) {
    const auto& c = channelTable();
    return 0.2126 * c[static_cast<std::size_t>(red)] + 0.7152 * c[static_cast<std::size_t>(green)] +
           0.0722 * c[static_cast<std::size_t>(blue)];
}

double luminance(const QColor& c) {
    return luminance(c.red(), c.green(), c.blue());
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::optional<QColor> haloColourFor(const QColor& text, const QImage& backdrop) {
    const QImage pixels = backdrop.convertToFormat(QImage::Format_RGB32);
    // The darkest and the lightest pixel behind the text bound its worst contrast.
    double darkest = 1.0;
    double lightest = 0.0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            const double l = luminance(qRed(row[x]), qGreen(row[x]), qBlue(row[x]));
            darkest = std::min(darkest, l);
            lightest = std::max(lightest, l);
        }
    }
    if (pixels.isNull()) {
        return std::nullopt;
    }
    const double t = luminance(text);
    const auto ratio = [](double a, double b) {
        return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    };
    if (std::min(ratio(t, darkest), ratio(t, lightest)) >= kLegibleContrast) {
        return std::nullopt;
    }
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    if (contrastRatio(text, white) > contrastRatio(text, black)) {
        return white;
    }
    // A deep shade of the text's own colour is softer than black, where it stands out enough.
    const QColor shade = text.darker(400);
    return contrastRatio(text, shade) >= 7.0 ? shade : black;
}

void HaloLabel::setBackdrop(const QPixmap* backdrop) {
    backdrop_ = backdrop;
    haloForPicture_ = -1;
    update();
}

void HaloLabel::setBackdropColour(const QColor& colour) {
    backdropColour_ = colour;
    haloForPicture_ = -1;
    update();
}

std::optional<QColor> HaloLabel::halo() const {
    refreshHalo();
    return halo_;
}

QImage HaloLabel::backdropUnder() const {
    // A backdrop drawn for a dense screen has more pixels than the window has logical ones.
    const qreal ratio = backdrop_->devicePixelRatio();
    const QRect place = geometry();
    return backdrop_
        ->copy(QRect(QPoint(qRound(place.x() * ratio), qRound(place.y() * ratio)),
                     QSize(qRound(place.width() * ratio), qRound(place.height() * ratio))))
        .toImage();
}

void HaloLabel::refreshHalo() const {
    const QColor colour = palette().color(QPalette::WindowText);
    const qint64 picture = backdrop_ != nullptr        ? backdrop_->cacheKey()
                           : backdropColour_.isValid() ? static_cast<qint64>(backdropColour_.rgb())
                                                       : 0;
    if (colour.rgb() == haloForColour_ && geometry() == haloForPlace_ && picture == haloForPicture_) {
        return;
    }
    haloForColour_ = colour.rgb();
    haloForPlace_ = geometry();
    haloForPicture_ = picture;
    if (backdrop_ != nullptr) {
        halo_ = haloColourFor(colour, backdropUnder());
    } else if (backdropColour_.isValid()) {
        QImage plain(1, 1, QImage::Format_RGB32);
        plain.fill(backdropColour_);
        halo_ = haloColourFor(colour, plain);
    } else {
        halo_ = std::nullopt;
    }
}

void HaloLabel::paintEvent(QPaintEvent* event) {
    refreshHalo();
    if (!halo_ || text().isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setFont(font());
    QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    // The indent on the side the text leans to, as a plain label keeps it.
    const int indent = this->indent() >= 0 ? this->indent()
                       : frameWidth() > 0  ? fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2
                                           : 0;
    if (indent > 0) {
        const Qt::Alignment a = alignment();
        area.adjust(a.testFlag(Qt::AlignLeft) ? indent : 0, a.testFlag(Qt::AlignTop) ? indent : 0,
                    a.testFlag(Qt::AlignRight) ? -indent : 0, a.testFlag(Qt::AlignBottom) ? -indent : 0);
    }
    const int flags = static_cast<int>(alignment()) | (wordWrap() ? Qt::TextWordWrap : 0);
    // A soft outline: a dense ring right around the letters and, for large letters, a
    // fainter one outside it. Small letters keep the thin ring only, so their strokes stay clear.
    const int reach = QFontInfo(font()).pixelSize() >= 15 ? 5 : 2;
    QColor ring = *halo_;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const int distance = dx * dx + dy * dy;
            if (distance == 0 || distance > reach) {
                continue;
            }
            ring.setAlpha(distance <= 2 ? 235 : 120);
            p.setPen(ring);
            p.drawText(area.translated(dx, dy), flags, text());
        }
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(area, flags, text());
}

} // namespace tidelark
