#include "online/updatedownloader.h"

#include "online/downloadrules.h"
#include "online/fetch.h"
#include "online/headerlines.h"
#include "platform/clock.h"
#include "text/gbk.h"

#include <curl/curl.h>

#include <optional>
#include <vector>

namespace tidelark {

// The asynchronous HTTP request the download drives: one GET at a time, polled, abortable.
// Only a 206 answer's body is kept, and never more than one range of it; any other
// answer's body is not read at all, since nothing of it is ever written.
class UpdateDownloader::Request {
public:
    static std::unique_ptr<Request> create() {
        initCurlOnce();
        auto request = std::unique_ptr<Request>(new Request);
        request->multi_ = curl_multi_init();
        request->easy_ = curl_easy_init();
        if (request->multi_ == nullptr || request->easy_ == nullptr) {
            return nullptr;
        }
        return request;
    }

    ~Request() {
        abort();
        if (easy_ != nullptr) {
            curl_easy_cleanup(easy_);
        }
        if (multi_ != nullptr) {
            curl_multi_cleanup(multi_);
        }
        curl_slist_free_all(headers_);
    }
    Request(const Request&) = delete;
    Request& operator=(const Request&) = delete;

    // open, the headers in their order, send. False when the request could not be sent at all.
    bool send(const std::string& url, const std::vector<std::string>& headerLines, std::size_t bodyCap) {
        abort();
        curl_slist_free_all(headers_);
        headers_ = nullptr;
        for (const std::string& line : headerLines) {
            curl_slist* grown = curl_slist_append(headers_, line.c_str());
            if (grown == nullptr) {
                return false;
            }
            headers_ = grown;
        }
        guard_.emplace(url);
        status_ = 0;
        statusText_.clear();
        contentRange_.clear();
        body_.clear();
        body_.reserve(bodyCap);
        bodyCap_ = bodyCap;
        bodyTooLong_ = false;
        bodySkipped_ = false;
        complete_ = false;
        result_ = CURLE_OK;

        CURL* h = easy_;
        bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers_) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, RedirectGuard::kMaxRedirects) == CURLE_OK;
        const std::string trusted = trustedCertificates(); // libcurl keeps a copy
        if (!trusted.empty()) {
            ok = ok && curl_easy_setopt(h, CURLOPT_CAINFO, trusted.c_str()) == CURLE_OK;
        }
        ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Request::onHeader) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_HEADERDATA, this) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Request::onBody) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, this) == CURLE_OK;
        ok = ok && curl_multi_add_handle(multi_, h) == CURLM_OK;
        inFlight_ = ok;
        return ok;
    }

    // readyState 4: the answer is complete, or the transfer failed for good.
    bool complete() const { return complete_; }

    // Lets the transfer run for at most `ms`, returning as soon as the answer is complete.
    void waitForResponse(int ms) {
        if (!inFlight_ || complete_) {
            return;
        }
        pump();
        if (!complete_) {
            curl_multi_poll(multi_, nullptr, 0, ms, nullptr);
            pump();
        }
    }

    void abort() {
        if (inFlight_) {
            curl_multi_remove_handle(multi_, easy_);
            inFlight_ = false;
        }
    }

    long status() const { return status_; }
    const std::string& statusText() const { return statusText_; }
    const std::string& contentRange() const { return contentRange_; }
    const std::string& body() const { return body_; }
    bool bodyTooLong() const { return bodyTooLong_; }
    // The answer redirected from https down to plain http, and was not followed.
    bool refusedDowngrade() const { return guard_ && guard_->refusedDowngrade(); }
    // The answer did not come whole: no connection, or one broken off in the middle.
    bool failed() const { return result_ != CURLE_OK && !bodySkipped_ && !bodyTooLong_; }

private:
    Request() = default;

    void pump() {
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
                result_ = msg->data.result;
                complete_ = true;
                abort(); // the connection stays in the multi handle's cache for the next range
            }
        }
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Request*>(user);
        const std::size_t length = size * count;
        const std::string_view line(data, length);
        if (!self->guard_->allowHeaderLine(line)) {
            return 0; // ends the transfer: the redirect is not followed
        }
        if (startsWithIgnoringCase(line, "HTTP/")) {
            // A new answer (after a redirect, the last one counts): "HTTP/1.1 206 Partial Content".
            self->contentRange_.clear();
            self->statusText_.clear();
            self->status_ = 0;
            const std::size_t codeAt = line.find(' ');
            if (codeAt != std::string_view::npos) {
                for (std::size_t i = codeAt + 1; i < line.size() && i <= codeAt + 3 && line[i] >= '0' && line[i] <= '9';
                     ++i) {
                    self->status_ = self->status_ * 10 + (line[i] - '0');
                }
                const std::size_t reasonAt = line.find(' ', codeAt + 1);
                if (reasonAt != std::string_view::npos) {
                    self->statusText_ = std::string(trimmedHeaderValue(line.substr(reasonAt + 1)));
                }
            }
        } else if (startsWithIgnoringCase(line, "Content-Range:")) {
            self->contentRange_ = std::string(trimmedHeaderValue(line.substr(14)));
        }
        return length;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<Request*>(user);
        const std::size_t length = size * count;
        if (self->status_ != 206) {
            self->bodySkipped_ = true;
            return 0; // anything but `length` ends the transfer
        }
        if (length > self->bodyCap_ - self->body_.size()) {
            self->bodyTooLong_ = true;
            return 0;
        }
        self->body_.append(data, length);
        return length;
    }

    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    bool inFlight_ = false;
    bool complete_ = false;
    CURLcode result_ = CURLE_OK;
    long status_ = 0;
    std::string statusText_;
    std::string contentRange_;
    std::string body_;
    std::size_t bodyCap_ = 0;
    bool bodyTooLong_ = false;
    bool bodySkipped_ = false;
    std::optional<RedirectGuard> guard_;
};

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
    std::unique_ptr<Request> request;
    if (!failRequestObject_) {
        request = Request::create();
    }
    failRequestObject_ = false;
    if (!request) {
        return false;
    }
    requestObject_ = std::move(request);
    initialised_ = true;
    downloading_ = false;
    progressCallback_ = std::move(progress);
    finishCallback_ = std::move(finish);
    totalLength_ = 0;
    stopRequested_ = false;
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
    if (!file_.open(localPath_) || file_.length() < 0) {
        file_.close();
        message_ = gbk("本地文件无法打开");
        notifyFinished();
        return false;
    }
    position_ = file_.length();
    downloading_ = true;
    message_.clear();
    stopRequested_ = false;
    std::int64_t start = position_;
    int percent = 0;
    while (fetchOneRange(start, percent) == RangeEnd::Next) {
    }
    file_.close();
    notifyFinished();
    resetState();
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
    Request& request = *requestObject_;
    if (!request.send(url_, headers, static_cast<std::size_t>(chunkSize_))) {
        message_ = gbk("网络连接失败，建议重试。");
        return RangeEnd::Finished;
    }
    const std::int64_t t0 = clock_.tickMs();

    while (!request.complete()) {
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
        if (waitHook_) {
            waitHook_();
        }
    }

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
    const RangeVerdict verdict = request.bodyTooLong()
                                     ? RangeVerdict::Foreign
                                     : judgeRange(request.contentRange(), start, chunkSize_,
                                                  static_cast<std::int64_t>(body.size()), totalLength_);
    if (verdict == RangeVerdict::Foreign) {
        message_ = gbk("服务器发来的数据与所请求的范围不符，未写入文件，建议重试。");
        return RangeEnd::Finished;
    }
    if (!file_.append(body.data(), body.size())) {
        message_ = gbk("本地文件写入失败，请检查磁盘空间。");
        return RangeEnd::Finished;
    }
    if (verdict == RangeVerdict::Append) {
        const ContentRange range = readContentRange(request.contentRange());
        if (totalLength_ == 0) {
            totalLength_ = *range.total;
        }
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

    const std::int64_t speed = speedKilobytesPerSecond(chunkSize_, clock_.tickMs() - t0);
    if (progressCallback_) {
        progressCallback_(localPath_, totalLength_, speed, percent);
    }
    if (verdict == RangeVerdict::LengthUnknown) {
        return RangeEnd::Finished;
    }
    if (position_ == totalLength_) {
        message_ = gbk("下载完毕");
        return RangeEnd::Finished;
    }
    return stopRequested_ ? RangeEnd::Finished : RangeEnd::Next;
}

} // namespace tidelark
