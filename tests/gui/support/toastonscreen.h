#pragma once

// The toasts the program puts on the screen, watched as a teacher at the desk would see them.

#include "reminder/notificationtoast.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

namespace tidelark::testing {

// Looks at the screen every few milliseconds, also while the test waits inside the
// program (a scan's tick, a toast's own loop), and hands each toast that comes up to
// `onToast`, once. From `onToast`, lookAgain() hands the same toast over again at the
// next look (to wait for something on it), and stop() ends the watch.
class ToastLookout : public QObject {
public:
    using OnToast = std::function<void(NotificationToast&)>;

    ToastLookout() {
        QObject::connect(&poll_, &QTimer::timeout, this, [this] { look(); });
    }
    explicit ToastLookout(OnToast onToast, int everyMs = 5) : ToastLookout() { start(std::move(onToast), everyMs); }

    void start(OnToast onToast, int everyMs = 5) {
        onToast_ = std::move(onToast);
        poll_.start(everyMs);
    }
    void stop() { poll_.stop(); }
    void lookAgain(NotificationToast& toast) { handed_.removeAll(QPointer<NotificationToast>(&toast)); }

private:
    void look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* toast = qobject_cast<NotificationToast*>(w);
            if (toast == nullptr || !toast->isVisible() || handed_.contains(toast)) {
                continue;
            }
            handed_.append(toast);
            onToast_(*toast);
            if (!poll_.isActive()) {
                return;
            }
        }
    }

    OnToast onToast_;
    QTimer poll_;
    QList<QPointer<NotificationToast>> handed_;
};

// Clicks the message of the next toast that comes up, so it is acknowledged.
// The message it showed is kept in what comes back.
inline std::shared_ptr<QString> clickNextToast() {
    auto seen = std::make_shared<QString>();
    auto* lookout = new ToastLookout;
    lookout->start([lookout, seen](NotificationToast& toast) {
        if (auto* message = toast.findChild<QLabel*>(QStringLiteral("透明标签1"))) {
            *seen = message->text();
            QTest::mouseClick(message, Qt::LeftButton);
            lookout->stop();
            lookout->deleteLater();
        }
    });
    return seen;
}

// Notes the message of every toast that comes up and clicks it away, or, while
// `clicking` is off, lets it time out as a teacher away from the desk would.
class ToastClicker {
public:
    explicit ToastClicker(bool click = true) : clicking(click) {
        lookout_.start([this](NotificationToast& toast) {
            if (auto* message = toast.findChild<QLabel*>(QStringLiteral("透明标签1"))) {
                messages.append(message->text());
                if (clicking) {
                    QTest::mouseClick(message, Qt::LeftButton);
                }
            }
        });
    }
    bool clicking;
    QStringList messages;

private:
    ToastLookout lookout_;
};

// Opens a toast on the real screen, waits (a minute at most, however busy the
// machine) until it rests at `resting`, sends it away and returns where it was
// seen last: its place and its frame's.
inline std::pair<QRect, QRect> toastAtRest(QPoint resting) {
    ToastOptions options;
    options.message = QStringLiteral("快去【16班】上课吧");
    options.displayMs = 600000; // sent away below once seen at rest
    QRect seen;
    QRect seenFrame;
    QElapsedTimer waiting;
    waiting.start();
    ToastLookout lookout;
    lookout.start(
        [&](NotificationToast& toast) {
            if (toast.pos() == resting || waiting.hasExpired(60000)) {
                seen = toast.geometry();
                seenFrame = toast.frameGeometry();
                lookout.stop();
                toast.findChild<QTimer*>(QStringLiteral("时钟1"))->start(0);
            } else {
                lookout.lookAgain(toast);
            }
        },
        10);
    NotificationToast::open(options);
    return {seen, seenFrame};
}

} // namespace tidelark::testing
