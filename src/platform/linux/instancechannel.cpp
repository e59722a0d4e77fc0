/*
 * Runs the single-instance channel over a Unix stream socket. The lock holder binds a non-blocking
 * listening socket, and a QSocketNotifier, driven by Qt's event loop, calls answer for each
 * pending connection. A caller connects, sends "show\n" and waits until its deadline for "ok\n".
 * The listener replies and runs the callback only when the call matches. The Listener owns the
 * descriptor, the path and the notifier, and destroying it closes the socket and unlinks its file.
 */
#include "platform/instancechannel.h"

#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tidelark {

namespace {

// Lengths used with these are sizeof minus one, leaving out the terminating zero.
constexpr char kCall[] = "show\n";
constexpr char kAnswer[] = "ok\n";

bool toAddress(const std::filesystem::path& socket, sockaddr_un& address) {
    const std::string& name = socket.native();
    // sun_path must also hold the terminating zero, so a name as long as the buffer or longer is
    // refused rather than cut short.
    if (name.empty() || name.size() >= sizeof address.sun_path) {
        return false;
    }
    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
    return true;
}

// Waits until `fd` is ready for `events`, at most until `deadline`.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    // The time left is recomputed on each turn, so a poll interrupted by a signal resumes with
    // only what remains: with a 200 ms deadline and an interruption at 150 ms, the next poll waits
    // 50 ms.
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, static_cast<int>(left));
        if (rc > 0) {
            // An error or hang-up reported without the asked event returns false.
            return (p.revents & events) != 0;
        }
        if (rc < 0 && errno != EINTR) {
            return false;
        }
    }
}

} // namespace

// The bound socket, removed again with the channel.
struct InstanceChannel::Listener {
    Listener(int socketFd, std::filesystem::path socketPath, std::function<void()> onCall)
        : fd(socketFd), path(std::move(socketPath)), called(std::move(onCall)),
          notifier(static_cast<qintptr>(fd), QSocketNotifier::Read) {}
    ~Listener() {
        // The notifier is switched off before the descriptor closes, so it never watches a closed
        // or reused number.
        notifier.setEnabled(false);
        ::close(fd);
        ::unlink(path.c_str());
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    void answer();

    int fd;
    std::filesystem::path path;
    std::function<void()> called;
    QSocketNotifier notifier;
};

InstanceChannel::InstanceChannel(QObject* parent) : QObject(parent) {}

InstanceChannel::~InstanceChannel() = default;

bool InstanceChannel::listen(const std::filesystem::path& socket, std::function<void()> called) {
    sockaddr_un address{};
    // A second listen on the same channel is refused, and so is a path that cannot fit in a socket
    // address.
    if (listener_ != nullptr || !toAddress(socket, address)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // Only the lock's holder gets here, so whatever socket is left is a dead copy's.
    ::unlink(socket.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return false;
    }
    listener_ = std::make_unique<Listener>(fd, socket, std::move(called));
    Listener* listener = listener_.get();
    // The notifier lives inside the Listener, so this connection goes away when listener_ is
    // destroyed, and the raw pointer is never used after that.
    connect(&listener->notifier, &QSocketNotifier::activated, this, [listener] { listener->answer(); });
    return true;
}

void InstanceChannel::Listener::answer() {
    // The listening socket is non-blocking, so a wake-up with no caller waiting makes accept4
    // fail, and the call returns.
    const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
        return;
    }
    // The caller has sent its few bytes before it waits: a short read is enough, and
    // a caller that sends nothing is not waited for.
    char call[sizeof kCall] = {};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    bool asked = false;
    if (waitFor(client, POLLIN, deadline)) {
        const auto got = ::recv(client, call, sizeof call - 1, 0);
        // At most five bytes go into a zeroed six-byte buffer, and all five of "show\n" must
        // match; a short read leaves zeros that fail the comparison.
        asked = got > 0 && std::strncmp(call, kCall, sizeof kCall - 1) == 0;
    }
    if (asked) {
        // MSG_NOSIGNAL stops a caller that has already hung up from raising SIGPIPE; a failed send
        // is ignored.
        [[maybe_unused]] const auto sent = ::send(client, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL);
    }
    ::close(client);
    // The client is closed before the callback runs, so the caller has its answer however long
    // bringing the panel forward takes.
    if (asked && called) {
        called();
    }
}

bool InstanceChannel::callRunningCopy(const std::filesystem::path& socket, int timeoutMs) {
    sockaddr_un address{};
    if (!toAddress(socket, address)) {
        return false;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    // The deadline bounds only the wait for the reply; connect and send on this blocking socket
    // are not timed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool answered = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, kCall, sizeof kCall - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kCall - 1) &&
        waitFor(fd, POLLIN, deadline)) {
        char reply[sizeof kAnswer] = {};
        // The reply must be exactly the three bytes "ok\n"; a short or different reply counts as
        // no answer.
        answered = ::recv(fd, reply, sizeof reply - 1, 0) == static_cast<ssize_t>(sizeof kAnswer - 1) &&
                   std::strcmp(reply, kAnswer) == 0;
    }
    ::close(fd);
    return answered;
}

} // namespace tidelark
