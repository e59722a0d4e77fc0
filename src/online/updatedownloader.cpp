/*
 * Downloads one file resumably, in ranges. `download` opens the local file, starts at its current
 * length and calls `fetchOneRange` until a range reports the end. Each range is one GET with a
 * Range header, and its answer is judged by the rules of downloadrules.h before the body is
 * appended. The setters act only after `init` and while idle. Every way out sets `message_`, which
 * `notifyFinished` hands to the finish callback before `resetState` clears the progress fields;
 * `stop` only raises a flag that the wait loop reads.
 */
#include "online/updatedownloader.h"

#include "online/downloadrules.h"
#include "online/fetch.h"
#include "online/onlinestack.h"
#include "platform/clock.h"
#include "text/gbk.h"

#include <vector>

namespace tidelark {

UpdateDownloader::UpdateDownloader(const Clock& clock) : clock_(clock) {}

UpdateDownloader::~UpdateDownloader() {
    release();
}

void UpdateDownloader::release() {
    stop();
    requestObject_.reset();
    file_.close();
    initialised_ = false;
    url_.clear();
    referer_.clear();
    timeoutMs_ = 0;
    message_.clear();
    localPath_.clear();
    downloading_ = false;
    position_ = 0;
    progressCallback_ = nullptr;
    finishCallback_ = nullptr;
    totalLength_ = 0;
    stopRequested_ = false;
    chunkSize_ = 0;
}

bool UpdateDownloader::init(ProgressCallback progress, FinishCallback finish) {
    if (initialised_ || downloading_) {
        return false;
    }
    // The request object comes from the online library: without it, none can be made.
    std::unique_ptr<RangedRequest> request;
    // The test switch makes this call act as if the library were missing; it is cleared right
    // after, used or not, so it affects only one call.
    OnlineStack* stack = failRequestObject_ ? nullptr : onlineStack();
    if (stack != nullptr) {
        request = stack->makeRangedRequest();
    }
    failRequestObject_ = false;
    if (!request) {
        return false;
    }
    requestObject_ = std::move(request);
    // From here on the setters accept values, and a second init fails, so the callbacks given
    // first stay.
    initialised_ = true;
    downloading_ = false;
    progressCallback_ = std::move(progress);
    finishCallback_ = std::move(finish);
    totalLength_ = 0;
    stopRequested_ = false;
    // chunkSettingsFor gives the range size and the per-range timeout together; 10 KB holds until
    // setChunkSize changes it.
    const ChunkSettings settings = chunkSettingsFor(10);
    chunkSize_ = settings.chunkSize;
    timeoutMs_ = settings.timeoutMs;
    return true;
}

void UpdateDownloader::setChunkSize(std::uint8_t kilobytes) {
    if (!initialised_ || downloading_) {
        return;
    }
    const ChunkSettings settings = chunkSettingsFor(kilobytes);
    chunkSize_ = settings.chunkSize;
    timeoutMs_ = settings.timeoutMs;
}

void UpdateDownloader::setUrl(const std::string& url, const std::string& referer) {
    if (!initialised_ || downloading_) {
        return;
    }
    url_ = url;
    referer_ = referer;
}

bool UpdateDownloader::setLocalFile(const std::string& path) {
    if (!initialised_ || downloading_) {
        return false;
    }
    localPath_ = path;
    return true;
}

void UpdateDownloader::resetState() {
    downloading_ = false;
    stopRequested_ = false;
    position_ = 0;
    totalLength_ = 0;
}

void UpdateDownloader::notifyFinished() {
    if (finishCallback_) {
        // Without a request object the status passed on is 0.
        const int status = requestObject_ ? static_cast<int>(requestObject_->status()) : 0;
        finishCallback_(url_, status, message_, percentOf(position_, totalLength_));
    }
}

void UpdateDownloader::stop() {
    if (!downloading_) {
        return;
    }
    stopRequested_ = true;
    // The request in flight is aborted by the download's own loop at its next look,
    // which comes within one wait slice.
}

bool UpdateDownloader::download() {
    if (!initialised_) {
        message_ = gbk("没有初始化");
        notifyFinished();
        return false;
    }
    if (downloading_) {
        message_ = gbk("正在下载中……");
        notifyFinished();
        return false;
    }
    // A file that cannot be opened, or whose length reads negative, ends the download before any
    // request is sent.
    if (!file_.open(localPath_) || file_.length() < 0) {
        file_.close();
        message_ = gbk("本地文件无法打开");
        notifyFinished();
        return false;
    }
    // Resuming: a local file of 30000 bytes makes the first range begin at byte 30000.
    position_ = file_.length();
    downloading_ = true;
    message_.clear();
    stopRequested_ = false;
    std::int64_t start = position_;
    int percent = 0;
    // Each call either moves `start` past the range it appended or ends the loop, so the body
    // stays empty.
    while (fetchOneRange(start, percent) == RangeEnd::Next) {
    }
    file_.close();
    notifyFinished();
    resetState();
    // Only a whole file counts as success; a stop, a timeout or "文件长度未知！" all return false.
    return message_ == gbk("下载完毕");
}

UpdateDownloader::RangeEnd UpdateDownloader::fetchOneRange(std::int64_t& start, int& percent) {
    // Referer, Accept, User-Agent, Range, Content-Type, Pragma, Cache-Control, in this order.
    // "Referer;" is how libcurl sends a header with an empty value.
    const std::vector<std::string> headers{
        referer_.empty() ? std::string("Referer;") : "Referer: " + referer_,
        "Accept: */*",
        "User-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)",
        "Range: " + rangeHeaderValue(start, chunkSize_),
        "Content-Type: application/octet-stream",
        "Pragma: no-cache",
        "Cache-Control: no-cache",
    };
    RangedRequest& request = *requestObject_;
    // The body cap is the range size: a larger body is flagged by bodyTooLong and rejected below
    // as foreign.
    if (!request.send(url_, headers, static_cast<std::size_t>(chunkSize_), trustedCertificates())) {
        message_ = gbk("网络连接失败，建议重试。");
        return RangeEnd::Finished;
    }
    // t0 serves both this range's timeout and its speed.
    const std::int64_t t0 = clock_.tickMs();

    while (!request.complete()) {
        // The timeout is checked before the stop flag, and both only between wait slices, so
        // either is seen within one slice after it happens.
        if (clock_.tickMs() - t0 > timeoutMs_) {
            request.abort();
            message_ = gbk("数据下载超时，建议重试。");
            return RangeEnd::Finished;
        }
        if (stopRequested_) {
            request.abort();
            message_ = gbk("用户中止了下载");
            return RangeEnd::Finished;
        }
        request.waitForResponse(kWaitSliceMs);
        // The hook may reach stop through the window's events; the next pass of this loop sees the
        // flag.
        if (waitHook_) {
            waitHook_();
        }
    }

    // Checked before failed(), so a refused downgrade gets its own message.
    if (request.refusedDowngrade()) {
        message_ = gbk("下载地址被转到了不加密的网址，已停止下载。");
        return RangeEnd::Finished;
    }
    if (request.failed()) {
        // No answer, or one broken off in the middle: nothing of it is written.
        message_ = gbk("网络连接失败，建议重试。");
        return RangeEnd::Finished;
    }
    switch (answerKindOf(request.status())) {
    case AnswerKind::Refused:
        message_ = refusalMessage(request.status(), request.statusText());
        return RangeEnd::Finished;
    case AnswerKind::NoRanges:
        message_ = gbk("服务器不支持断点续传！");
        return RangeEnd::Finished;
    case AnswerKind::AlreadyWhole:
        // judgeWholeAnswer compares the answer's Content-Range with the local length to tell a
        // finished file from a different one.
        switch (judgeWholeAnswer(request.contentRange(), position_)) {
        case WholeAnswerVerdict::Complete:
            message_ = gbk("下载完毕");
            break;
        case WholeAnswerVerdict::OtherFile:
            message_ = gbk("本地文件与服务器上的文件不一致，请删除本地文件后重新下载。");
            break;
        case WholeAnswerVerdict::LengthUnknown:
            // Nothing shows that the local file is the whole archive (it may even be empty).
            message_ = gbk("服务器没有说明文件的长度，无法确认下载已经完整，建议重试。");
            break;
        }
        return RangeEnd::Finished;
    case AnswerKind::Range:
        break;
    }

    const std::string& body = request.body();
    // A body over the cap is never judged: it is rejected like a range that does not match.
    const RangeVerdict verdict = request.bodyTooLong()
                                     ? RangeVerdict::Foreign
                                     : judgeRange(request.contentRange(), start, chunkSize_,
                                                  static_cast<std::int64_t>(body.size()), totalLength_);
    if (verdict == RangeVerdict::Foreign) {
        message_ = gbk("服务器发来的数据与所请求的范围不符，未写入文件，建议重试。");
        return RangeEnd::Finished;
    }
    // Only a range judged to fit is written, and before progress is counted, so a failed write
    // leaves position_ unchanged.
    if (!file_.append(body.data(), body.size())) {
        message_ = gbk("本地文件写入失败，请检查磁盘空间。");
        return RangeEnd::Finished;
    }
    if (verdict == RangeVerdict::Append) {
        const ContentRange range = readContentRange(request.contentRange());
        if (totalLength_ == 0) {
            // The total is taken from the first range only; judgeRange receives it for the later
            // ones.
            totalLength_ = *range.total;
        }
        // Example: start 0 and "bytes 0-10239/50000" add 10240, and the next range starts at
        // 10240; the clamp keeps position_ at or below the total.
        position_ += *range.last - start + 1;
        if (position_ > totalLength_) {
            position_ = totalLength_;
        }
        start = *range.last + 1;
        percent = percentOf(position_, totalLength_);
    } else {
        // The server does not say how long the file is, so the download cannot tell
        // when it is whole: what came is kept, and it ends without claiming success.
        message_ = gbk("文件长度未知！");
    }

    // Speed comes from the range size asked for and the time since t0.
    const std::int64_t speed = speedKilobytesPerSecond(chunkSize_, clock_.tickMs() - t0);
    if (progressCallback_) {
        progressCallback_(localPath_, totalLength_, speed, percent);
    }
    // This return comes after the progress callback, so what was appended is still reported.
    if (verdict == RangeVerdict::LengthUnknown) {
        return RangeEnd::Finished;
    }
    // Reaching the total wins over a stop that came during the last range.
    if (position_ == totalLength_) {
        message_ = gbk("下载完毕");
        return RangeEnd::Finished;
    }
    // A stop that came during the wait ends here, after the range was written.
    return stopRequested_ ? RangeEnd::Finished : RangeEnd::Next;
}

} // namespace tidelark
