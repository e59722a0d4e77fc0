#include "support/loopbackserver.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tidelark::testing {

namespace {

// Once this many bytes have come without a blank line, reading stops and those bytes are handled
// as the request.
constexpr std::size_t requestHeadLimit = 64 * 1024;

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

// Calls `visit(name, value)` for each header line of a raw request head.
template <typename Visit> void forEachHeader(std::string_view request, Visit visit) {
    const std::size_t headEnd = request.find("\r\n\r\n");
    if (headEnd != std::string_view::npos) {
        // Keeps the CRLF after the last header but drops the blank line and body, so a colon in
        // the body is never read as a header: "GET / HTTP/1.1\r\nHost: x\r\n\r\nk:v" visits only
        // ("Host", "x").
        request = request.substr(0, headEnd + 2);
    }
    std::size_t lineStart = request.find("\r\n");
    while (lineStart != std::string_view::npos) {
        lineStart += 2;
        const std::size_t lineEnd = request.find("\r\n", lineStart);
        const std::string_view line =
            request.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            visit(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
        }
        // When no CRLF follows, lineEnd is npos and the loop ends after this last line.
        lineStart = lineEnd;
    }
}

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        // Setting -1 makes a second close of the same member do nothing.
        fd = -1;
    }
}

// A TCP socket bound to 127.0.0.1 with a port of the system's choosing.
int boundLoopbackSocket(std::uint16_t& port) {
    // Non-blocking, so accept, recv and send never stall; all waiting is done in poll, where the
    // wake pipe can end it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        throw std::runtime_error("cannot create a socket");
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick one; getsockname then reads back which it chose.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error("cannot bind a loopback port");
    }
    port = ntohs(address.sin_port);
    return fd;
}

} // namespace

LoopbackReply LoopbackReply::send(std::string bytes) {
    LoopbackReply reply;
    reply.bytes = std::move(bytes);
    return reply;
}

LoopbackReply LoopbackReply::hold() {
    LoopbackReply reply;
    reply.afterSending = Ending::Hold;
    return reply;
}

LoopbackReply LoopbackReply::closeAtOnce() {
    return LoopbackReply{};
}

// A chunk size and pause make sendReply stop between pieces; see the worked example there.
LoopbackReply LoopbackReply::drip(std::string bytes, std::size_t chunk, std::chrono::milliseconds pause) {
    LoopbackReply reply = send(std::move(bytes));
    reply.chunk = chunk;
    reply.pause = pause;
    return reply;
}

LoopbackReply LoopbackReply::sendThenDrop(std::string bytes, std::size_t count) {
    LoopbackReply reply = send(std::move(bytes));
    // sendReply sends at most this many bytes, then the reply ends as usual.
    reply.sendLimit = count;
    return reply;
}

std::string httpResponse(int status, std::string_view reason, std::string_view body,
                         const std::vector<std::pair<std::string, std::string>>& headers) {
    // Adds Content-Length (the body's size) and "Connection: close" only when the caller gave no
    // header of that name, compared without case; passing "connection: keep-alive" suppresses the
    // close.
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    bool hasLength = false;
    bool hasConnection = false;
    for (const auto& [name, value] : headers) {
        hasLength = hasLength || sameNameIgnoringCase(name, "Content-Length");
        hasConnection = hasConnection || sameNameIgnoringCase(name, "Connection");
        out += name + ": " + value + "\r\n";
    }
    if (!hasLength) {
        out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    if (!hasConnection) {
        out += "Connection: close\r\n";
    }
    out += "\r\n";
    out += body;
    return out;
}

std::string requestLine(std::string_view request) {
    // With no CRLF the whole text is the request line.
    return std::string(request.substr(0, request.find("\r\n")));
}

// Returns the trimmed value of the first header with that name, or an empty string, which a
// missing header and an empty value both give.
std::string requestHeader(std::string_view request, std::string_view name) {
    std::string found;
    bool seen = false;
    forEachHeader(request, [&](std::string_view header, std::string_view value) {
        if (!seen && sameNameIgnoringCase(header, name)) {
            found = std::string(value);
            seen = true;
        }
    });
    return found;
}

std::size_t requestHeaderCount(std::string_view request, std::string_view name) {
    std::size_t count = 0;
    forEachHeader(request, [&](std::string_view header, std::string_view) {
        if (sameNameIgnoringCase(header, name)) {
            ++count;
        }
    });
    return count;
}

ServedFile ServedFile::of(std::string content) {
    ServedFile file;
    file.size = static_cast<std::int64_t>(content.size());
    // Shared, not copied: the server copies its handler for every request.
    file.read = [content = std::make_shared<const std::string>(std::move(content))](std::int64_t first,
                                                                                    std::size_t count) {
        // substr clips count at the end of the content.
        return content->substr(static_cast<std::size_t>(first), count);
    };
    return file;
}

std::string rangeAnswer(const ServedFile& file, std::string_view request, bool keepAlive) {
    const std::string range = requestHeader(request, "Range");
    std::vector<std::pair<std::string, std::string>> connection;
    if (keepAlive) {
        connection.emplace_back("Connection", "keep-alive");
    }
    const std::string size = std::to_string(file.size);
    // Without a "bytes=" range the whole file goes back as 200.
    if (range.rfind("bytes=", 0) != 0) {
        return httpResponse(200, "OK", file.read(0, static_cast<std::size_t>(file.size)), connection);
    }
    const std::size_t dash = range.find('-');
    const std::int64_t first = static_cast<std::int64_t>(std::stoll(range.substr(6, dash - 6)));
    // The end is clipped to the last byte: on a 10-byte file "bytes=2-99" gives first 2, last 9,
    // an 8-byte body and "Content-Range: bytes 2-9/10".
    const std::int64_t last = std::min<std::int64_t>(std::stoll(range.substr(dash + 1)), file.size - 1);
    if (first >= file.size) {
        connection.emplace_back("Content-Range", "bytes */" + size);
        return httpResponse(416, "Requested Range Not Satisfiable", "", connection);
    }
    const std::string body = file.read(first, static_cast<std::size_t>(last - first + 1));
    connection.emplace_back("Content-Range",
                            "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + size);
    return httpResponse(206, "Partial Content", body, connection);
}

LoopbackServer::LoopbackServer(LoopbackReply reply)
    : LoopbackServer(Handler([reply = std::move(reply)](const std::string&) { return reply; })) {}

LoopbackServer::LoopbackServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = boundLoopbackSocket(port_);
    std::array<int, 2> wake{-1, -1};
    // The wake pipe and listen socket must exist before the accept thread starts, since it polls
    // both.
    if (::listen(listenFd_, 16) != 0 || ::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        closeFd(listenFd_);
        throw std::runtime_error("cannot start the loopback server");
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    acceptor_ = std::thread(&LoopbackServer::acceptLoop, this);
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock before waking, so an acceptLoop that has just accepted sees it and
        // closes the socket instead of starting a thread.
        stopping_ = true;
    }
    // The pipe is never read, so it stays readable and every poll below returns.
    const char wake = 'x';
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &wake, 1);
    // The acceptor is joined before connections_ is taken, so no thread can be added after the
    // swap.
    acceptor_.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (std::thread& connection : connections) {
        connection.join();
    }
    // The descriptors are closed only after every thread that polls them has been joined.
    closeFd(listenFd_);
    closeFd(wakeRead_);
    closeFd(wakeWrite_);
}

std::string LoopbackServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::setReply(LoopbackReply reply) {
    // A connection already serving keeps the handler it copied; the new one applies from its next
    // request.
    setHandler([reply = std::move(reply)](const std::string&) { return reply; });
}

void LoopbackServer::setHandler(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

std::vector<std::string> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool LoopbackServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // Returns false if the count is not reached before the timeout; serve notifies after each
    // recorded request.
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

std::uint16_t LoopbackServer::closedPort() {
    // Binds and closes at once, so the port has no listener when returned.
    std::uint16_t port = 0;
    const int fd = boundLoopbackSocket(port);
    ::close(fd);
    return port;
}

// True when `fd` is ready for `events` (or has an error to report), false once the server stops.
bool LoopbackServer::waitFor(int fd, short events) const {
    std::array<pollfd, 2> fds{pollfd{fd, events, 0}, pollfd{wakeRead_, POLLIN, 0}};
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // The wake pipe is checked first, so stopping wins even when fd is ready too.
        if (fds[1].revents != 0) {
            return false;
        }
        if (fds[0].revents != 0) {
            // poll also reports POLLERR and POLLHUP, which ends the wait so the next recv or send
            // sees the error.
            return true;
        }
    }
}

// Sleeps for the pause unless the server stops first; false when it does.
bool LoopbackServer::pauseFor(std::chrono::milliseconds pause) const {
    pollfd wake{wakeRead_, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + pause;
    for (;;) {
        // The time left is worked out again on each pass, so a poll cut short by EINTR only waits
        // out the rest.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            return true;
        }
        const int ready = ::poll(&wake, 1, static_cast<int>(left));
        if (ready > 0) {
            return false;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

void LoopbackServer::acceptLoop() {
    while (waitFor(listenFd_, POLLIN)) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // Accept can fail after poll, for instance when the connection went away first; the
            // loop just waits again.
            continue;
        }
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        connections_.emplace_back(&LoopbackServer::serve, this, fd);
    }
}

void LoopbackServer::serve(int fd) {
    // Bytes read past the blank line stay here and begin the next request on this connection.
    std::string pending; // bytes of the next request already read
    std::array<char, 4096> buffer{};
    for (;;) {
        bool clientLeft = false;
        while (pending.find("\r\n\r\n") == std::string::npos && pending.size() < requestHeadLimit) {
            if (!waitFor(fd, POLLIN)) {
                ::close(fd);
                return;
            }
            const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
            // recv returning 0 means the client closed; EAGAIN, EWOULDBLOCK and EINTR just mean
            // poll again.
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                clientLeft = true;
                break;
            }
            if (got > 0) {
                pending.append(buffer.data(), static_cast<std::size_t>(got));
            }
        }
        const std::size_t headEnd = pending.find("\r\n\r\n");
        // With no blank line (the client left or the limit was reached) everything read counts as
        // the request.
        const std::string request = headEnd == std::string::npos ? pending : pending.substr(0, headEnd + 4);
        pending.erase(0, request.size());

        Handler handler;
        {
            std::lock_guard lock(mutex_);
            // A connection closed before sending anything records nothing but still wakes the
            // waiters.
            if (!request.empty()) {
                requests_.push_back(request);
            }
            handler = handler_;
        }
        changed_.notify_all();
        if (clientLeft || !handler) {
            ::close(fd);
            return;
        }

        // Called outside the lock, so a slow handler blocks neither other connections nor
        // setHandler.
        const LoopbackReply reply = handler(request);
        sendReply(fd, reply);
        switch (reply.afterSending) {
        case LoopbackReply::Ending::Reset: {
            // A zero linger time makes the close below send a reset instead of an orderly end.
            const linger abortive{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
            break;
        }
        case LoopbackReply::Ending::Close:
            // Half-close and wait for the client to hang up, so no unread byte on our side
            // turns the orderly end into a reset that could swallow the answer in flight.
            ::shutdown(fd, SHUT_WR);
            holdUntilClientLeaves(fd);
            break;
        case LoopbackReply::Ending::Hold:
            holdUntilClientLeaves(fd);
            break;
        case LoopbackReply::Ending::KeepAlive:
            // Goes back to read the next request on the same socket.
            continue;
        }
        ::close(fd);
        return;
    }
}

void LoopbackServer::sendReply(int fd, const LoopbackReply& reply) const {
    const std::size_t limit = std::min(reply.bytes.size(), reply.sendLimit);
    // A zero chunk sends everything as one piece. With 10 bytes, chunk 4 and a pause, it sends 4,
    // pauses, 4, pauses, then 2, with no pause after the last piece.
    const std::size_t chunk = reply.chunk == 0 ? limit : reply.chunk;
    std::size_t sent = 0;
    while (sent < limit) {
        const std::size_t pieceEnd = sent + std::min(chunk, limit - sent);
        while (sent < pieceEnd) {
            if (!waitFor(fd, POLLOUT)) {
                return;
            }
            // MSG_NOSIGNAL keeps a client that has hung up from raising SIGPIPE in the test
            // process.
            const ssize_t n = ::send(fd, reply.bytes.data() + sent, pieceEnd - sent, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
                    continue;
                }
                // Any other error ends sending, with no report.
                return; // the client is gone
            }
            sent += static_cast<std::size_t>(n);
        }
        if (sent < limit && reply.pause.count() > 0 && !pauseFor(reply.pause)) {
            return;
        }
    }
}

void LoopbackServer::holdUntilClientLeaves(int fd) const {
    std::array<char, 4096> scratch{};
    // Reads and discards whatever the client sends until it closes, errors, or the server stops.
    while (waitFor(fd, POLLIN)) {
        const ssize_t got = ::recv(fd, scratch.data(), scratch.size(), 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return;
        }
    }
}

} // namespace tidelark::testing
