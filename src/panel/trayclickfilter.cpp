/*
 * Delays each left release by the double-click interval and emits clicked only if no double-click
 * press arrives first, so a double click emits nothing.
 */
#include "panel/trayclickfilter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QTimer>

namespace tidelark {

TrayClickFilter::TrayClickFilter(int doubleClickIntervalMs, QObject* parent)
    : QObject(parent), pending_(new QTimer(this)) {
    pending_->setSingleShot(true);
    pending_->setInterval(doubleClickIntervalMs);
    connect(pending_, &QTimer::timeout, this, &TrayClickFilter::clicked);
}

bool TrayClickFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (type == QEvent::MouseButtonDblClick) {
                // The second press of a double click: the first release was no click after all.
                pending_->stop();
                inDoubleClick_ = true;
            } else if (inDoubleClick_) {
                // The release that ends a double click is swallowed: release (timer starts),
                // double-click press (timer stopped), release (flag cleared), no click.
                inDoubleClick_ = false;
            } else {
                pending_->start();
            }
        }
    }
    // Events are only watched, never consumed.
    return QObject::eventFilter(watched, event);
}

} // namespace tidelark
