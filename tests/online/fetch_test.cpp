/*
 * Drives fetchBytes and fetchPageText against loopback servers, one of them behind a TLS front,
 * scripted to answer, drip, stall, drop, reset or redirect. The tests fix the request sent and
 * what counts as an answer: any status with a body up to the byte cap. They also fix what counts
 * as failure, which both functions report as an empty string. Redirects are followed within a
 * limit, and RedirectGuard is tested on its own line by line. The last tests abandon a fetch
 * through a flag and fetch on several threads at once.
 */
#include "online/fetch.h"
#include "online/redirectguard.h"

#include "support/loopbackserver.h"
#include "support/tempdir.h"
#include "support/tlsfront.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tidelark {
namespace {

using namespace std::chrono_literals;
using testing::httpResponse;
using testing::LoopbackReply;
using testing::LoopbackServer;
using testing::requestHeader;
using testing::requestHeaderCount;
using testing::requestLine;

// A proxy set in the environment of the machine running the tests must not take the
// loopback requests elsewhere. Set before main, while the process has one thread.
[[maybe_unused]] const bool loopbackBypassesProxy = ::setenv("no_proxy", "127.0.0.1", 1) == 0;

// The reply is moved into the lambda and copied out on each call, so every connection gets the
// same answer.
LoopbackServer::Handler always(LoopbackReply reply) {
    return [reply = std::move(reply)](const std::string&) {
        return reply;
    };
}

// Takes the target between the first and second space of the request line, so "GET /hop5 HTTP/1.0"
// gives "/hop5".
std::string pathOf(const std::string& request) {
    const std::string line = requestLine(request);
    const std::size_t start = line.find(' ') + 1;
    return line.substr(start, line.find(' ', start) - start);
}

// Limits small enough that a failing case comes back at once.
FetchLimits smallLimits(std::size_t maxBody = 1000) {
    // A 300 ms total timeout, well under the connect timeout, makes hanging servers fail fast. The
    // default cap of 1000 is the one the over-the-cap rows exceed by a single byte.
    FetchLimits limits;
    limits.connectTimeout = 2s;
    limits.totalTimeout = 300ms;
    limits.maxBodyBytes = maxBody;
    return limits;
}

TEST(FetchBytes, SendsOneHttp10GetWithTheBrowserHeadersAndNoCache) {
    LoopbackServer server(LoopbackReply::send(httpResponse(200, "OK", "hello")));

    EXPECT_EQ(fetchBytes(server.url("/tb.q?cid=tb.tq&cin=&city=")), "hello");

    const std::vector<std::string> requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string& request = requests.front();
    // The query goes out as given, with its ? & and = left unencoded.
    EXPECT_EQ(requestLine(request), "GET /tb.q?cid=tb.tq&cin=&city= HTTP/1.0");
    EXPECT_EQ(requestHeaderCount(request, "Accept"), 1u);
    EXPECT_EQ(requestHeader(request, "Accept"), "*/*");
    EXPECT_EQ(requestHeader(request, "User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");
    EXPECT_EQ(requestHeader(request, "Cache-Control"), "no-cache");
    EXPECT_EQ(requestHeader(request, "Pragma"), "no-cache");
    EXPECT_EQ(requestHeaderCount(request, "Accept-Encoding"), 0u) << "the body must come back as the server sent it";
}

TEST(FetchBytes, SendsSpacesAndChineseBytesOfTheAddressPercentEncoded) {
    LoopbackServer server(LoopbackReply::send(httpResponse(200, "OK", "ok")));

    // "天气" in GBK, then a space.
    EXPECT_EQ(fetchBytes(server.url("/q?city=\xCC\xEC\xC6\xF8 a")), "ok");

    ASSERT_EQ(server.requests().size(), 1u);
    // Each high byte and the space become %XX in uppercase hex, while the path and query
    // punctuation stay as written.
    EXPECT_EQ(pathOf(server.requests().front()), "/q?city=%CC%EC%C6%F8%20a");
}

// bytes is what fetchBytes must return and pageText what fetchPageText must return, under a body
// cap of maxBody.
struct AnsweredCase {
    const char* name;
    LoopbackServer::Handler handler;
    std::size_t maxBody;
    std::string bytes;
    std::string pageText;
};

// Lets googletest print a failing parameter by its name instead of dumping a struct that holds a
// std::function.
void PrintTo(const AnsweredCase& c, std::ostream* os) {
    *os << c.name;
}

class FetchAnswered : public ::testing::TestWithParam<AnsweredCase> {};

// Both functions fetch the same address, so the server answers twice; only maxBodyBytes departs
// from the default limits.
TEST_P(FetchAnswered, ReturnsTheWholeBodyAndTheTextUpToTheFirstZeroByte) {
    const AnsweredCase& c = GetParam();
    FetchLimits limits;
    limits.maxBodyBytes = c.maxBody;

    LoopbackServer server(c.handler);
    EXPECT_EQ(fetchBytes(server.url("/page"), limits), c.bytes);
    EXPECT_EQ(fetchPageText(server.url("/page"), limits), c.pageText);
}

const std::string html404 = "<html><body>\xD2\xB3\xC3\xE6\xB2\xBB\xB4\xE6\xD4\xDA</body></html>"; // 页面不存在
// The explicit length 7 keeps the NUL and the bytes after it.
const std::string withZero("abc\0def", 7);
const std::string dripped(300, 'd');
const std::string atCap(1000, 'c');

// The last argument names each generated test after its case, so the names must stay unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchAnswered,
    ::
        testing::
            Values(
                AnsweredCase{"ErrorStatusPageComesBackAsAPage",
                             always(LoopbackReply::send(httpResponse(404, "Not Found", html404))), 1000, html404,
                             html404},
                AnsweredCase{"ServerErrorPage", always(LoopbackReply::send(httpResponse(500, "Oops", "down"))), 1000,
                             "down", "down"},
                AnsweredCase{"ZeroByteEndsTheTextButNotTheBytes",
                             always(LoopbackReply::send(httpResponse(200, "OK", withZero))), 1000, withZero, "abc"},
                AnsweredCase{"BodyEndedByTheServerClosing",
                             always(LoopbackReply::send("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\nno length")),
                             1000, "no length", "no length"},
                AnsweredCase{"SlowDripInSmallPieces",
                             always(LoopbackReply::drip(httpResponse(200, "OK", dripped), 7, 1ms)), 1000, dripped,
                             dripped},
                AnsweredCase{"AnnouncedBodyExactlyAtTheCap",
                             always(LoopbackReply::send(httpResponse(200, "OK", atCap))), 1000, atCap, atCap},
                AnsweredCase{"UnannouncedBodyExactlyAtTheCap",
                             always(LoopbackReply::send("HTTP/1.0 200 OK\r\n\r\n" + atCap)), 1000, atCap, atCap},
                AnsweredCase{
                    "RedirectIsFollowed",
                    [](const std::string& request) {
                        // The relative "/moved" is resolved against the same server, and the body
                        // echoes the second request's path to show which request answered.
                        return pathOf(request) == "/page"
                                   ? LoopbackReply::send(httpResponse(302, "Found", "", {{"Location", "/moved"}}))
                                   : LoopbackReply::send(httpResponse(200, "OK", "moved here " + pathOf(request)));
                    },
                    1000, "moved here /moved", "moved here /moved"}),
    [](const auto& row) { return std::string(row.param.name); });

// A 302 with an empty body whose Location is passed through as given, relative or absolute.
LoopbackReply redirectTo(const std::string& location) {
    return LoopbackReply::send(httpResponse(302, "Found", "", {{"Location", location}}));
}

struct FailureCase {
    const char* name;
    LoopbackReply reply;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class FetchFails : public ::testing::TestWithParam<FailureCase> {};

// The server holds a single reply, so every request, redirects included, gets the same failing
// answer.
TEST_P(FetchFails, ReturnsEmpty) {
    LoopbackServer server(GetParam().reply);
    EXPECT_EQ(fetchBytes(server.url("/page"), smallLimits()), "");
    EXPECT_EQ(fetchPageText(server.url("/page"), smallLimits()), "");
    EXPECT_TRUE(server.waitForRequests(1, 5s)) << "the failure must come from the answer, not from a bad request";
}

// An answer announcing 100 bytes of body, and the same answer cut after 40 of them.
const std::string full100 = httpResponse(200, "OK", std::string(100, 'x'));
const std::string partial100 = full100.substr(0, full100.size() - 60);

// Hold keeps the connection open without sending more, so only the 300 ms total timeout ends the
// fetch.
LoopbackReply stallAfter(std::string bytes) {
    LoopbackReply reply = LoopbackReply::send(std::move(bytes));
    reply.afterSending = LoopbackReply::Ending::Hold;
    return reply;
}

LoopbackReply resetAfter(std::string bytes) {
    LoopbackReply reply = LoopbackReply::send(std::move(bytes));
    reply.afterSending = LoopbackReply::Ending::Reset;
    return reply;
}

// RedirectLoop sends each request back to /page, so only the redirect limit ends it. The
// over-the-cap rows carry 1001 bytes, one past the rows that succeed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchFails,
    ::testing::Values(
        FailureCase{"NeverAnswers", LoopbackReply::hold()},
        FailureCase{"ClosesWithoutAnswer", LoopbackReply::closeAtOnce()},
        FailureCase{"DroppedInTheMiddleOfTheBody", LoopbackReply::sendThenDrop(full100, partial100.size())},
        FailureCase{"ResetInTheMiddleOfTheBody", resetAfter(partial100)},
        FailureCase{"StallsInTheMiddleOfTheBody", stallAfter(partial100)},
        FailureCase{"AnnouncedBodyOverTheCap", LoopbackReply::send(httpResponse(200, "OK", std::string(1001, 'x')))},
        FailureCase{"UnannouncedBodyOverTheCap",
                    LoopbackReply::send("HTTP/1.0 200 OK\r\n\r\n" + std::string(1001, 'x'))},
        FailureCase{"RedirectLoop", redirectTo("/page")}),
    [](const auto& row) { return std::string(row.param.name); });

// A refused connection is reported like any other failure, as an empty string.
TEST(FetchBytes, RefusedConnectionReturnsEmpty) {
    const std::string url = "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/";
    EXPECT_EQ(fetchBytes(url, smallLimits()), "");
    EXPECT_EQ(fetchPageText(url, smallLimits()), "");
}

TEST(FetchBytes, NeverReadsALocalFileNotEvenAfterARedirect) {
    const testing::TempDir dir;
    const std::filesystem::path file = dir / "secret.txt";
    std::ofstream(file) << "local secret";
    const std::string fileUrl = "file://" + file.string();
    LoopbackServer server(redirectTo(fileUrl));

    EXPECT_EQ(fetchBytes(fileUrl, smallLimits()), "");
    EXPECT_EQ(fetchBytes(server.url("/page"), smallLimits()), "");
    EXPECT_EQ(server.requests().size(), 1u);
}

// A server whose "/hop<n>" redirects to "/hop<n-1>", and "/hop0" answers the page.
LoopbackServer::Handler hops() {
    // The hop count is read after "/hop" with substr(4); a path of another form would make
    // std::stoi throw.
    return [](const std::string& request) {
        const std::string path = pathOf(request);
        const int n = std::stoi(path.substr(4));
        return n == 0 ? LoopbackReply::send(httpResponse(200, "OK", "arrived"))
                      : redirectTo("/hop" + std::to_string(n - 1));
    };
}

// /hop5 needs five redirects and arrives, while /hop6 needs six and fails, so five is the limit.
TEST(FetchBytes, FollowsAtMostFiveRedirects) {
    LoopbackServer server(hops());
    EXPECT_EQ(fetchBytes(server.url("/hop5"), smallLimits()), "arrived");
    EXPECT_EQ(fetchBytes(server.url("/hop6"), smallLimits()), "");
}

// An https address redirected to plain http is not followed; https to https is.
TEST(FetchBytes, NeverFollowsARedirectFromHttpsDownToHttp) {
    // plain is declared before behindTls, whose handler refers to it, so plain outlives that
    // handler. /across redirects by a relative path and stays on https, while /down names plain's
    // http address.
    LoopbackServer plain(LoopbackReply::send(httpResponse(200, "OK", "plain page")));
    LoopbackServer behindTls([&plain](const std::string& request) {
        const std::string path = pathOf(request);
        if (path == "/down") {
            return redirectTo(plain.url("/page"));
        }
        return path == "/across" ? redirectTo("/page") : LoopbackReply::send(httpResponse(200, "OK", "secure page"));
    });
    const testing::TlsFront tls(behindTls);

    EXPECT_EQ(fetchBytes(tls.url("/across"), smallLimits()), "secure page");
    EXPECT_EQ(fetchBytes(tls.url("/down"), smallLimits()), "");
    // plain saw no request, so the downgrade was refused before any connection to it.
    EXPECT_TRUE(plain.requests().empty());
}

// Each row: the address asked for, then the header lines of the answers in order.
TEST(RedirectGuard, NeverFromHttpsDownToHttp) {
    // downgrade is whether the guard reports refusing a move from https to http. The ftp row is
    // refused without being a downgrade.
    struct Case {
        const char* what;
        const char* first;
        std::vector<const char*> lines;
        bool allowed;
        bool downgrade;
    };
    // Scheme and header name match in any case, and a scheme-relative Location keeps https. A
    // Location on a 200 answer is no redirect.
    const Case cases[] = {
        {"https to http",
         "https://a.example/",
         {"HTTP/1.1 302 Found\r\n", "Location: http://b.example/\r\n"},
         false,
         true},
        {"https to http, any case",
         "HTTPS://a.example/",
         {"HTTP/1.1 301 Moved\r\n", "location:  HTTP://b/\r\n"},
         false,
         true},
        {"https to https",
         "https://a.example/",
         {"HTTP/1.1 302 Found\r\n", "Location: https://b.example/\r\n"},
         true,
         false},
        {"https to a path", "https://a.example/", {"HTTP/1.1 302 Found\r\n", "Location: /next\r\n"}, true, false},
        {"https to another host, same scheme",
         "https://a.example/",
         {"HTTP/1.1 307 Temporary\r\n", "Location: //b.example/x\r\n"},
         true,
         false},
        {"http up to https, then down again",
         "http://a.example/",
         {"HTTP/1.1 302 Found\r\n", "Location: https://b.example/\r\n", "\r\n", "HTTP/1.1 302 Found\r\n",
          "Location: http://c.example/\r\n"},
         false,
         true},
        {"http to http",
         "http://a.example/",
         {"HTTP/1.1 302 Found\r\n", "Location: http://b.example/\r\n"},
         true,
         false},
        {"another protocol",
         "http://a.example/",
         {"HTTP/1.1 302 Found\r\n", "Location: ftp://b.example/\r\n"},
         false,
         false},
        {"a Location on a page that is no redirect",
         "https://a.example/",
         {"HTTP/1.1 200 OK\r\n", "Location: http://b/\r\n"},
         true,
         false},
    };
    for (const Case& c : cases) {
        RedirectGuard guard(c.first);
        bool allowed = true;
        for (const char* line : c.lines) {
            // && stops feeding lines once one is refused. In the up-then-down row, the guard must
            // carry the https of the first redirect into the second answer to refuse it.
            allowed = allowed && guard.allowHeaderLine(line);
        }
        EXPECT_EQ(allowed, c.allowed) << c.what;
        EXPECT_EQ(guard.refusedDowngrade(), c.downgrade) << c.what;
    }
}

// Default limits leave only the abandon flag to end the fetch early. The flag is raised once the
// request has arrived, and the worker must then return empty long before the body ends.
TEST(FetchBytes, AnAbandonedFetchGivesUpBeforeTheBodyIsComplete) {
    // The whole body would take about eight seconds to drip in.
    LoopbackServer server(LoopbackReply::drip(httpResponse(200, "OK", std::string(40, 'x')), 1, 200ms));
    std::atomic<bool> abandon{false};
    std::string got = "not returned";
    std::thread worker([&] { got = fetchBytes(server.url("/"), FetchLimits{}, &abandon); });
    ASSERT_TRUE(server.waitForRequests(1, 5s));
    abandon = true;
    worker.join();
    EXPECT_EQ(got, "");

    // A flag that stays down changes nothing.
    std::atomic<bool> stay{false};
    // setReply replaces the drip for the next connection, so the second fetch gets the whole page
    // at once.
    server.setReply(LoopbackReply::send(httpResponse(200, "OK", "whole page")));
    EXPECT_EQ(fetchPageText(server.url("/"), FetchLimits{}, &stay), "whole page");
}

// Each fetch asks for its own path and gets it back in 5-byte pieces, so transfers on the four
// threads overlap. Each thread pushes only into its own pre-sized slot of got, so no lock is
// needed.
TEST(FetchBytes, ConcurrentFetchesOnSeveralThreadsKeepTheirOwnBodies) {
    LoopbackServer server([](const std::string& request) {
        return LoopbackReply::drip(httpResponse(200, "OK", "body of " + pathOf(request)), 5, 1ms);
    });

    constexpr int threads = 4;
    constexpr int fetchesEach = 3;
    std::vector<std::vector<std::string>> got(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < fetchesEach; ++i) {
                got[static_cast<std::size_t>(t)].push_back(
                    fetchBytes(server.url("/t" + std::to_string(t) + "/" + std::to_string(i))));
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }

    for (int t = 0; t < threads; ++t) {
        for (int i = 0; i < fetchesEach; ++i) {
            EXPECT_EQ(got[static_cast<std::size_t>(t)][static_cast<std::size_t>(i)],
                      "body of /t" + std::to_string(t) + "/" + std::to_string(i));
        }
    }
}

} // namespace
} // namespace tidelark
