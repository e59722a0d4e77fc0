#pragma once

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

// libcurl's global set-up, once for the whole program, before its first handle.
void initCurlOnce();

// One GET of the URL (HTTP/1.0, "Accept: */*", the fixed user agent, no cache);
// the whole body whatever the status code. Empty on every failure.
std::string fetchBytes(const std::string& url, const FetchLimits& limits = FetchLimits{});

// fetchBytes, then the bytes up to the first zero byte, taken as GBK text.
std::string fetchPageText(const std::string& url, const FetchLimits& limits = FetchLimits{});

} // namespace tidelark
