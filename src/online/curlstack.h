#pragma once

// The parts of the online library on libcurl that its fetches and its ranged
// request share.

#include "online/onlinestack.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <curl/curl.h>

namespace tidelark {

// libcurl's global set-up, once for the whole program, before its first handle.
void initCurlOnce();

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// The request's header lines as libcurl takes them; empty when memory ran out.
std::optional<HeaderList> makeHeaderList(const std::vector<std::string>& lines);

// What every GET of the program sets: the address, the header lines, http and https
// only (redirects too, at most RedirectGuard::kMaxRedirects of them), the
// certificates https servers are checked against (empty: the system's), no signals.
// False when libcurl refused one of them.
bool setGetOptions(CURL* h, const std::string& url, curl_slist* headers, const std::string& trustedCertificates);

// The update download's request, on a multi handle of its own; null when the
// handles cannot be made.
std::unique_ptr<RangedRequest> makeCurlRangedRequest();

} // namespace tidelark
