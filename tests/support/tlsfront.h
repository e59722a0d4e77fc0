#pragma once

#include "support/loopbackserver.h"
#include "support/tempdir.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace tidelark::testing {

// An https face for a LoopbackServer, on 127.0.0.1: each connection's TLS is ended
// here and its request handed to the plain server, whose answer goes back encrypted.
// The certificate is made afresh for 127.0.0.1, written to `certificateFile()` and
// trusted by the program's fetches for as long as the front exists. The plain server must close each connection after
// its answer (no Hold, no KeepAlive).
class TlsFront {
public:
    explicit TlsFront(const LoopbackServer& plain);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    // "https://127.0.0.1:<port>" followed by the path.
    std::string url(std::string_view path = "/") const;
    const std::filesystem::path& certificateFile() const { return certificate_; }

private:
    struct Tls;
    void acceptLoop();
    void relay(int client);

    std::uint16_t plainPort_;
    TempDir dir_;
    std::filesystem::path certificate_;
    std::unique_ptr<Tls> tls_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::thread acceptor_;
};

} // namespace tidelark::testing
