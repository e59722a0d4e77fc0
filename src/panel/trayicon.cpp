#include "panel/trayicon.h"

#include "panel/trayclickfilter.h"
#include "ui/artwork.h"

#include <QApplication>
#include <QMenu>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

namespace tidelark {

namespace {

// The widgets through which the X11 notification area shows tray icons.
QSet<QWidget*> x11TrayWidgets() {
    QSet<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QSystemTrayIconSys")) {
            found.insert(w);
        }
    }
    return found;
}

constexpr int kPlacingPollMs = 100;

} // namespace

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)) {
    icon_->setIcon(artwork::trayIcon());
    const QSet<QWidget*> before = x11TrayWidgets();
    icon_->show();
    QWidget* ownWidget = nullptr;
    for (QWidget* w : x11TrayWidgets()) {
        if (!before.contains(w)) {
            ownWidget = w;
        }
    }
    if (ownWidget != nullptr) {
        // The X11 tray reports the press as the click: watch the release instead,
        // so that a double click does nothing.
        auto* filter = new TrayClickFilter(QApplication::doubleClickInterval(), this);
        ownWidget->installEventFilter(filter);
        connect(filter, &TrayClickFilter::clicked, this, &TrayIcon::clicked);
        return;
    }
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A desktop's own tray reports a finished click; a right click opens the
        // context menu by itself, and a double click and hovering do nothing.
        if (reason == QSystemTrayIcon::Trigger) {
            emit clicked();
        }
    });
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::setContextMenu(QMenu* menu) {
    icon_->setContextMenu(menu);
}

void TrayIcon::setToolTip(const QString& tip) {
    tip_ = tip;
    icon_->setToolTip(tip);
}

void TrayIcon::showBalloon(const QString& title, const QString& text, int msecs) {
    balloons_.append({title, text, msecs});
    if (balloons_.size() > kBalloonsKept) {
        balloons_.removeFirst();
    }
    if (!iconPlaced() && isTrayAvailable()) {
        // The newest balloon is the one worth showing once the icon has its place.
        waiting_ = balloons_.last();
        if (placing_ == nullptr) {
            placing_ = new QTimer(this);
            placing_->setInterval(kPlacingPollMs);
            connect(placing_, &QTimer::timeout, this, &TrayIcon::showWhenPlaced);
        }
        if (!placing_->isActive()) {
            placingWaited_ = 0;
            placing_->start();
        }
        return;
    }
    icon_->showMessage(title, text, QSystemTrayIcon::Information, msecs);
}

bool TrayIcon::isBalloonWaiting() const {
    return placing_ != nullptr && placing_->isActive();
}

bool TrayIcon::iconPlaced() const {
    if (x11TrayWidgets().isEmpty()) {
        // No X11 tray window: the icon went to a notification area on D-Bus
        // (StatusNotifierItem), which shows it and sends balloons to the desktop's
        // notification service. Qt never learns a place there, and none is needed.
        return true;
    }
    // Before the notification area has embedded it, the icon has no place of its own on the screen.
    const QRect place = icon_->geometry();
    return !place.isEmpty() && place.topLeft() != QPoint(0, 0);
}

void TrayIcon::showWhenPlaced() {
    placingWaited_ += kPlacingPollMs;
    if (!iconPlaced() && placingWaited_ < kPlacingWaitMs) {
        return;
    }
    placing_->stop();
    icon_->showMessage(waiting_.title, waiting_.text, QSystemTrayIcon::Information, waiting_.msecs);
}

bool TrayIcon::isTrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace tidelark
