#pragma once

#include <string_view>

namespace tidelark {

// Redirects are followed at most five times, to http and https addresses only, and
// never from https down to plain http: an address the school set up as encrypted
// stays encrypted. Fed every header line of every answer in turn, the guard says
// when the next redirect must not be followed.
class RedirectGuard {
public:
    static constexpr long kMaxRedirects = 5;

    explicit RedirectGuard(std::string_view firstUrl);
    // False when the answer this line belongs to redirects where it must not: stop the transfer.
    bool allowHeaderLine(std::string_view line);
    // The transfer was stopped because a redirect led from https to http.
    bool refusedDowngrade() const { return refusedDowngrade_; }

private:
    bool secure_ = false;
    bool redirecting_ = false; // the answer being read is a 3xx
    bool refusedDowngrade_ = false;
};

} // namespace tidelark
