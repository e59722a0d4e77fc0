#pragma once

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

namespace tidelark {

class Dialogs;

// The eye-rest reminder: each time the main panel's 时钟健康提醒 fires, the
// teacher is asked to rest the eyes. The timer keeps running while the box is up.
class HealthReminder : public QObject {
    Q_OBJECT
public:
    // `lessonRunning` tells whether a lesson's countdown runs: the class is not
    // to be interrupted, so the reminder then waits for the lesson's end.
    HealthReminder(QTimer& timer, Dialogs& dialogs, std::function<bool()> lessonRunning, QObject* parent = nullptr);

    // Arms the timer with a period in ms; 0 stops it. During a lesson the timer
    // stays stopped: the lesson's end re-arms it from the stored minutes.
    void setPeriod(int ms);

    // The reminder itself, as the timer shows it.
    void remind();

private:
    QTimer& timer_;
    Dialogs& dialogs_;
    std::function<bool()> lessonRunning_;
};

} // namespace tidelark
