#pragma once

// Checks that hold for every window of the program, whatever it shows.

#include <QAbstractButton>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QRect>
#include <QStringList>
#include <QWidget>

#include <cmath>

namespace tidelark::testing {

// The visible named controls of `window` that do not lie wholly inside its client
// area, each as "name x,y wxh": a control the window cuts off is partly unreadable.
// Qt's own inner parts ("qt_...") and the names in `ignored` are left out.
inline QStringList clippedControls(const QWidget* window, const QStringList& ignored = {}) {
    QStringList out;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (w->isWindow() || name.isEmpty() || name.startsWith(QLatin1String("qt_")) || ignored.contains(name) ||
            !w->isVisibleTo(window)) {
            continue;
        }
        const QRect place(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!window->rect().contains(place)) {
            out << QStringLiteral("%1 %2,%3 %4x%5")
                       .arg(name)
                       .arg(place.x())
                       .arg(place.y())
                       .arg(place.width())
                       .arg(place.height());
        }
    }
    return out;
}

// The pairs of visible named controls of `window` that lie over one another, each as
// "a / b": one covers part of the other. Controls are compared with those of the same
// parent only (a control's own parts lie inside it by design); Qt's own inner parts
// and the names in `ignored` are left out.
inline QStringList overlappingControls(const QWidget* window, const QStringList& ignored = {}) {
    QStringList out;
    const auto counts = [&](const QWidget* w) {
        const QString name = w->objectName();
        return !w->isWindow() && !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !ignored.contains(name) &&
               w->isVisibleTo(window);
    };
    const QList<QWidget*> all = window->findChildren<QWidget*>();
    for (qsizetype i = 0; i < all.size(); ++i) {
        for (qsizetype j = i + 1; j < all.size(); ++j) {
            const QWidget* a = all[i];
            const QWidget* b = all[j];
            if (a->parentWidget() == b->parentWidget() && counts(a) && counts(b) &&
                a->geometry().intersects(b->geometry())) {
                out << a->objectName() + QStringLiteral(" / ") + b->objectName();
            }
        }
    }
    return out;
}

// The named pictures and button icons of `window` that hold fewer pixels than the
// screen shows them on at its density (`ratio`): on a 150 % or 200 % screen they
// would be scaled up from a small picture and look blurred. Each as "name WxH for wxh".
inline QStringList lowResolutionPictures(const QWidget* window, qreal ratio) {
    QStringList out;
    const auto tooSmall = [ratio](QSize device, QSize logical) {
        return device.width() < std::floor(logical.width() * ratio) ||
               device.height() < std::floor(logical.height() * ratio);
    };
    const auto report = [&out](const QWidget* w, QSize device, QSize logical) {
        out << QStringLiteral("%1 %2x%3 for %4x%5")
                   .arg(w->objectName())
                   .arg(device.width())
                   .arg(device.height())
                   .arg(logical.width())
                   .arg(logical.height());
    };
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")) || !w->isVisibleTo(window)) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            const QPixmap pm = label->pixmap();
            if (!pm.isNull() && tooSmall(pm.size(), label->size().boundedTo(pm.deviceIndependentSize().toSize()))) {
                report(w, pm.size(), pm.deviceIndependentSize().toSize());
            }
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w);
                   button != nullptr && !button->icon().isNull()) {
            // The largest picture the icon was given, against the place it is shown in.
            QSize largest;
            for (const QSize& size : button->icon().availableSizes()) {
                largest = largest.expandedTo(size);
            }
            if (tooSmall(largest, button->iconSize())) {
                report(w, largest, button->iconSize());
            }
        }
    }
    return out;
}

// How much a picture of the screen differs from itself brought down to one pixel
// per logical pixel and back up by repeating pixels (root mean square over the
// channels, 0 to 255). Next to nothing when everything in it was painted from
// pictures of the logical size; clearly more when drawn at the screen's density.
// Only for whole-number ratios.
inline double detailAboveLogicalPixels(const QImage& picture, int ratio) {
    const QImage source = picture.convertToFormat(QImage::Format_RGB32);
    const QSize logical = source.size() / ratio;
    const QImage repeated = source.scaled(logical, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                .scaled(logical * ratio, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    double sum = 0;
    qint64 count = 0;
    for (int y = 0; y < repeated.height(); ++y) {
        for (int x = 0; x < repeated.width(); ++x) {
            const QRgb a = source.pixel(x, y);
            const QRgb b = repeated.pixel(x, y);
            for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                sum += double(d) * d;
                ++count;
            }
        }
    }
    return count > 0 ? std::sqrt(sum / double(count)) : 0.0;
}

} // namespace tidelark::testing
