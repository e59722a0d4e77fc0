#pragma once

#include "platform/clock.h"
#include "schoolfeed/schoolfeedsource.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace tidelark {

// What the teacher is shown of the school's feed.
struct SchoolFeedStatus {
    std::string feed;                         // where it comes from
    std::optional<LocalDateTime> lastChecked; // the computer's time of the last look
    std::string made;                         // the held index's time, as the school wrote it
    std::string lastRefusal;                  // the last problem, UTF-8; empty when there was none
    std::optional<LocalDateTime> lastRefusalAt;
    // The last look that could not reach the server or fetch the feed (not a refusal), UTF-8.
    std::string lastFailure;
    std::optional<LocalDateTime> lastFailureAt;
    int failedLooksInRow = 0;     // looks in a row that failed or were refused; 0 after a good one
    bool keptCopyDamaged = false; // the kept copy could not be read at start; its replay guard still holds
    std::string keyProblem;       // the school's public key cannot be used, UTF-8; empty when it can
    std::string expires;          // the held index's "expires", as written; empty when it has none
    bool expired = false;         // the held index's "expires" has passed by the computer's clock
};

// Follows the school's feed from the panel's first paint on: takes up the kept
// copy, then looks at the server on a worker thread at once and again every
// poll interval, spread by ±20 %. The interface thread only ever sees copies of
// the results; the worker never touches anything else.
class SchoolFeedPoller : public QObject {
    Q_OBJECT
public:
    // `random` gives numbers in [0, 1) for the spread; empty: a random engine.
    SchoolFeedPoller(SchoolFeedConfig config, std::filesystem::path keptFile, const Clock& clock,
                     FetchLimits limits = FetchLimits{}, std::function<double()> random = {});
    // Abandons a running look (libcurl notices within about a second) and waits for it.
    ~SchoolFeedPoller() override;

    // The first look, with the kept copy taken up before it.
    void start();
    // A look now, unless one is running; the timer is armed again when it ends.
    void checkNow();

    bool isChecking() const { return checking_; }
    const std::optional<SchoolFeedContent>& content() const { return content_; }
    const SchoolFeedStatus& status() const { return status_; }
    // The wait armed after the last look; the timer that waits it.
    std::chrono::milliseconds nextDelay() const { return nextDelay_; }
    const QTimer& pollTimer() const { return timer_; }

signals:
    // The feed followed changed: the kept copy at start, or a newer feed.
    void contentChanged();
    // A look ended (whatever its outcome), status() tells how.
    void checkFinished();

private:
    struct LookResult {
        bool keptLoaded = false;
        FeedCheckOutcome outcome;
        std::optional<SchoolFeedContent> content;
        bool keptCopyDamaged = false;
        std::string keyProblem;
    };
    void look(bool loadKeptFirst);
    void finish(LookResult result);

    SchoolFeedSource source_; // only the worker touches it while checking_
    const Clock& clock_;
    std::function<double()> random_;
    std::atomic<bool> abandon_{false};
    std::thread worker_;
    bool checking_ = false;
    bool started_ = false;
    QTimer timer_;
    std::chrono::milliseconds nextDelay_{0};
    std::optional<SchoolFeedContent> content_;
    SchoolFeedStatus status_;
};

} // namespace tidelark
