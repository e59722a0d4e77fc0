#pragma once

#include "support/tempdir.h"

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace tidelark::testing {

// A real nginx (Debian's nginx-light) serving one folder on 127.0.0.1, started by
// the test in a prefix of its own: its own configuration, logs, temporary
// folders and pid file, one process running as whoever runs the test. Every
// request goes to the access log as "STATUS METHOD URI", one a line.
class NginxServer {
public:
    // Serves `root`. Throws when nginx cannot be started or does not answer within `startWait`.
    explicit NginxServer(std::filesystem::path root, int startWaitSeconds = 60);
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    int port() const { return port_; }
    std::string baseUrl() const; // "http://127.0.0.1:PORT/"
    // The requests served so far (the access log), and forgetting them. nginx
    // writes a request's line when it has finished with it, which may be just after
    // the client has its answer: waitForLog waits (up to 30 s) for at least `lines`.
    std::string accessLog() const;
    std::string waitForLog(std::size_t lines) const;
    void clearAccessLog();
    // Stops the server (a down server); start() brings it back on the same port.
    void stop();
    void start(int startWaitSeconds = 60);

    static std::filesystem::path binary();

private:
    TempDir prefix_;
    std::filesystem::path root_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace tidelark::testing
