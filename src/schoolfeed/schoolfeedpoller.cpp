#include "schoolfeed/schoolfeedpoller.h"

#include <QMetaObject>

#include <random>

namespace tidelark {

SchoolFeedPoller::SchoolFeedPoller(SchoolFeedConfig config, std::filesystem::path keptFile, const Clock& clock,
                                   FetchLimits limits, std::function<double()> random)
    : source_(std::move(config), std::move(keptFile), limits), clock_(clock), random_(std::move(random)) {
    if (!random_) {
        random_ = [engine = std::mt19937(std::random_device{}())]() mutable {
            return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
        };
    }
    status_.feed = source_.config().feed;
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &SchoolFeedPoller::checkNow);
}

SchoolFeedPoller::~SchoolFeedPoller() {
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
    if (!started_) {
        start();
        return;
    }
    look(false);
}

void SchoolFeedPoller::look(bool loadKeptFirst) {
    if (checking_) {
        return;
    }
    checking_ = true;
    timer_.stop();
    if (worker_.joinable()) {
        worker_.join(); // the last look has ended: its result is in
    }
    worker_ = std::thread([this, loadKeptFirst] {
        LookResult result;
        if (loadKeptFirst) {
            result.keptLoaded = source_.loadKept();
        }
        result.outcome = source_.check(&abandon_);
        result.content = source_.held();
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
    if (result.outcome.result == FeedCheckResult::Refused || result.outcome.result == FeedCheckResult::Unreachable ||
        !result.outcome.problem.empty()) {
        status_.lastRefusal = result.outcome.problem;
        status_.lastRefusalAt = now;
        qWarning("tidelark: school feed %s: %s", status_.feed.c_str(), result.outcome.problem.c_str());
    }
    const bool changed = result.keptLoaded || result.outcome.result == FeedCheckResult::Updated;
    if (changed) {
        content_ = std::move(result.content);
        status_.made = content_ ? content_->index.made : std::string();
    }
    const int minutes = content_ ? content_->index.intervalMinutes : kDefaultPollMinutes;
    nextDelay_ = nextPollDelay(minutes, random_());
    timer_.start(nextDelay_);
    if (changed) {
        emit contentChanged();
    }
    emit checkFinished();
}

} // namespace tidelark
