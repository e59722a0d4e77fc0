#include "schoolfeed/schoolfeedsource.h"

#include <algorithm>
#include <set>
#include <system_error>
#include <utility>

namespace tidelark {

namespace {

FeedCheckOutcome refused(std::string problem) {
    return {FeedCheckResult::Refused, std::move(problem)};
}

FeedCheckOutcome unreachable(std::string problem) {
    return {FeedCheckResult::Unreachable, std::move(problem)};
}

std::string statusProblem(const std::string& name, const ConditionalAnswer& answer) {
    if (answer.tooLarge) {
        return name + " 超过大小上限";
    }
    if (!answer.reached) {
        return "无法连接学校服务器（" + name + "）";
    }
    return "学校服务器对 " + name + " 回答了 " + std::to_string(answer.status);
}

// What a key problem means for the teacher: whether the school's data still applies.
std::string keyProblemText(const std::string& problem, bool stillFollowed) {
    return problem + (stillFollowed ? "；继续使用已验证的学校数据" : "；本地保存的学校数据暂不使用");
}

} // namespace

SchoolFeedSource::SchoolFeedSource(SchoolFeedConfig config, std::filesystem::path keptFile, FetchLimits limits,
                                   FeedLookTime lookTime)
    : config_(std::move(config)), keptFile_(std::move(keptFile)), limits_(limits), lookTime_(std::move(lookTime)) {}

std::filesystem::path SchoolFeedSource::guardFile() const {
    return std::filesystem::path(keptFile_).replace_extension(".guard");
}

std::chrono::steady_clock::time_point SchoolFeedSource::steadyNow() const {
    return lookTime_.now ? lookTime_.now() : std::chrono::steady_clock::now();
}

bool SchoolFeedSource::loadKept(long long nowSeconds) {
    keptCopyDamaged_ = false;
    keyProblem_.clear();
    // The guard comes first and holds whatever became of the copy.
    guard_ = readFeedGuard(guardFile());
    std::error_code error;
    const bool present = std::filesystem::exists(keptFile_, error);
    const auto kept = present ? readKeptFeedCopy(keptFile_) : std::nullopt;
    if (!kept) {
        // Cut short by a power cut, or gone while its guard says a feed was taken.
        keptCopyDamaged_ = present || guard_.has_value();
        return false;
    }
    const SchoolKeysReading keys = readSchoolKeys(config_.publicKey);
    if (!keys.problem.empty()) {
        keyProblem_ = keyProblemText(keys.problem, false);
        return false;
    }
    if (!signatureVerifies(kept->index, kept->signature, keys.pem) && parseFeedIndex(kept->index).index) {
        // The index is whole: the key in place is not the one that signed it.
        keyProblem_ = keyProblemText("学校公钥无法验证本地保存的学校数据（公钥可能已更换）", false);
        return false;
    }
    // Verified again: a copy on the disk is no more trusted than one on the network.
    FeedVerdict verdict = verifyFeedCopy(*kept, keys.pem, nowSeconds);
    if (!verdict.content) {
        keptCopyDamaged_ = true;
        return false;
    }
    // A copy kept before there were guards, or whose guard was not written, guards from now on.
    const FeedGuard keptGuard = guardOf(verdict.content->index, kept->index);
    if (!guard_ || feedSuccession(&*guard_, verdict.content->index, keptGuard.indexSha256, nowSeconds).succession ==
                       FeedSuccession::Newer) {
        guard_ = keptGuard;
        keepFeedGuard(guardFile(), *guard_); // else written with the next feed taken
    }
    copy_ = *kept;
    content_ = std::move(verdict.content);
    return true;
}

FeedCheckOutcome SchoolFeedSource::check(long long nowSeconds, const std::atomic<bool>* abandon) {
    const SchoolKeysReading keys = readSchoolKeys(config_.publicKey);
    if (!keys.problem.empty()) {
        keyProblem_ = keyProblemText(keys.problem, content_.has_value());
        return {FeedCheckResult::KeyProblem, keys.problem};
    }

    // The whole look, every file included, ends by the deadline; each fetch gets what is left of it.
    const auto deadline = steadyNow() + lookTime_.deadline;
    const std::string timeUp = "获取学校数据超过 " + std::to_string(lookTime_.deadline.count() / 1000) +
                               " 秒，已停止；已核对的文件下次不再下载";
    const auto fetch = [&](std::string_view name, std::size_t maxBody, const std::string& etag,
                           const std::string& lastModified) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steadyNow());
        if (left.count() <= 0) {
            return ConditionalAnswer{};
        }
        FetchLimits limits = limits_;
        limits.maxBodyBytes = maxBody;
        limits.totalTimeout = std::min(limits.totalTimeout, left);
        limits.connectTimeout = std::min(limits.connectTimeout, left);
        return fetchIfChanged(feedFileUrl(config_.feed, name), etag, lastModified, limits, abandon);
    };
    const auto failed = [&](const std::string& name, const ConditionalAnswer& answer) {
        if (answer.tooLarge) {
            return refused(statusProblem(name, answer));
        }
        if (!answer.reached && steadyNow() >= deadline) {
            return unreachable(timeUp);
        }
        return unreachable(statusProblem(name, answer));
    };

    const std::string etag = copy_ ? copy_->etag : std::string();
    const std::string lastModified = copy_ ? copy_->lastModified : std::string();
    ConditionalAnswer index = fetch("feed.json", kMaxIndexBytes, etag, lastModified);
    if (index.reached && index.status == 304 && copy_) {
        return {FeedCheckResult::Unchanged, {}};
    }
    if (!index.reached || index.status != 200) {
        return failed("feed.json", index);
    }
    if (copy_ && index.body == copy_->index) {
        return {FeedCheckResult::Unchanged, {}};
    }
    ConditionalAnswer signature = fetch("feed.json.sig", kMaxSignatureBytes, {}, {});
    if (!signature.reached || signature.status != 200) {
        return failed("feed.json.sig", signature);
    }

    SchoolFeedCopy candidate;
    candidate.index = std::move(index.body);
    candidate.signature = std::move(signature.body);
    candidate.etag = std::move(index.etag);
    candidate.lastModified = std::move(index.lastModified);

    // Nothing the index names is fetched before the index is known to be the school's.
    if (!signatureVerifies(candidate.index, candidate.signature, keys.pem)) {
        return refused("feed.json 的签名无法用学校的公钥验证");
    }
    keyProblem_.clear(); // the key in place verifies what the school publishes
    const FeedIndexReading reading = parseFeedIndex(candidate.index);
    if (!reading.index) {
        return refused(reading.problem);
    }
    // Same: the index taken last, whose copy was lost or never kept; taken again.
    const FeedSuccessionVerdict order =
        feedSuccession(guard_ ? &*guard_ : nullptr, *reading.index, sha256Hex(candidate.index), nowSeconds);
    if (order.succession == FeedSuccession::Refused) {
        return refused(order.problem);
    }
    std::size_t total = 0;
    std::set<std::string> named;
    for (const FeedFileEntry& entry : reading.index->files) {
        if (!isUsedFeedName(entry.name)) {
            continue;
        }
        if (entry.size > kMaxFeedFileBytes) {
            return refused(entry.name + " 超过大小上限");
        }
        total += static_cast<std::size_t>(entry.size);
        if (total > kMaxFeedTotalBytes) {
            return refused("学校数据的总大小超过上限");
        }
        named.insert(entry.sha256);
    }
    // Files checked in an earlier look are kept only while the index still names them.
    std::erase_if(verifiedFiles_, [&](const auto& file) { return !named.contains(file.first); });
    for (const FeedFileEntry& entry : reading.index->files) {
        if (!isUsedFeedName(entry.name)) {
            continue;
        }
        // A file the held feed already has, unchanged, is not fetched again.
        if (copy_) {
            const FeedFileEntry* had = content_->index.find(entry.name);
            const auto bytes = copy_->files.find(entry.name);
            if (had != nullptr && had->sha256 == entry.sha256 && bytes != copy_->files.end()) {
                candidate.files.emplace(entry.name, bytes->second);
                continue;
            }
        }
        // Nor one that passed its check in a look that ran out of time or lost the server.
        if (const auto verified = verifiedFiles_.find(entry.sha256); verified != verifiedFiles_.end()) {
            candidate.files.emplace(entry.name, verified->second);
            continue;
        }
        // Exactly the announced size: a longer answer is cut off at once.
        ConditionalAnswer file = fetch(entry.name, static_cast<std::size_t>(entry.size), {}, {});
        if (file.tooLarge) {
            return refused(entry.name + " 的大小与 feed.json 不符");
        }
        if (!file.reached || file.status != 200) {
            return failed(entry.name, file);
        }
        if (file.body.size() != entry.size) {
            return refused(entry.name + " 的大小与 feed.json 不符");
        }
        if (sha256Hex(file.body) != entry.sha256) {
            return refused(entry.name + " 的 SHA-256 与 feed.json 不符");
        }
        verifiedFiles_.emplace(entry.sha256, file.body);
        candidate.files.emplace(entry.name, std::move(file.body));
    }

    FeedVerdict verdict = verifyFeedCopy(candidate, keys.pem, nowSeconds);
    if (!verdict.content) {
        return refused(verdict.problem);
    }
    return take(std::move(candidate), std::move(*verdict.content));
}

FeedCheckOutcome SchoolFeedSource::take(SchoolFeedCopy candidate, SchoolFeedContent content) {
    FeedCheckOutcome outcome{FeedCheckResult::Updated, {}};
    // The copy first, then its guard: a power cut between them leaves a copy newer
    // than its guard, which the next start notices and puts right.
    if (!keepFeedCopy(keptFile_, candidate)) {
        // Followed all the same; the next start falls back to the older kept copy.
        outcome.problem = "学校数据无法保存到数据文件夹 " + keptFile_.string();
    }
    guard_ = guardOf(content.index, candidate.index);
    if (!keepFeedGuard(guardFile(), *guard_) && outcome.problem.empty()) {
        outcome.problem = "学校数据的记录无法保存到数据文件夹 " + guardFile().string();
    }
    copy_ = std::move(candidate);
    content_ = std::move(content);
    verifiedFiles_.clear();
    keptCopyDamaged_ = false;
    return outcome;
}

} // namespace tidelark
