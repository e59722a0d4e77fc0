// The program's side of the fetches: the certificates to trust, and the online
// library that does the fetching, loaded at the first fetch.

#include "online/fetch.h"

#include "online/onlinestack.h"
#include "platform/programlibrary.h"

#include <mutex>

namespace tidelark {

namespace {

std::mutex trustMutex;
std::string& trustFile() {
    static std::string file;
    return file;
}

} // namespace

void setTrustedCertificates(const std::string& pemFile) {
    const std::lock_guard lock(trustMutex);
    trustFile() = pemFile;
}

std::string trustedCertificates() {
    const std::lock_guard lock(trustMutex);
    return trustFile();
}

OnlineStack* onlineStack() {
    // The first fetch may come from a news worker while the interface thread asks for
    // the weather: the library is loaded once all the same. Neither the library nor
    // the stack ever goes: a fetch abandoned at quitting may still be running in it.
    static OnlineStack* const stack = []() -> OnlineStack* {
        using Make = OnlineStack* (*)();
        const auto make =
            reinterpret_cast<Make>(resolveProgramLibrary("tidelark_online", "tidelark_make_online_stack"));
        return make != nullptr ? make() : nullptr;
    }();
    return stack;
}

std::string fetchBytes(const std::string& url, const FetchLimits& limits, const std::atomic<bool>* abandon) {
    OnlineStack* stack = onlineStack();
    return stack != nullptr ? stack->fetchBytes(url, limits, abandon, trustedCertificates()) : std::string();
}

ConditionalAnswer fetchIfChanged(const std::string& url, const std::string& etag, const std::string& lastModified,
                                 const FetchLimits& limits, const std::atomic<bool>* abandon) {
    OnlineStack* stack = onlineStack();
    return stack != nullptr ? stack->fetchIfChanged(url, etag, lastModified, limits, abandon, trustedCertificates())
                            : ConditionalAnswer{};
}

std::string fetchPageText(const std::string& url, const FetchLimits& limits, const std::atomic<bool>* abandon) {
    std::string bytes = fetchBytes(url, limits, abandon);
    const std::size_t zero = bytes.find('\0');
    if (zero != std::string::npos) {
        bytes.resize(zero);
    }
    return bytes;
}

} // namespace tidelark
