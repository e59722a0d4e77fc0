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

// libcurl's global set-up, once for the whole program, before its first handle.
void initCurlOnce();
// For the fetches the interface thread waits on (the weather board, the timed news
// fetch): a dead server may hold the teacher up for a few seconds, not half a minute.
inline constexpr FetchLimits kInterfaceFetchLimits{std::chrono::milliseconds{5'000}, std::chrono::milliseconds{10'000}};

// One GET of the URL (HTTP/1.0, "Accept: */*", the fixed user agent, no cache);
// the whole body whatever the status code. Empty on every failure. When `abandon`
// turns true the fetch gives up within about a second and returns empty.
std::string fetchBytes(const std::string& url, const FetchLimits& limits = FetchLimits{},
                       const std::atomic<bool>* abandon = nullptr);

// fetchBytes, then the bytes up to the first zero byte, taken as GBK text.
std::string fetchPageText(const std::string& url, const FetchLimits& limits = FetchLimits{},
                          const std::atomic<bool>* abandon = nullptr);

} // namespace tidelark
