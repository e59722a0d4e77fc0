#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>

namespace tidelark {

// Limits on one page fetch, so a dead or hostile server can neither freeze the
// program (most fetches run on the interface thread) nor exhaust memory.
struct FetchLimits {
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{30'000};
    std::size_t maxBodyBytes = 8u * 1024u * 1024u; // a larger body counts as a failure
};

// The certificates https servers are checked against, a PEM file; empty (the
// default) means the system's authorities. For tests that serve https on the loopback.
void setTrustedCertificates(const std::string& pemFile);
std::string trustedCertificates();

// For the fetches the interface thread waits on (the weather board, the timed news
// fetch, the update check): a dead server may hold the teacher up for a few seconds,
// not half a minute, and an oversized answer is refused long before it could make
// the panel stand still (a forecast or a notes page is a few kilobytes).
inline constexpr FetchLimits kInterfaceFetchLimits{std::chrono::milliseconds{5'000}, std::chrono::milliseconds{10'000},
                                                   512u * 1024u};

// The fetches run in the program's online library, loaded at the first of them
// (see onlinestack.h); without that library every fetch fails as without a network.
// Redirects are followed at most five times, to http and https only, never from
// https down to plain http.

// One GET of the URL (HTTP/1.0, "Accept: */*", the fixed user agent, no cache);
// the whole body whatever the status code. Empty on every failure. When `abandon`
// turns true the fetch gives up within about a second and returns empty.
std::string fetchBytes(const std::string& url, const FetchLimits& limits = FetchLimits{},
                       const std::atomic<bool>* abandon = nullptr);

// The answer to a GET that may be answered "304 Not Modified".
struct ConditionalAnswer {
    bool reached = false;  // an answer came in whole, within the limits; nothing else below is set otherwise
    bool tooLarge = false; // not reached because the body passed the cap
    long status = 0;
    std::string body;
    std::string etag; // the answer's validators, to send with the next request
    std::string lastModified;
};

// One GET (HTTP/1.1, no cache headers) carrying If-None-Match and If-Modified-Since
// when they are given, so an unchanged file costs a 304 and no body. The status
// code comes back as it is: the caller decides what a 404 or a 500 means.
ConditionalAnswer fetchIfChanged(const std::string& url, const std::string& etag, const std::string& lastModified,
                                 const FetchLimits& limits, const std::atomic<bool>* abandon = nullptr);

// fetchBytes, then the bytes up to the first zero byte, taken as GBK text.
std::string fetchPageText(const std::string& url, const FetchLimits& limits = FetchLimits{},
                          const std::atomic<bool>* abandon = nullptr);

} // namespace tidelark
