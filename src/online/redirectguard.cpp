/*
 * Decides, over the header lines of every answer, whether a redirect may be followed: each status
 * line marks whether that answer is a 3xx, and only then does a Location scheme count, measured
 * against the last allowed step.
 */
#include "online/redirectguard.h"

#include "online/headerlines.h"

#include <string>

namespace tidelark {

namespace {

// The scheme an address names ("https" of "HTTPS://host/"), lower case; empty for a
// relative address ("/next", "//host/next"), which keeps the scheme it came from.
std::string schemeOf(std::string_view address) {
    // A scheme starts with a letter; digits, "+", "-" and "." count only after it; anything else
    // before ":" gives empty.
    std::string scheme;
    for (const char c : address) {
        if (c == ':') {
            return scheme;
        }
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool allowed =
            letter || (!scheme.empty() && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!allowed) {
            return {};
        }
        scheme += lowerAscii(c);
    }
    return {};
}

} // namespace

RedirectGuard::RedirectGuard(std::string_view firstUrl) : secure_(schemeOf(firstUrl) == "https") {}

bool RedirectGuard::allowHeaderLine(std::string_view line) {
    if (startsWithIgnoringCase(line, "HTTP/")) {
        const std::size_t codeAt = line.find(' ');
        // "HTTP/1.1 302 Found": the first space is at 8 and line[9] is '3'.
        redirecting_ = codeAt != std::string_view::npos && codeAt + 1 < line.size() && line[codeAt + 1] == '3';
        return true;
    }
    if (!redirecting_ || !startsWithIgnoringCase(line, "Location:")) {
        return true;
    }
    const std::string scheme = schemeOf(trimmedHeaderValue(line.substr(9)));
    if (scheme.empty()) {
        return true;
    }
    if (scheme == "http" && secure_) {
        refusedDowngrade_ = true;
        return false;
    }
    if (scheme != "http" && scheme != "https") {
        return false;
    }
    // Each followed step becomes the base, so http, then https, then http is refused at the last
    // step.
    secure_ = scheme == "https";
    return true;
}

} // namespace tidelark
