// The online library's ranged request, on a libcurl multi handle: the update
// download polls it between short waits and aborts it when the teacher stops.

#include "online/curlstack.h"
#include "online/headerlines.h"
#include "online/redirectguard.h"

#include <optional>

namespace tidelark {

namespace {

// Reuses one easy handle inside one multi handle across sends. send configures the handle and
// attaches it. waitForResponse drives the transfer, and the two callbacks fill in the status,
// Content-Range and body. Results are meaningful once complete() is true.
class CurlRangedRequest final : public RangedRequest {
public:
    // Either init can return null; made() reports this, and the factory then gives nullptr.
    CurlRangedRequest() : multi_(curl_multi_init()), easy_(curl_easy_init()) {}

    ~CurlRangedRequest() override {
        // The easy handle is detached from the multi handle before either is cleaned up.
        abort();
        if (easy_ != nullptr) {
            curl_easy_cleanup(easy_);
        }
        if (multi_ != nullptr) {
            curl_multi_cleanup(multi_);
        }
    }
    CurlRangedRequest(const CurlRangedRequest&) = delete;
    CurlRangedRequest& operator=(const CurlRangedRequest&) = delete;

    bool made() const { return multi_ != nullptr && easy_ != nullptr; }

    bool send(const std::string& url, const std::vector<std::string>& headerLines, std::size_t bodyCap,
              const std::string& trustedCertificates) override {
        // A handle still in the multi handle cannot be added again, so any earlier transfer is
        // detached first. The old header list is dropped only after that, since the handle
        // referred to it.
        abort();
        headers_.reset();
        std::optional<HeaderList> headers = makeHeaderList(headerLines);
        if (!headers) {
            return false;
        }
        headers_ = std::move(*headers);
        // A fresh guard per send judges this URL's redirects, with no leftover state from the
        // previous range.
        guard_.emplace(url);
        status_ = 0;
        statusText_.clear();
        contentRange_.clear();
        body_.clear();
        // The whole cap is reserved up front, so appends up to the cap do not reallocate.
        body_.reserve(bodyCap);
        bodyCap_ = bodyCap;
        bodyTooLong_ = false;
        bodySkipped_ = false;
        complete_ = false;
        // Every result field is reset, so a reader never sees the previous range's status or body.
        result_ = CURLE_OK;

        CURL* h = easy_;
        bool ok = setGetOptions(h, url, headers_.get(), trustedCertificates);
        ok = ok && curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CurlRangedRequest::onHeader) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_HEADERDATA, this) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CurlRangedRequest::onBody) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, this) == CURLE_OK;
        ok = ok && curl_multi_add_handle(multi_, h) == CURLM_OK;
        // inFlight_ is true only when the handle really joined the multi handle, and abort()
        // relies on that.
        inFlight_ = ok;
        return ok;
    }

    bool complete() const override { return complete_; }

    void waitForResponse(int ms) override {
        if (!inFlight_ || complete_) {
            return;
        }
        // Pumping first handles data that has already arrived without waiting. The poll then
        // sleeps at most ms for activity before a second pump.
        pump();
        if (!complete_) {
            curl_multi_poll(multi_, nullptr, 0, ms, nullptr);
            pump();
        }
    }

    void abort() override {
        if (inFlight_) {
            curl_multi_remove_handle(multi_, easy_);
            inFlight_ = false;
        }
    }

    long status() const override { return status_; }
    const std::string& statusText() const override { return statusText_; }
    const std::string& contentRange() const override { return contentRange_; }
    const std::string& body() const override { return body_; }
    bool bodyTooLong() const override { return bodyTooLong_; }
    bool refusedDowngrade() const override { return guard_ && guard_->refusedDowngrade(); }
    // Stops made on purpose are not failures: the caller reads a non-206 answer from status() and
    // an over-cap body from bodyTooLong().
    bool failed() const override { return result_ != CURLE_OK && !bodySkipped_ && !bodyTooLong_; }

private:
    void pump() {
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            // Only the DONE message for this request's own handle sets the result.
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy_) {
                result_ = msg->data.result;
                complete_ = true;
                abort(); // the connection stays in the multi handle's cache for the next range
            }
        }
    }

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<CurlRangedRequest*>(user);
        const std::size_t length = size * count;
        const std::string_view line(data, length);
        // guard_ is always set here, because send emplaces it before the handle is added.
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
                // Reads at most three digits after the first space: "HTTP/1.1 206 Partial Content"
                // gives 206 and the status text "Partial Content". "HTTP/2 200" has no second
                // space and leaves the text empty.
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
            // 14 is the length of "Content-Range:".
            self->contentRange_ = std::string(trimmedHeaderValue(line.substr(14)));
        }
        return length;
    }

    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
        auto* self = static_cast<CurlRangedRequest*>(user);
        const std::size_t length = size * count;
        // Any other answer, such as a 200 carrying the whole file, is not stored. bodySkipped_
        // keeps failed() false, so the caller judges the request by its status.
        if (self->status_ != 206) {
            self->bodySkipped_ = true;
            return 0; // anything but `length` ends the transfer
        }
        // The check is written as a subtraction so it cannot overflow. With a cap of 1000, 900
        // bytes held and a chunk of 200, 200 exceeds 100 and the transfer stops.
        if (length > self->bodyCap_ - self->body_.size()) {
            self->bodyTooLong_ = true;
            return 0;
        }
        self->body_.append(data, length);
        return length;
    }

    CURLM* multi_ = nullptr;
    CURL* easy_ = nullptr;
    HeaderList headers_;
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

} // namespace

// Returns nullptr when either libcurl handle could not be made.
std::unique_ptr<RangedRequest> makeCurlRangedRequest() {
    initCurlOnce();
    auto request = std::make_unique<CurlRangedRequest>();
    if (!request->made()) {
        return nullptr;
    }
    return request;
}

} // namespace tidelark
