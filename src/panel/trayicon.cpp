#include "panel/trayicon.h"

#include "ui/artwork.h"

#include <QMenu>
#include <QSystemTrayIcon>

namespace tidelark {

TrayIcon::TrayIcon(QObject* parent) : QObject(parent), icon_(new QSystemTrayIcon(this)) {
    icon_->setIcon(artwork::trayIcon());
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A right click opens the context menu by itself; a double click and hovering do nothing.
        if (reason == QSystemTrayIcon::Trigger) {
            emit clicked();
        }
    });
    icon_->show();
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
    icon_->showMessage(title, text, QSystemTrayIcon::Information, msecs);
}

bool TrayIcon::isTrayAvailable() const {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

} // namespace tidelark
