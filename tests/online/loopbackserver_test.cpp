/*
 * Tests the loopback test server and its request and response helpers through a raw socket client,
 * with no fetch code in between. It checks that the server stops while clients still hold
 * connections. It also checks that a handler sees each request and can be replaced between
 * connections, how headers are found, and how httpResponse builds an answer.
 */
#include "support/loopbackserver.h"

#include "online/fetch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <thread>

namespace tidelark::testing {
namespace {

using namespace std::chrono_literals;

// A plain client socket connected to the server, closed when it goes out of scope.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    // Copying is deleted so two objects never close the same descriptor.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    // MSG_NOSIGNAL makes a send to a closed peer fail instead of raising SIGPIPE. The result is
    // true only when one call sends every byte.
    bool send(const std::string& bytes) const {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Everything the server sends until it closes.
    std::string receiveAll() const {
        std::string all;
        char buffer[256];
        ssize_t got = 0;
        // recv returns 0 at an orderly close and -1 on error, and either ends the loop with what
        // has arrived so far. It blocks while the server keeps the connection open.
        while ((got = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) {
            all.append(buffer, static_cast<std::size_t>(got));
        }
        return all;
    }

private:
    int fd_;
    bool connected_ = false;
};

TEST(LoopbackServer, StopsWhileClientsStillHoldConnections) {
    // The optional lets the test destroy the server midway through reset.
    std::optional<LoopbackServer> server(std::in_place, LoopbackReply::hold());
    RawClient silent(server->port()); // connected, never sends a request
    RawClient waiting(server->port());
    ASSERT_TRUE(silent.connected());
    ASSERT_TRUE(waiting.connected());
    ASSERT_TRUE(waiting.send("GET / HTTP/1.0\r\n\r\n"));

    // A fetch with the default, generous limits, blocked on the silent server when it goes away.
    std::string lateFetch = "not returned";
    // The address is captured by value before the thread starts, so the thread never touches the
    // server being reset.
    std::thread fetcher([&, url = server->url("/late")] { lateFetch = fetchBytes(url); });
    // The two requests are waiting's and the fetch's; silent sends none.
    EXPECT_TRUE(server->waitForRequests(2, 5s));

    server.reset(); // must return although both raw clients and the fetch are still connected
    fetcher.join();
    EXPECT_EQ(lateFetch, "") << "a connection closed by the stopping server is a failed fetch";
    // The held connection is closed without a reply, so waiting receives nothing.
    EXPECT_EQ(waiting.receiveAll(), "");
}

TEST(LoopbackServer, HandlerSeesTheRequestAndRepliesDiffer) {
    // The handler asks for lowercase "range" while the client sends "Range". The reply is raw
    // bytes with no status line.
    LoopbackServer server(
        [](const std::string& request) { return LoopbackReply::send("range=" + requestHeader(request, "range")); });

    RawClient first(server.port());
    ASSERT_TRUE(first.send("GET /a HTTP/1.0\r\nRange: bytes=0-9\r\n\r\n"));
    EXPECT_EQ(first.receiveAll(), "range=bytes=0-9");

    // The new reply applies from the next connection, sending four of the ten bytes before the
    // drop.
    server.setReply(LoopbackReply::sendThenDrop("0123456789", 4));
    RawClient second(server.port());
    ASSERT_TRUE(second.send("GET /b HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(second.receiveAll(), "0123");

    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(requestLine(server.requests()[1]), "GET /b HTTP/1.0");
}

TEST(LoopbackServer, RequestHeadersAreFoundByNameInAnyCase) {
    // Values are trimmed of surrounding spaces, and the first of two same-named headers wins. A
    // missing header gives an empty string.
    const std::string request = "GET / HTTP/1.0\r\nHost: x\r\nrange:  bytes=5-  \r\nX-Two: 1\r\nx-two: 2\r\n\r\n";
    EXPECT_EQ(requestHeader(request, "Range"), "bytes=5-");
    EXPECT_EQ(requestHeader(request, "X-TWO"), "1");
    EXPECT_EQ(requestHeaderCount(request, "x-two"), 2u);
    EXPECT_EQ(requestHeader(request, "Referer"), "");
    EXPECT_EQ(requestHeader(request, "GET / HTTP/1.0"), "") << "the request line is no header";
}

TEST(LoopbackServer, ResponseAddsALengthUnlessOneIsGiven) {
    // Content-Length is taken from the body size (3) and added after the given headers, then
    // Connection: close. A given content-length is kept even when it differs from the body, as 99
    // does.
    EXPECT_EQ(httpResponse(206, "Partial Content", "abc", {{"Content-Range", "bytes 0-2/10"}}),
              "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-2/10\r\nContent-Length: 3\r\n"
              "Connection: close\r\n\r\nabc");
    EXPECT_EQ(httpResponse(200, "OK", "abc", {{"content-length", "99"}}),
              "HTTP/1.1 200 OK\r\ncontent-length: 99\r\nConnection: close\r\n\r\nabc");
}

} // namespace
} // namespace tidelark::testing
