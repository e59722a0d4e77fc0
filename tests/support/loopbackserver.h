#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tidelark::testing {

// How the server answers one connection, once it has read the request head.
// The pieces combine: the bytes go out in pieces of `chunk` with `pause` between them,
// at most `sendLimit` of them, and then the connection ends as `afterSending` says.
struct LoopbackReply {
    enum class Ending {
        Close,     // orderly close: the client sees the end of the stream
        Reset,     // abortive close: the client sees the connection reset
        Hold,      // keep the connection open, silent, until the client leaves or the server stops
        KeepAlive, // read the next request on the same connection and answer it too
    };

    std::string bytes;
    std::size_t chunk = std::numeric_limits<std::size_t>::max();
    std::chrono::milliseconds pause{0};
    std::size_t sendLimit = std::numeric_limits<std::size_t>::max();
    Ending afterSending = Ending::Close;

    // The bytes as they are, then close.
    static LoopbackReply send(std::string bytes);
    // Read the request and never answer.
    static LoopbackReply hold();
    // Close without a word as soon as the request is in.
    static LoopbackReply closeAtOnce();
    // The bytes a few at a time, with a pause between the pieces, then close.
    static LoopbackReply drip(std::string bytes, std::size_t chunk, std::chrono::milliseconds pause);
    // Only the first `count` bytes, then close: a connection broken off in the middle.
    static LoopbackReply sendThenDrop(std::string bytes, std::size_t count);
};

// A raw HTTP response: status line, the headers given, "Content-Length" (unless the headers
// already name one, which lets a test announce more than it sends) and "Connection: close".
std::string httpResponse(int status, std::string_view reason, std::string_view body,
                         const std::vector<std::pair<std::string, std::string>>& headers = {});

// The first line of a raw request ("GET /path HTTP/1.0"), without its line end.
std::string requestLine(std::string_view request);

// The value of a request header (name compared without regard to case, the value
// trimmed), or empty when the request has no such header.
std::string requestHeader(std::string_view request, std::string_view name);

// The number of times a header (any case) occurs in a raw request.
std::size_t requestHeaderCount(std::string_view request, std::string_view name);

// A file as a download server holds it: its length and a way to read any part of it, so a
// test can serve a file of several gigabytes without holding it.
struct ServedFile {
    std::int64_t size = 0;
    std::function<std::string(std::int64_t first, std::size_t count)> read;

    static ServedFile of(std::string content);
};

// What a range-serving download site answers to a raw request: for "Range: bytes=a-b" a
// 206 with exactly those bytes (cut at the end of the file) and "Content-Range: bytes
// a-b/size" (b cut at the end), a 416 with "Content-Range: bytes */size" when a lies at or beyond the end,
// and a 200 with the whole file when the request asks for no range.
// With `keepAlive` the answer says "Connection: keep-alive" instead of "close" (pair it
// with Ending::KeepAlive).
std::string rangeAnswer(const ServedFile& file, std::string_view request, bool keepAlive = false);

// A small HTTP server on 127.0.0.1 with an ephemeral port, for tests that must never reach
// the internet. Each accepted connection gets its own thread: the request head is read
// (up to the blank line), recorded, then answered as the handler says. The destructor wakes
// every thread, also one holding a connection a client keeps open, and joins them all.
class LoopbackServer {
public:
    // Called on a server thread with the raw request head of each connection.
    using Handler = std::function<LoopbackReply(const std::string& request)>;

    explicit LoopbackServer(LoopbackReply reply);
    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "http://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path = "/") const;

    // Changes the answer for the connections that come from now on.
    void setReply(LoopbackReply reply);
    void setHandler(Handler handler);

    // The raw request heads received so far, in the order they arrived.
    std::vector<std::string> requests() const;
    // Waits until at least `count` requests have come in; false when the time ran out.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

    // A loopback port that nothing listens on (bound, then released): connecting is refused.
    static std::uint16_t closedPort();

private:
    void acceptLoop();
    void serve(int fd);
    bool waitFor(int fd, short events) const;
    void sendReply(int fd, const LoopbackReply& reply) const;
    void holdUntilClientLeaves(int fd) const;
    bool pauseFor(std::chrono::milliseconds pause) const;

    int listenFd_ = -1;
    int wakeRead_ = -1; // readable once the server is stopping
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    Handler handler_;
    std::vector<std::string> requests_;
    bool stopping_ = false;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

} // namespace tidelark::testing
