/*
 * Runs each look at the feed on a worker thread and hands its result back to the poller's own
 * thread. start() makes the first look, which loads the kept copy first; checkNow() and the
 * single-shot timer make later ones. look() refuses to overlap, joins the previous worker, reads
 * the clock, and starts a worker that touches only source_; the worker posts a LookResult to
 * finish() through a queued call. finish() updates the status, replaces the content when it
 * changed, arms the timer and emits the signals. The destructor abandons and joins.
 */
#include "schoolfeed/schoolfeedpoller.h"

#include <QMetaObject>

#include <random>

namespace tidelark {

SchoolFeedPoller::SchoolFeedPoller(SchoolFeedConfig config, std::filesystem::path keptFile, const Clock& clock,
                                   FetchLimits limits, std::function<double()> random)
    : source_(std::move(config), std::move(keptFile), limits), clock_(clock), random_(std::move(random)) {
    // With no random source given, an mt19937 seeded from random_device gives uniform numbers in
    // [0, 1).
    if (!random_) {
        random_ = [engine = std::mt19937(std::random_device{}())]() mutable {
            return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
        };
    }
    status_.feed = source_.config().feed;
    // Single-shot: only finish() arms it again, so no further look is scheduled while one is
    // running.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SchoolFeedPoller::checkNow);
}

SchoolFeedPoller::~SchoolFeedPoller() {
    // Set before the join, so the worker's fetches can stop early and it skips posting a result to
    // an object being destroyed.
    abandon_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
}

void SchoolFeedPoller::start() {
    if (started_) {
        return;
    }
    started_ = true;
    look(true);
}

void SchoolFeedPoller::checkNow() {
    // A checkNow before start() runs start() instead, so the kept copy is always loaded before the
    // first look at the server.
    if (!started_) {
        start();
        return;
    }
    look(false);
}

void SchoolFeedPoller::look(bool loadKeptFirst) {
    // checking_ is set and cleared only on this thread: here and in finish().
    if (checking_) {
        return;
    }
    checking_ = true;
    timer_.stop();
    // Assigning a new thread to a std::thread that is still joinable would terminate the program,
    // so the ended worker is joined first.
    if (worker_.joinable()) {
        worker_.join(); // the last look has ended: its result is in
    }
    // The clock is read here: the worker touches nothing but the source.
    const long long now = feedSecondsOf(clock_.computerClock().now());
    worker_ = std::thread([this, loadKeptFirst, now] {
        LookResult result;
        if (loadKeptFirst) {
            result.keptLoaded = source_.loadKept(now);
        }
        result.outcome = source_.check(now, &abandon_);
        result.content = source_.held();
        result.keptCopyDamaged = source_.keptCopyDamaged();
        result.keyProblem = source_.keyProblem();
        // An abandoned look posts nothing, even if its check completed.
        if (abandon_) {
            return;
        }
        QMetaObject::invokeMethod(
            this, [this, r = std::move(result)]() mutable { finish(std::move(r)); }, Qt::QueuedConnection);
    });
}

void SchoolFeedPoller::finish(LookResult result) {
    checking_ = false;
    const LocalDateTime now = clock_.computerClock().now();
    status_.lastChecked = now;
    const std::string& problem = result.outcome.problem;
    // Refusals and failures are kept apart, but both count toward failedLooksInRow; any taken or
    // unchanged look resets it. Three unreachable looks followed by an unchanged one count 1, 2,
    // 3, then 0.
    switch (result.outcome.result) {
    case FeedCheckResult::Refused:
        status_.lastRefusal = problem;
        status_.lastRefusalAt = now;
        ++status_.failedLooksInRow;
        break;
    case FeedCheckResult::Unreachable:
        status_.lastFailure = problem;
        status_.lastFailureAt = now;
        ++status_.failedLooksInRow;
        break;
    case FeedCheckResult::KeyProblem:
        ++status_.failedLooksInRow; // the key problem itself is told below
        break;
    case FeedCheckResult::Updated:
    case FeedCheckResult::Unchanged:
        status_.failedLooksInRow = 0;
        if (!problem.empty()) {
            // Taken, but not kept in the data folder.
            status_.lastFailure = problem;
            status_.lastFailureAt = now;
        }
        break;
    }
    if (!problem.empty() && result.outcome.result != FeedCheckResult::KeyProblem) {
        qWarning("tidelark: school feed %s: %s", status_.feed.c_str(), problem.c_str());
    }
    status_.keptCopyDamaged = result.keptCopyDamaged;
    // A key problem is logged only when its text differs from the last one, so a lasting problem
    // seen at every poll is logged once.
    if (!result.keyProblem.empty() && result.keyProblem != status_.keyProblem) {
        qWarning("tidelark: school feed %s: %s", status_.feed.c_str(), result.keyProblem.c_str());
    }
    status_.keyProblem = std::move(result.keyProblem);
    // An Unchanged look, or a failed one, keeps the content already held.
    const bool changed = result.keptLoaded || result.outcome.result == FeedCheckResult::Updated;
    if (changed) {
        content_ = std::move(result.content);
        status_.made = content_ ? content_->index.made : std::string();
    }
    // An expired feed still applies: a lapse at the school must not take the holidays away.
    status_.expires = content_ ? content_->index.expires : std::string();
    status_.expired =
        content_ && content_->index.expiresSeconds && *content_->index.expiresSeconds <= feedSecondsOf(now);
    // With no content held, the default interval is used; nextPollDelay spreads it with a fresh
    // random number each time.
    const int minutes = content_ ? content_->index.intervalMinutes : kDefaultPollMinutes;
    nextDelay_ = nextPollDelay(minutes, random_());
    timer_.start(nextDelay_);
    // contentChanged is emitted after the timer is armed and before checkFinished.
    if (changed) {
        emit contentChanged();
    }
    emit checkFinished();
}

} // namespace tidelark
