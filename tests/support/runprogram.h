#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace tidelark::testing {

// Runs `program` to its end (10 s at most, however busy the machine) and returns what
// it wrote to its standard output: the desktop's tools asked about its windows
// (xprop, xwininfo) or sent a key (xdotool).
inline QString runProgram(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(10000);
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

} // namespace tidelark::testing
