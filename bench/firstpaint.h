#pragma once

// For the start-up comparison only: ends the event loop at its first turn after
// a window's first paint, so a whole-process run measures the way to the first
// picture the teacher sees and nothing after it.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

namespace tidelark::bench {

class QuitAfterFirstPaint final : public QObject {
public:
    // Belongs to `window`, whose first paint it waits for.
    explicit QuitAfterFirstPaint(QWidget* window) : QObject(window) { window->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, QCoreApplication::instance(), [] {
                // TIDELARK_BENCH_SMAPS=file keeps the memory map of this moment, to see where the memory went.
                if (const QString keep = qEnvironmentVariable("TIDELARK_BENCH_SMAPS"); !keep.isEmpty()) {
                    QFile in(QStringLiteral("/proc/self/smaps"));
                    QFile out(keep);
                    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) {
                        out.write(in.readAll());
                    }
                }
                QCoreApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool painted_ = false;
};

} // namespace tidelark::bench
