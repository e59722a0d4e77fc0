/*
 * Paints the settings window's pictures with QPainter, each on a new pixmap taken from canvas or
 * panelBackground. The banner lays two lines of text over the built-in background (an empty skin
 * name), and each page button face is a gradient with hairline edges, a sign drawn by page and the
 * page's title, brighter and marked with a sun-coloured edge when pressed. The column and
 * separator are plain gradients, and a skin preview is the panel's whole background scaled to the
 * box. The four shared colours below tie the pictures together, and drawPageSign and
 * pageButtonFace agree that any page outside 0 to 2 shows the gear and, in text, the last title.
 */
#include "settings/settingsartwork.h"

#include "panel/mainpanel.h"
#include "ui/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

namespace tidelark::artwork {

namespace {

// The colours the pictures share, kept in one place so every picture uses the same tones.
const QColor kTideTop(36, 86, 112);
const QColor kTideDeep(14, 36, 56);
const QColor kFoam(160, 220, 230);
const QColor kSun(236, 146, 60);

// The size is set in pixels, not points, so the text keeps its place in the fixed-size pictures.
QFont uiFont(int pixelSize, bool bold) {
    QFont f(QStringLiteral("Noto Sans CJK SC"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// The small sign at the left of each page button, centred on (cx, cy).
void drawPageSign(QPainter& p, int page, double cx, double cy, const QColor& colour) {
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (page) {
    case 0: { // a palette with three dabs
        QPainterPath palette;
        palette.addEllipse(QPointF(cx, cy), 9, 7.5);
        p.drawPath(palette);
        p.setBrush(colour);
        p.setPen(Qt::NoPen);
        // The three dabs are offsets from the centre, filled with the sign's colour and no
        // outline.
        for (const QPointF d : {QPointF(-4, -2.5), QPointF(0.5, -4), QPointF(4.5, -1.5)}) {
            p.drawEllipse(QPointF(cx, cy) + d, 1.6, 1.6);
        }
        break;
    }
    case 1: { // an eye
        QPainterPath eye;
        // The eye's outline runs from the left corner to the right over a curve pulled 9 up, and
        // back under one pulled 9 down.
        eye.moveTo(cx - 10, cy);
        eye.quadTo(cx, cy - 9, cx + 10, cy);
        eye.quadTo(cx, cy + 9, cx - 10, cy);
        p.drawPath(eye);
        p.setBrush(colour);
        p.drawEllipse(QPointF(cx, cy), 2.8, 2.8);
        break;
    }
    case 2: { // a bell
        QPainterPath bell;
        // Two cubic halves meet at the bell's top, 8 above the centre, and the path is closed
        // across the rim; the clapper is a small ring 8.5 below the centre.
        bell.moveTo(cx - 8, cy + 6);
        bell.cubicTo(cx - 6, cy + 1, cx - 6, cy - 8, cx, cy - 8);
        bell.cubicTo(cx + 6, cy - 8, cx + 6, cy + 1, cx + 8, cy + 6);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawEllipse(QPointF(cx, cy + 8.5), 1.8, 1.8);
        break;
    }
    default: { // a gear
        // A ring of radius 5 and eight teeth, each a stroke from radius 6.5 to 9 at every 45
        // degrees (π/4 apart).
        p.drawEllipse(QPointF(cx, cy), 5, 5);
        for (int i = 0; i < 8; ++i) {
            const double a = i * 3.14159265 / 4.0;
            p.drawLine(QPointF(cx + 6.5 * std::cos(a), cy + 6.5 * std::sin(a)),
                       QPointF(cx + 9 * std::cos(a), cy + 9 * std::sin(a)));
        }
        break;
    }
    }
}

} // namespace

// The title fills the upper half; the subtitle sits in the lower half, 2 pixels below the middle.
QPixmap settingsBanner(int width, int height) {
    QPixmap pm = panelBackground(QString(), width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(uiFont(20, true));
    p.setPen(Qt::white);
    p.drawText(QRect(0, 8, width, height / 2), Qt::AlignCenter, QStringLiteral("设置"));
    p.setFont(uiFont(11, false));
    p.setPen(kFoam);
    p.drawText(QRect(0, height / 2 + 2, width, height / 2 - 10), Qt::AlignCenter, QStringLiteral("Tidelark 上课助手"));
    return pm;
}

QPixmap pageButtonFace(int page, bool pressed, int width, int height) {
    static const std::array<const char*, 4> kTitles{"背景皮肤", "健康提示", "提醒铃声", "其他设置"};
    QPixmap pm = canvas(width, height);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, height);
    if (pressed) {
        g.setColorAt(0, QColor(64, 140, 168));
        g.setColorAt(1, QColor(38, 100, 128));
    } else {
        g.setColorAt(0, QColor(30, 70, 92));
        g.setColorAt(1, QColor(20, 50, 70));
    }
    // Filled by the pixmap's size in logical units, so the gradient covers it whatever its device
    // pixel ratio.
    p.fillRect(QRectF(QPointF(0, 0), pm.deviceIndependentSize()), g);
    // A hairline between buttons, and the marked page's sunlit edge.
    p.setPen(QColor(255, 255, 255, 30));
    // A faint light line along the top and a dark one along the bottom row mark where stacked
    // buttons meet.
    p.drawLine(0, 0, width, 0);
    p.setPen(QColor(0, 0, 0, 60));
    p.drawLine(0, height - 1, width, height - 1);
    if (pressed) {
        // The pressed face gets a 4-pixel sun-coloured edge on its left.
        p.fillRect(QRect(0, 0, 4, height), kSun);
    }
    const QColor ink = pressed ? QColor(Qt::white) : QColor(200, 226, 234);
    // The sign is centred 28 pixels from the left and the title starts at 44, clear of it.
    drawPageSign(p, page, 28, height / 2.0, pressed ? kSun.lighter(130) : kFoam);
    p.setFont(uiFont(14, pressed));
    p.setPen(ink);
    // A page outside 0 to 3 takes the last title, matching the gear its sign falls back to.
    const int index = page >= 0 && page < 4 ? page : 3;
    p.drawText(QRect(44, 0, width - 44, height), Qt::AlignVCenter | Qt::AlignLeft, QString::fromUtf8(kTitles[index]));
    return pm;
}

QPixmap settingsColumn(int width, int height) {
    QPixmap pm = canvas(width, height);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, height);
    // The column runs from a darker top tide colour down to the deep colour.
    g.setColorAt(0, kTideTop.darker(140));
    g.setColorAt(1, kTideDeep);
    p.fillRect(QRectF(QPointF(0, 0), pm.deviceIndependentSize()), g);
    return pm;
}

// A 2-pixel band centred on the height that fades from opaque on the left to transparent on the
// right.
QPixmap separatorLine(int width, int height) {
    QPixmap pm = canvas(width, height);
    QPainter p(&pm);
    QLinearGradient g(0, 0, width, 0);
    g.setColorAt(0, QColor(64, 140, 168));
    g.setColorAt(1, QColor(64, 140, 168, 0));
    const int y = height / 2;
    p.fillRect(QRect(0, y - 1, width, 2), g);
    return pm;
}

// The background is drawn at the panel's full size and then scaled; at a device pixel ratio of 2,
// a 160 by 100 preview becomes 320 by 200 device pixels with ratio 2 set back, so it shows at 160
// by 100 logical pixels. IgnoreAspectRatio fills the box whatever its shape.
QPixmap skinPreview(const QString& skinName, int width, int height) {
    // The whole panel's picture brought down to the preview's size in screen pixels.
    const QPixmap panel = panelBackground(skinName, MainPanel::kWidth, MainPanel::kHeight);
    QPixmap preview =
        panel.scaled(QSize(width, height) * panel.devicePixelRatio(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    preview.setDevicePixelRatio(panel.devicePixelRatio());
    return preview;
}

} // namespace tidelark::artwork
