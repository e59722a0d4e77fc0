/*
 * Paints the program's built-in pictures with QPainter: skin backgrounds, the title strip and its
 * button icons, the two large button faces, and the tray sign. Most pictures start from canvas,
 * which sizes the pixmap for the application's device pixel ratio so painting uses logical
 * coordinates. The tray sign has one description, kSignCurves plus the badge constants, which both
 * paintTrayIcon and trayIconSvg read, the second writing the same drawing as SVG text.
 */
#include "ui/artwork.h"

#include <QFont>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace tidelark::artwork {

namespace {

// Three colours for a skin: the two ends of the background gradient and the translucent fill of
// the waves.
struct Palette {
    QColor top;
    QColor bottom;
    QColor wave;
};

// Skin names are matched exactly; any other name gets the default tide colours.
Palette paletteFor(const QString& skin) {
    if (skin == QStringLiteral("白黑")) {
        return {QColor(70, 74, 82), QColor(22, 24, 28), QColor(255, 255, 255, 28)};
    }
    if (skin == QStringLiteral("白绿")) {
        return {QColor(46, 125, 90), QColor(14, 62, 44), QColor(220, 255, 235, 34)};
    }
    if (skin == QStringLiteral("橙黄")) {
        return {QColor(240, 160, 50), QColor(196, 84, 24), QColor(255, 240, 200, 40)};
    }
    if (skin == QStringLiteral("白蓝")) {
        return {QColor(66, 132, 214), QColor(20, 58, 128), QColor(220, 236, 255, 36)};
    }
    if (skin == QStringLiteral("白紫")) {
        return {QColor(140, 96, 196), QColor(64, 36, 112), QColor(240, 225, 255, 36)};
    }
    if (skin == QStringLiteral("绿白青")) {
        return {QColor(214, 246, 226), QColor(168, 226, 222), QColor(40, 150, 140, 40)};
    }
    // Built in: a calm evening tide.
    return {QColor(36, 86, 112), QColor(14, 36, 56), QColor(160, 220, 230, 30)};
}

void drawWaves(QPainter& p, int width, int height, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Three bands, each lower and taller than the one before: bases at 62 %, 73 % and 84 % of the
    // height and amplitudes of 10, 14 and 18 px, each filled down to the bottom so they overlap.
    for (int i = 0; i < 3; ++i) {
        const double base = height * (0.62 + 0.11 * i);
        QPainterPath wave;
        wave.moveTo(0, base);
        const double amp = 10.0 + 4.0 * i;
        // x advances in 8 px steps but is clamped to width, so the last point lands exactly on the
        // right edge before the loop breaks; a width of 20 gives x = 0, 8, 16, 20.
        for (int x = 0;; x = std::min(x + 8, width)) {
            // Lower bands get more swings across the width, and i shifts each band's phase.
            const double phase = (x / static_cast<double>(width)) * 6.2832 * (1.2 + 0.3 * i) + i;
            wave.lineTo(x, base + amp * std::sin(phase));
            if (x == width) {
                break;
            }
        }
        // Closing along the bottom edge turns the curve into a filled area.
        wave.lineTo(width, height);
        wave.lineTo(0, height);
        wave.closeSubpath();
        p.drawPath(wave);
    }
}

// A rounded face shaded from top to bottom, with a white sign on the left (a bell or an open book)
// and bold text.
QPixmap face(int width, int height, const QColor& a, const QColor& b, const QString& text, bool bell) {
    QPixmap pm = canvas(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.setBrush(g);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    // The half-pixel offset and one-pixel shrink keep the 1 px border on whole pixels inside the
    // pixmap.
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), 6, 6);

    // A small sign on the left: an open book or a bell.
    p.setPen(QPen(Qt::white, 1.6));
    p.setBrush(Qt::NoBrush);
    const double cy = height / 2.0;
    // The bell is two mirrored curves closed at the rim with a small clapper below it; both signs
    // are centred around x = 26.
    if (bell) {
        QPainterPath path;
        path.moveTo(18, cy + 7);
        path.cubicTo(20, cy + 2, 20, cy - 8, 26, cy - 8);
        path.cubicTo(32, cy - 8, 32, cy + 2, 34, cy + 7);
        path.closeSubpath();
        p.drawPath(path);
        p.drawEllipse(QPointF(26, cy + 9), 2, 2);
    } else {
        p.drawLine(QPointF(26, cy - 7), QPointF(26, cy + 8));
        p.drawArc(QRectF(14, cy - 8, 12, 6), 0, 180 * 16);
        p.drawArc(QRectF(26, cy - 8, 12, 6), 0, 180 * 16);
        p.drawLine(QPointF(14, cy - 5), QPointF(14, cy + 8));
        p.drawLine(QPointF(38, cy - 5), QPointF(38, cy + 8));
        p.drawLine(QPointF(14, cy + 8), QPointF(38, cy + 8));
    }

    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(15);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The text is centred on the whole face, not beside the sign.
    p.drawText(QRect(0, 0, width, height), Qt::AlignCenter, text);
    return pm;
}

} // namespace

QPixmap canvas(int width, int height) {
    return canvas(QSize(width, height));
}

QPixmap canvas(QSize size) {
    // The densest screen the program may show the picture on.
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    // The pixel size is rounded up so a fractional ratio never cuts the logical area: 101 × 30 at
    // 1.5 becomes 152 × 45 pixels.
    QPixmap pm(QSize(qCeil(size.width() * ratio), qCeil(size.height() * ratio)));
    // With the ratio set, painters on this pixmap work in logical units, so callers draw with the
    // sizes they asked for.
    pm.setDevicePixelRatio(ratio);
    // Starts transparent, so the rounded corners of faces show what lies behind them.
    pm.fill(Qt::transparent);
    return pm;
}

QPixmap panelBackground(const QString& skinName, int width, int height) {
    const Palette pal = paletteFor(skinName);
    QPixmap pm = canvas(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width * 0.3, height);
    g.setColorAt(0, pal.top);
    g.setColorAt(1, pal.bottom);
    // deviceIndependentSize can be slightly larger than width × height after rounding up, so this
    // fill covers every pixel.
    p.fillRect(QRectF(QPointF(0, 0), pm.deviceIndependentSize()), g);
    // A soft highlight in the upper right that fades out at 45 % of the width.
    QRadialGradient glow(width * 0.82, height * 0.18, width * 0.45);
    glow.setColorAt(0, QColor(255, 255, 255, 40));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(QPointF(0, 0), pm.deviceIndependentSize()), glow);
    drawWaves(p, width, height, pal.wave);
    return pm;
}

bool isLightBackground(const QString& skinName) {
    // Among the palettes, only 绿白青 has light background colours.
    return skinName == QStringLiteral("绿白青");
}

QPixmap titleStrip(int width, int height) {
    QPixmap pm = canvas(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, width, 0);
    g.setColorAt(0, QColor(18, 44, 62));
    g.setColorAt(1, QColor(30, 70, 92));
    p.fillRect(QRectF(QPointF(0, 0), pm.deviceIndependentSize()), g);
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(QColor(220, 236, 242));
    p.drawText(QRect(8, 0, width - 8, height), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Tidelark 上课助手"));
    return pm;
}

QIcon titleButtonIcon(TitleButton which, int width, int height) {
    QPixmap pm = canvas(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRectF(QPointF(0, 0), pm.deviceIndependentSize()),
               which == TitleButton::Close ? QColor(168, 52, 52) : QColor(30, 70, 92));
    p.setPen(QPen(QColor(240, 246, 248), 1.5));
    const double cx = width / 2.0;
    const double cy = height / 2.0;
    switch (which) {
    case TitleButton::Close:
        p.drawLine(QPointF(cx - 4, cy - 4), QPointF(cx + 4, cy + 4));
        p.drawLine(QPointF(cx - 4, cy + 4), QPointF(cx + 4, cy - 4));
        break;
    case TitleButton::Minimise:
        p.drawLine(QPointF(cx - 5, cy + 3), QPointF(cx + 5, cy + 3));
        break;
    case TitleButton::Settings:
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(cx, cy), 4, 4);
        // Gear teeth: six short spokes, evenly spaced, from radius 5 to 7 around a ring of radius
        // 4.
        for (int i = 0; i < 6; ++i) {
            const double a = i * 3.14159 / 3.0;
            p.drawLine(QPointF(cx + 5 * std::cos(a), cy + 5 * std::sin(a)),
                       QPointF(cx + 7 * std::cos(a), cy + 7 * std::sin(a)));
        }
        break;
    }
    return QIcon(pm);
}

QPixmap editScheduleFace(int width, int height) {
    return face(width, height, QColor(58, 140, 170), QColor(30, 92, 124), QStringLiteral("设置课程表"), false);
}

QPixmap startLessonFace(int width, int height) {
    return face(width, height, QColor(236, 146, 60), QColor(200, 96, 36), QStringLiteral("开始上课"), true);
}

namespace {

// The program's sign: a lark's wing over a wave on a round sea-blue badge. One
// description serves the tray icon and the icon files the desktop shows, so the
// two always agree. Coordinates are fractions of the icon's side.
struct Curve {
    QPointF start;
    std::array<std::pair<QPointF, QPointF>, 2> quads; // control point, end point
};
constexpr std::array kSignCurves{
    Curve{{0.22, 0.45}, {{{{0.42, 0.22}, {0.52, 0.45}}, {{0.62, 0.22}, {0.80, 0.40}}}}}, // the wing
    Curve{{0.20, 0.68}, {{{{0.35, 0.58}, {0.50, 0.68}}, {{0.65, 0.78}, {0.80, 0.68}}}}}, // the wave
};
const QColor kBadgeTop(64, 160, 190);
const QColor kBadgeBottom(24, 80, 110);
constexpr double kStrokeWidth = 1.0 / 12.0;
constexpr double kBadgeInset = 1.0 / 128.0; // so the badge's edge is not clipped

QString svgNumber(double value) {
    // Three decimals, with trailing zeros and a bare point removed: 3.52 prints as "3.52" and 8 as
    // "8".
    return QString::number(value, 'f', 3).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

} // namespace

void paintTrayIcon(QPainter& p, int size) {
    // save and restore leave the caller's painter state as it was.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    QLinearGradient g(0, 0, 0, s);
    g.setColorAt(0, kBadgeTop);
    g.setColorAt(1, kBadgeBottom);
    p.setBrush(g);
    p.setPen(Qt::NoPen);
    // The inset shrinks the circle by 1/128 of the side on every side, so the antialiased edge
    // stays inside the square.
    p.drawEllipse(QRectF(s * kBadgeInset, s * kBadgeInset, s * (1 - 2 * kBadgeInset), s * (1 - 2 * kBadgeInset)));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, s * kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    for (const Curve& curve : kSignCurves) {
        QPainterPath path;
        // Curve coordinates are fractions that are scaled by the side here, as in trayIconSvg.
        path.moveTo(curve.start * s);
        for (const auto& [control, end] : curve.quads) {
            path.quadTo(control * s, end * s);
        }
        p.drawPath(path);
    }
    p.restore();
}

QString trayIconSvg(int size) {
    const double s = size;
    const auto n = [s](double fraction) {
        return svgNumber(fraction * s);
    };
    const auto point = [&n](QPointF pt) {
        return n(pt.x()) + QLatin1Char(' ') + n(pt.y());
    };
    QString paths;
    for (const Curve& curve : kSignCurves) {
        QString d = QStringLiteral("M ") + point(curve.start);
        for (const auto& [control, end] : curve.quads) {
            d += QStringLiteral(" Q ") + point(control) + QLatin1Char(' ') + point(end);
        }
        paths += QStringLiteral("  <path d=\"%1\"/>\n").arg(d);
    }
    // The first arg fills every %1 with the size; the second call fills %2 to %7 in order. For a
    // size of 48 the centre is 24, the radius 23.625 and the stroke 4.
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" viewBox=\"0 0 %1 %1\">\n"
               " <defs>\n"
               "  <linearGradient id=\"badge\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"%1\">\n"
               "   <stop offset=\"0\" stop-color=\"%2\"/>\n"
               "   <stop offset=\"1\" stop-color=\"%3\"/>\n"
               "  </linearGradient>\n"
               " </defs>\n"
               " <circle cx=\"%4\" cy=\"%4\" r=\"%5\" fill=\"url(#badge)\"/>\n"
               " <g fill=\"none\" stroke=\"#ffffff\" stroke-width=\"%6\" stroke-linecap=\"round\" "
               "stroke-linejoin=\"round\">\n"
               "%7"
               " </g>\n"
               "</svg>\n")
        .arg(size)
        .arg(kBadgeTop.name(), kBadgeBottom.name(), n(0.5), n(0.5 - kBadgeInset), n(kStrokeWidth), paths);
}

// The static icon is built on the first call only, and C++ guarantees that initialisation runs
// once even with several threads.
QIcon trayIcon() {
    // Drawn once: the panel's window icon and the tray show the same picture.
    static const QIcon icon = [] {
        QIcon drawn;
        // Up to twice the largest size a tray or task bar asks for, for 200 % screens.
        for (int size : std::array{16, 22, 32, 44, 48, 64, 128}) {
            // These pixmaps are plain pixel sizes with no device pixel ratio; QIcon picks among
            // them by size.
            QPixmap pm(size, size);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            paintTrayIcon(p, size);
            // The painter is ended before the pixmap is handed to the icon.
            p.end();
            drawn.addPixmap(pm);
        }
        return drawn;
    }();
    return icon;
}

} // namespace tidelark::artwork
