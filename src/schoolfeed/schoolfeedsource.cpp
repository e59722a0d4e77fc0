#include "schoolfeed/schoolfeedsource.h"

#include <fstream>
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

} // namespace

SchoolFeedSource::SchoolFeedSource(SchoolFeedConfig config, std::filesystem::path keptFile, FetchLimits limits)
    : config_(std::move(config)), keptFile_(std::move(keptFile)), limits_(limits) {}

std::optional<std::string> SchoolFeedSource::readPublicKey() const {
    std::ifstream in(config_.publicKey, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string pem(kMaxPublicKeyBytes + 1, '\0');
    in.read(pem.data(), static_cast<std::streamsize>(pem.size()));
    pem.resize(static_cast<std::size_t>(in.gcount()));
    if (pem.empty() || pem.size() > kMaxPublicKeyBytes) {
        return std::nullopt;
    }
    return pem;
}

bool SchoolFeedSource::loadKept() {
    const auto kept = readKeptFeedCopy(keptFile_);
    const auto pem = readPublicKey();
    if (!kept || !pem) {
        return false;
    }
    // Verified again: a copy on the disk is no more trusted than one on the network.
    FeedVerdict verdict = verifyFeedCopy(*kept, *pem);
    if (!verdict.content) {
        return false;
    }
    copy_ = *kept;
    content_ = std::move(verdict.content);
    return true;
}

FeedCheckOutcome SchoolFeedSource::check(const std::atomic<bool>* abandon) {
    const auto pem = readPublicKey();
    if (!pem) {
        return refused("无法读取学校公钥文件 " + config_.publicKey.string());
    }
    FetchLimits limits = limits_;
    limits.maxBodyBytes = kMaxIndexBytes;
    const std::string etag = copy_ ? copy_->etag : std::string();
    const std::string lastModified = copy_ ? copy_->lastModified : std::string();
    ConditionalAnswer index =
        fetchIfChanged(feedFileUrl(config_.feed, "feed.json"), etag, lastModified, limits, abandon);
    if (index.reached && index.status == 304 && copy_) {
        return {FeedCheckResult::Unchanged, {}};
    }
    if (!index.reached || index.status != 200) {
        return index.tooLarge ? refused(statusProblem("feed.json", index))
                              : unreachable(statusProblem("feed.json", index));
    }
    if (copy_ && index.body == copy_->index) {
        return {FeedCheckResult::Unchanged, {}};
    }
    limits.maxBodyBytes = kMaxSignatureBytes;
    ConditionalAnswer signature = fetchIfChanged(feedFileUrl(config_.feed, "feed.json.sig"), {}, {}, limits, abandon);
    if (!signature.reached || signature.status != 200) {
        return signature.tooLarge ? refused(statusProblem("feed.json.sig", signature))
                                  : unreachable(statusProblem("feed.json.sig", signature));
    }

    SchoolFeedCopy candidate;
    candidate.index = std::move(index.body);
    candidate.signature = std::move(signature.body);
    candidate.etag = std::move(index.etag);
    candidate.lastModified = std::move(index.lastModified);

    // Nothing the index names is fetched before the index is known to be the school's.
    if (!signatureVerifies(candidate.index, candidate.signature, *pem)) {
        return refused("feed.json 的签名无法用学校的公钥验证");
    }
    const FeedIndexReading reading = parseFeedIndex(candidate.index);
    if (!reading.index) {
        return refused(reading.problem);
    }
    if (content_ && reading.index->madeSeconds < content_->index.madeSeconds) {
        return refused("feed.json 的时间（" + reading.index->made + "）早于已有的（" + content_->index.made +
                       "），是旧的数据，已忽略");
    }
    std::size_t total = 0;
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
    }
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
        // Exactly the announced size: a longer answer is cut off at once.
        limits.maxBodyBytes = static_cast<std::size_t>(entry.size);
        ConditionalAnswer file = fetchIfChanged(feedFileUrl(config_.feed, entry.name), {}, {}, limits, abandon);
        if (file.tooLarge) {
            return refused(entry.name + " 的大小与 feed.json 不符");
        }
        if (!file.reached || file.status != 200) {
            return unreachable(statusProblem(entry.name, file));
        }
        candidate.files.emplace(entry.name, std::move(file.body));
    }

    const SchoolFeedContent* held = content_ ? &*content_ : nullptr;
    FeedVerdict verdict = verifyFeedCopy(candidate, *pem, held);
    if (!verdict.content) {
        return refused(verdict.problem);
    }
    FeedCheckOutcome outcome{FeedCheckResult::Updated, {}};
    if (!keepFeedCopy(keptFile_, candidate)) {
        // Followed all the same; the next start falls back to the older kept copy.
        outcome.problem = "学校数据无法保存到数据文件夹 " + keptFile_.string();
    }
    copy_ = std::move(candidate);
    content_ = std::move(verdict.content);
    return outcome;
}

} // namespace tidelark
