#pragma once

#include "online/fetch.h"
#include "schoolfeed/schoolfeed.h"
#include "schoolfeed/schoolfeedconfig.h"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

namespace tidelark {

// How one look at the school's feed ended.
enum class FeedCheckResult {
    Unchanged,   // the index is the one held (a 304, or the same bytes)
    Updated,     // a newer feed passed every check and is now held and kept
    Refused,     // the server answered with something that failed a check: the held feed stays
    Unreachable, // no usable answer (server down, an error status): the held feed stays
};

struct FeedCheckOutcome {
    FeedCheckResult result = FeedCheckResult::Unreachable;
    std::string problem; // UTF-8, for the log and the dialog; empty when all went well
};

// The school's feed as one computer follows it: the held copy (verified, also
// kept in the data folder) and the look at the server that may replace it.
// Not thread-safe: one thread at a time works on it (the poller's worker).
class SchoolFeedSource {
public:
    // `keptFile` is where the last good feed lives in the data folder.
    SchoolFeedSource(SchoolFeedConfig config, std::filesystem::path keptFile, FetchLimits limits = FetchLimits{});

    // Takes up the kept copy when it still verifies with the configured key, so an
    // offline computer follows the school from its last good feed. False when
    // there is none or it does not verify (it is then left on the disk as it is).
    bool loadKept();

    // Asks the server, with the held index's validators, and takes a newer feed
    // only when the signature, the index, every file's size and SHA-256 and its
    // content pass, and it is not older than the held one. On every other
    // outcome the held copy and the kept file are left exactly as they were.
    FeedCheckOutcome check(const std::atomic<bool>* abandon = nullptr);

    // The held feed's content; nothing before a good feed was ever taken.
    const std::optional<SchoolFeedContent>& held() const { return content_; }
    const std::optional<SchoolFeedCopy>& heldCopy() const { return copy_; }
    const SchoolFeedConfig& config() const { return config_; }

private:
    std::optional<std::string> readPublicKey() const;

    SchoolFeedConfig config_;
    std::filesystem::path keptFile_;
    FetchLimits limits_;
    std::optional<SchoolFeedCopy> copy_;
    std::optional<SchoolFeedContent> content_;
};

} // namespace tidelark
