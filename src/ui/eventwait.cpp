#include "ui/eventwait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace tidelark {

void waitProcessingEvents(int ms) {
    if (ms <= 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    // A timer may fire a hair early; go round again until the full time has passed.
    for (qint64 left = ms; left > 0; left = ms - elapsed.elapsed()) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(static_cast<int>(left));
        // exec() returns at once while the application is quitting; never spin on that.
        if (loop.exec() != 0) {
            return;
        }
    }
}

} // namespace tidelark
