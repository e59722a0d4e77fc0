#pragma once

#include "online/fetch.h"
#include "schoolfeed/schoolfeed.h"
#include "schoolfeed/schoolfeedconfig.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tidelark {

// How one look at the school's feed ended.
enum class FeedCheckResult {
    Unchanged,   // the index is the one held (a 304, or the same bytes)
    Updated,     // a newer feed passed every check and is now held and kept
    Refused,     // the server answered with something that failed a check: the held feed stays
    Unreachable, // no usable answer (server down, an error status, the look's time up): the held feed stays
    KeyProblem,  // the school's public key cannot be used, so nothing could be checked: the held feed stays
};

struct FeedCheckOutcome {
    FeedCheckResult result = FeedCheckResult::Unreachable;
    std::string problem; // UTF-8, for the log and the dialog; empty when all went well
};

// The time one look may take, every file included, and the steady clock it is
// measured by (empty: std::chrono::steady_clock; tests hand in their own).
struct FeedLookTime {
    std::chrono::milliseconds deadline = kFeedLookDeadline;
    std::function<std::chrono::steady_clock::time_point()> now;
};

// The school's feed as one computer follows it: the held copy (verified, also
// kept in the data folder), the guard beside it that remembers the last index
// taken, and the look at the server that may replace them.
// Not thread-safe: one thread at a time works on it (the poller's worker).
class SchoolFeedSource {
public:
    // `keptFile` is where the last good feed lives in the data folder; the guard
    // lives beside it, with ".guard" for ".json".
    SchoolFeedSource(SchoolFeedConfig config, std::filesystem::path keptFile, FetchLimits limits = FetchLimits{},
                     FeedLookTime lookTime = FeedLookTime{});

    // Reads the guard, then takes up the kept copy when it still verifies with the
    // configured key, so an offline computer follows the school from its last good
    // feed. False when there is none or it cannot be used; it is then left on the
    // disk as it is, and keptCopyDamaged() or keyProblem() says why.
    bool loadKept(long long nowSeconds);

    // Asks the server, with the held index's validators, and takes a newer feed
    // only when the signature, the index, every file's size and SHA-256 and its
    // content pass, and it may follow the last one taken (the guard). On every
    // other outcome the held copy and the kept files are left exactly as they were;
    // files that passed their check in a look that did not finish are not fetched
    // again by the next. `nowSeconds` is the computer's clock, since 1970 UTC.
    FeedCheckOutcome check(long long nowSeconds, const std::atomic<bool>* abandon = nullptr);

    // The held feed's content; nothing before a good feed was ever taken.
    const std::optional<SchoolFeedContent>& held() const { return content_; }
    const std::optional<SchoolFeedCopy>& heldCopy() const { return copy_; }
    const SchoolFeedConfig& config() const { return config_; }
    // What the last index taken was, kept apart from the copy; nothing before the first.
    const std::optional<FeedGuard>& guard() const { return guard_; }
    // The kept copy could not be read at start (cut short, unreadable, or gone
    // while its guard is there); nothing of it is applied until a good feed comes.
    bool keptCopyDamaged() const { return keptCopyDamaged_; }
    // Why the school's public key cannot be used, and what that means for the
    // feed (UTF-8); empty when the key verified what it was last given.
    const std::string& keyProblem() const { return keyProblem_; }

private:
    std::filesystem::path guardFile() const;
    std::chrono::steady_clock::time_point steadyNow() const;
    // Takes a feed that passed every check: held, kept, and its guard written.
    FeedCheckOutcome take(SchoolFeedCopy candidate, SchoolFeedContent content);

    SchoolFeedConfig config_;
    std::filesystem::path keptFile_;
    FetchLimits limits_;
    FeedLookTime lookTime_;
    std::optional<SchoolFeedCopy> copy_;
    std::optional<SchoolFeedContent> content_;
    std::optional<FeedGuard> guard_;
    // Files that passed their size and SHA-256 in a look that did not finish, by SHA-256.
    std::map<std::string, std::string> verifiedFiles_;
    bool keptCopyDamaged_ = false;
    std::string keyProblem_;
};

} // namespace tidelark
