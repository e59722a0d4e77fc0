#pragma once

// What the program asks of the network, and the library that answers it.
//
// Everything that speaks HTTP sits in the program's own library
// "libtidelark_online.so", and with it libcurl and the TLS, Kerberos, LDAP and
// ssh libraries behind it. Most starts fetch nothing for minutes, and none before
// the panel is painted, so the library is loaded at the first fetch.

#include "online/fetch.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tidelark {

// The asynchronous request the update download drives: one GET at a time, polled,
// abortable. Only a 206 answer's body is kept, and never more than one range of it;
// any other answer's body is not read at all, since nothing of it is ever written.
class RangedRequest {
public:
    virtual ~RangedRequest() = default;

    // open, the headers in their order, send; https servers are checked against
    // `trustedCertificates` (empty: the system's authorities). False when the
    // request could not be sent at all.
    virtual bool send(const std::string& url, const std::vector<std::string>& headerLines, std::size_t bodyCap,
                      const std::string& trustedCertificates) = 0;
    // readyState 4: the answer is complete, or the transfer failed for good.
    virtual bool complete() const = 0;
    // Lets the transfer run for at most `ms`, returning as soon as the answer is complete.
    virtual void waitForResponse(int ms) = 0;
    virtual void abort() = 0;

    virtual long status() const = 0;
    virtual const std::string& statusText() const = 0;
    virtual const std::string& contentRange() const = 0;
    virtual const std::string& body() const = 0;
    virtual bool bodyTooLong() const = 0;
    // The answer redirected from https down to plain http, and was not followed.
    virtual bool refusedDowngrade() const = 0;
    // The answer did not come whole: no connection, or one broken off in the middle.
    virtual bool failed() const = 0;
};

// The fetches of fetch.h, each with the certificates https servers are checked
// against (empty: the system's authorities). Safe to call from several threads at once.
class OnlineStack {
public:
    virtual ~OnlineStack() = default;

    virtual std::string fetchBytes(const std::string& url, const FetchLimits& limits, const std::atomic<bool>* abandon,
                                   const std::string& trustedCertificates) = 0;
    virtual ConditionalAnswer fetchIfChanged(const std::string& url, const std::string& etag,
                                             const std::string& lastModified, const FetchLimits& limits,
                                             const std::atomic<bool>* abandon,
                                             const std::string& trustedCertificates) = 0;
    // Null when the request object cannot be made.
    virtual std::unique_ptr<RangedRequest> makeRangedRequest() = 0;
};

// The stack on libcurl: what the online library carries.
std::unique_ptr<OnlineStack> makeCurlOnlineStack();

// The program's stack: the online library, loaded by the first caller, on whichever
// thread, and kept to the end of the run. Null when the library cannot be loaded:
// then every fetch fails as it would without a network.
OnlineStack* onlineStack();

} // namespace tidelark
