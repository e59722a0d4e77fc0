#pragma once

// The toast the program has on the screen now, if any.

#include "reminder/notificationtoast.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <utility>

namespace tidelark::testing {

inline NotificationToast* toastOnScreen() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* toast = qobject_cast<NotificationToast*>(w); toast != nullptr && toast->isVisible()) {
            return toast;
        }
    }
    return nullptr;
}

// Opens a toast on the real screen, waits (a minute at most, however busy the
// machine) until it rests at `resting`, sends it away and returns where it was
// seen last: its place and its frame's.
inline std::pair<QRect, QRect> toastAtRest(QPoint resting) {
    ToastOptions options;
    options.message = QStringLiteral("快去【16班】上课吧");
    options.displayMs = 600000; // sent away below once seen at rest
    QRect seen;
    QRect seenFrame;
    QTimer poll;
    QElapsedTimer waiting;
    waiting.start();
    QObject::connect(&poll, &QTimer::timeout, [&] {
        NotificationToast* toast = toastOnScreen();
        if (toast == nullptr) {
            return;
        }
        if (toast->pos() == resting || waiting.hasExpired(60000)) {
            seen = toast->geometry();
            seenFrame = toast->frameGeometry();
            poll.stop();
            toast->findChild<QTimer*>(QStringLiteral("时钟1"))->start(0);
        }
    });
    poll.start(10);
    NotificationToast::open(options);
    return {seen, seenFrame};
}

} // namespace tidelark::testing
