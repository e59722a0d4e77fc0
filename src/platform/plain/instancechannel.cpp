#include "platform/instancechannel.h"

#include "platform/plain/qtpath.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

namespace tidelark {

namespace {

const QByteArray kCall = QByteArrayLiteral("show\n");
const QByteArray kAnswer = QByteArrayLiteral("ok\n");

int msLeft(const QDeadlineTimer& deadline) {
    return static_cast<int>(deadline.remainingTime());
}

} // namespace

// Qt's local server: a socket file on most systems, a named pipe on some.
struct InstanceChannel::Listener {
    void answer(QLocalSocket* caller);

    std::function<void()> called;
    QLocalServer server; // goes first, with every caller it still holds
};

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const std::filesystem::path& socket, std::function<void()> called) {
    if (listener_ != nullptr || socket.empty()) {
        return false;
    }
    const QString name = toQtPath(socket);
    auto listener = std::make_unique<Listener>();
    // Only this user may call.
    listener->server.setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock's holder gets here, so whatever socket is left is a dead copy's.
    QLocalServer::removeServer(name);
    if (!listener->server.listen(name)) {
        return false;
    }
    listener->called = std::move(called);
    Listener* l = listener.get();
    connect(&l->server, &QLocalServer::newConnection, this, [l] {
        while (QLocalSocket* caller = l->server.nextPendingConnection()) {
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            connect(caller, &QLocalSocket::readyRead, caller, [l, caller] { l->answer(caller); });
        }
    });
    listener_ = std::move(listener);
    return true;
}

void InstanceChannel::Listener::answer(QLocalSocket* caller) {
    // The few bytes of a call arrive together; the program does not wait for a caller
    // that sends nothing, it only keeps its end until that caller hangs up.
    if (caller->bytesAvailable() < kCall.size()) {
        return;
    }
    const bool asked = caller->read(kCall.size()) == kCall;
    if (asked) {
        caller->write(kAnswer);
        caller->flush();
    }
    caller->disconnectFromServer();
    if (asked && called) {
        called();
    }
}

bool InstanceChannel::callRunningCopy(const std::filesystem::path& socket, int timeoutMs) {
    if (socket.empty()) {
        return false;
    }
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket channel;
    channel.connectToServer(toQtPath(socket));
    if (!channel.waitForConnected(msLeft(deadline))) {
        return false;
    }
    channel.write(kCall);
    if (!channel.waitForBytesWritten(msLeft(deadline))) {
        return false;
    }
    while (channel.bytesAvailable() < kAnswer.size() && channel.waitForReadyRead(msLeft(deadline))) {
    }
    return channel.read(kAnswer.size()) == kAnswer;
}

} // namespace tidelark
