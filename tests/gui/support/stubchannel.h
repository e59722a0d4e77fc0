#pragma once

// Talking to a D-Bus stand-in of the tests (tests/support/*.py) over its command
// channel: one command a line on its standard input, one answer a line back.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

namespace tidelark::testing {

// The stand-in's next answer line, waiting up to `waitMs` (however busy the machine).
// The stand-in may call into this process before it answers, so the event loop keeps
// running meanwhile; a line may come in pieces.
inline QByteArray stubAnswer(QProcess& stub, int waitMs) {
    QDeadlineTimer deadline(waitMs);
    while (!stub.canReadLine() && !deadline.hasExpired()) {
        QTest::qWait(10);
    }
    return stub.readLine().trimmed();
}

inline QByteArray stubAsk(QProcess& stub, const QByteArray& command, int waitMs) {
    stub.write(command + '\n');
    return stubAnswer(stub, waitMs);
}

// Closes the channel, which ends the stand-in; one that does not end is killed.
inline void stubClose(QProcess& stub, int waitMs) {
    stub.closeWriteChannel();
    if (!stub.waitForFinished(waitMs)) {
        stub.kill();
        stub.waitForFinished();
    }
}

} // namespace tidelark::testing
