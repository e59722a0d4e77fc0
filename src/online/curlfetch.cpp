// The online library's fetches, on libcurl: easy handles for the blocking GETs.

#include "online/curlstack.h"
#include "online/headerlines.h"
#include "online/onlinestack.h"
#include "online/redirectguard.h"

#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <curl/curl.h>

namespace tidelark {

namespace {

// The browser the pages were written for; some portals send other markup to other agents.
constexpr const char* userAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

struct BodySink {
    std::string bytes;
    std::size_t cap = 0;
    bool overflowed = false;
};

// Stops the transfer as soon as the body passes the cap, so a hostile server
// cannot make us hold more than the cap in memory.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t length = size * count;
    if (length > sink->cap - sink->bytes.size()) {
        sink->overflowed = true;
        return 0; // anything but `length` makes libcurl fail the transfer
    }
    sink->bytes.append(data, length);
    return length;
}

// Spaces and bytes of 0x80 and above (a Chinese name in a query) are sent percent-encoded,
// as a browser would; everything else of the address goes out as it was given.
std::string escapeUnsafeBytes(const std::string& url) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte == ' ') {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// Called by libcurl at least once a second while a transfer runs; non-zero aborts it.
int checkAbandoned(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(user)->load() ? 1 : 0;
}

// libcurl reads 0 as "no limit"; a limit of 0 here means as short as possible instead.
long millisecondsOf(std::chrono::milliseconds d) {
    return d.count() > 1 ? static_cast<long>(d.count()) : 1L;
}

} // namespace

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<HeaderList> makeHeaderList(const std::vector<std::string>& lines) {
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (grown == nullptr) {
            curl_slist_free_all(list);
            return std::nullopt;
        }
        list = grown;
    }
    return HeaderList(list);
}

bool setGetOptions(CURL* h, const std::string& url, curl_slist* headers, const std::string& trustedCertificates) {
    bool ok = curl_easy_setopt(h, CURLOPT_URL, url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers) == CURLE_OK;
    // Pages only: never read a local file or another protocol, not even after a redirect.
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_MAXREDIRS, RedirectGuard::kMaxRedirects) == CURLE_OK;
    if (!trustedCertificates.empty()) { // libcurl keeps a copy
        ok = ok && curl_easy_setopt(h, CURLOPT_CAINFO, trustedCertificates.c_str()) == CURLE_OK;
    }
    // Fetches run on worker threads too: no signals for time-outs.
    return ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
}

namespace {

// What the header callback keeps of the answers: the redirect guard sees every line,
// and the validators are those of the last answer (the one after any redirects).
struct HeaderSink {
    explicit HeaderSink(std::string_view url) : guard(url) {}
    RedirectGuard guard;
    std::string etag;
    std::string lastModified;
};

std::size_t onHeaderLineKept(char* data, std::size_t size, std::size_t count, void* user) {
    const std::size_t length = size * count;
    auto* sink = static_cast<HeaderSink*>(user);
    const std::string_view line(data, length);
    if (!sink->guard.allowHeaderLine(line)) {
        return 0;
    }
    if (startsWithIgnoringCase(line, "HTTP/")) {
        sink->etag.clear();
        sink->lastModified.clear();
    } else if (startsWithIgnoringCase(line, "ETag:")) {
        sink->etag = std::string(trimmedHeaderValue(line.substr(5)));
    } else if (startsWithIgnoringCase(line, "Last-Modified:")) {
        sink->lastModified = std::string(trimmedHeaderValue(line.substr(14)));
    }
    return length;
}

struct GetRequest {
    std::vector<std::string> headers;
    long httpVersion = CURL_HTTP_VERSION_1_0;
};

struct GetOutcome {
    bool performed = false; // an answer came in whole, within the limits
    bool tooLarge = false;  // the body was larger than the cap
    long status = 0;
    std::string body;
    std::string etag;
    std::string lastModified;
};

GetOutcome performGet(const std::string& url, const GetRequest& request, const FetchLimits& limits,
                      const std::atomic<bool>* abandon, const std::string& trustedCertificates) {
    GetOutcome outcome;
    const std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    std::optional<HeaderList> headers = makeHeaderList(request.headers);
    if (!curl || !headers) {
        return outcome;
    }

    BodySink sink;
    sink.cap = limits.maxBodyBytes;
    const std::string address = escapeUnsafeBytes(url);
    CURL* h = curl.get();
    HeaderSink headerSink(address);

    bool ok = setGetOptions(h, address, headers->get(), trustedCertificates);
    ok = ok && curl_easy_setopt(h, CURLOPT_HTTP_VERSION, request.httpVersion) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeaderLineKept) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_HEADERDATA, &headerSink) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, millisecondsOf(limits.connectTimeout)) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, millisecondsOf(limits.totalTimeout)) == CURLE_OK;
    // Refuses an announced oversized body before it starts; appendBody catches the rest.
    if (limits.maxBodyBytes > 0 &&
        limits.maxBodyBytes < static_cast<std::size_t>(std::numeric_limits<curl_off_t>::max())) {
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBodyBytes)) == CURLE_OK;
    }
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &appendBody) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    if (abandon != nullptr) {
        ok = ok && curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &checkAbandoned) == CURLE_OK;
        // libcurl only reads through this pointer.
        ok = ok && curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abandon)) == CURLE_OK;
    }
    if (!ok) {
        return outcome;
    }
    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK) {
        outcome.tooLarge = sink.overflowed || result == CURLE_FILESIZE_EXCEEDED;
        return outcome;
    }
    outcome.performed = true;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &outcome.status);
    outcome.body = std::move(sink.bytes);
    outcome.etag = std::move(headerSink.etag);
    outcome.lastModified = std::move(headerSink.lastModified);
    return outcome;
}

// The fetches, on easy handles made for each one: threads never share a handle.
class CurlOnlineStack final : public OnlineStack {
public:
    CurlOnlineStack() { initCurlOnce(); }

    std::string fetchBytes(const std::string& url, const FetchLimits& limits, const std::atomic<bool>* abandon,
                           const std::string& trustedCertificates) override {
        const GetRequest request{{"Accept: */*", "Cache-Control: no-cache", "Pragma: no-cache"}, CURL_HTTP_VERSION_1_0};
        GetOutcome outcome = performGet(url, request, limits, abandon, trustedCertificates);
        return outcome.performed ? std::move(outcome.body) : std::string();
    }

    ConditionalAnswer fetchIfChanged(const std::string& url, const std::string& etag, const std::string& lastModified,
                                     const FetchLimits& limits, const std::atomic<bool>* abandon,
                                     const std::string& trustedCertificates) override {
        GetRequest request{{"Accept: */*"}, CURL_HTTP_VERSION_1_1};
        // Header values come from the server's own earlier answer: a line break in one
        // must not smuggle another header into the request.
        const auto clean = [](const std::string& v) {
            return v.find_first_of("\r\n") == std::string::npos;
        };
        if (!etag.empty() && clean(etag)) {
            request.headers.push_back("If-None-Match: " + etag);
        }
        if (!lastModified.empty() && clean(lastModified)) {
            request.headers.push_back("If-Modified-Since: " + lastModified);
        }
        GetOutcome outcome = performGet(url, request, limits, abandon, trustedCertificates);
        ConditionalAnswer answer;
        answer.reached = outcome.performed;
        answer.tooLarge = outcome.tooLarge;
        answer.status = outcome.status;
        answer.body = std::move(outcome.body);
        answer.etag = std::move(outcome.etag);
        answer.lastModified = std::move(outcome.lastModified);
        return answer;
    }

    std::unique_ptr<RangedRequest> makeRangedRequest() override { return makeCurlRangedRequest(); }
};

} // namespace

std::unique_ptr<OnlineStack> makeCurlOnlineStack() {
    return std::make_unique<CurlOnlineStack>();
}

} // namespace tidelark
