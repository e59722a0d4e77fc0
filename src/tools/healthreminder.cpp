/*
 * Shows the eye-rest message whenever the shared timer fires and no lesson is running; setPeriod
 * arms or stops that timer, checking the lesson the same way.
 */
#include "tools/healthreminder.h"

#include "ui/dialogs.h"

#include <QTimer>

namespace tidelark {

HealthReminder::HealthReminder(QTimer& timer, Dialogs& dialogs, std::function<bool()> lessonRunning, QObject* parent)
    : QObject(parent), timer_(timer), dialogs_(dialogs), lessonRunning_(std::move(lessonRunning)) {
    connect(&timer_, &QTimer::timeout, this, &HealthReminder::remind);
}

void HealthReminder::setPeriod(int ms) {
    timer_.setInterval(ms);
    // An empty lessonRunning counts as no lesson, so any positive period starts the timer.
    if (ms > 0 && !(lessonRunning_ && lessonRunning_())) {
        timer_.start();
    } else {
        timer_.stop();
    }
}

void HealthReminder::remind() {
    if (lessonRunning_ && lessonRunning_()) {
        return;
    }
    dialogs_.message(nullptr, QStringLiteral("提示"), QStringLiteral("休息一下，做下眼保健操吧！"),
                     Dialogs::Buttons::Ok, Dialogs::Icon::Information);
}

} // namespace tidelark
