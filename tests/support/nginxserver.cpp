/*
 * Runs a private nginx for a test. A loopback port is picked by binding port 0, and a
 * configuration naming that port, the served root and paths inside the TempDir prefix is written
 * there. start spawns the binary with that prefix and polls the port until it accepts, failing if
 * the process exits first or time runs out. stop sends SIGTERM and reaps the child, and tests read
 * the access log from the prefix.
 */
#include "support/nginxserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <netinet/in.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tidelark::testing {

namespace {

// The kernel picks a free port when binding to port 0, and getsockname reads it back; the socket
// is then closed so nginx can bind that port itself.
int freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("no free port on 127.0.0.1");
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// One connect attempt: true once something listens on the port, which is how start learns nginx is
// ready.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::filesystem::path NginxServer::binary() {
    for (const char* candidate : {"/usr/sbin/nginx", "/usr/bin/nginx"}) {
        if (::access(candidate, X_OK) == 0) {
            return candidate;
        }
    }
    throw std::runtime_error("nginx is not installed (Debian: nginx-light; see scripts/install-deps.sh)");
}

// The port is chosen once here and written into the configuration, so a start after stop listens
// on the same one.
NginxServer::NginxServer(std::filesystem::path root, int startWaitSeconds) : root_(std::move(root)) {
    port_ = freeLoopbackPort();
    // The configuration points logs and temporary paths into these folders, so they must exist
    // before nginx starts.
    for (const char* dir : {"logs", "temp"}) {
        std::filesystem::create_directories(prefix_ / dir);
    }
    const std::string p = prefix_.path().string();
    // daemon off and master_process off keep nginx as the single spawned process, so pid_ is what
    // SIGTERM and waitpid act on; the brief format logs status, method and URI per request.
    std::ofstream(prefix_ / "nginx.conf") << "daemon off;\n"
                                             "master_process off;\n"
                                             "worker_processes 1;\n"
                                             "pid "
                                          << p << "/nginx.pid;\n"
                                          << "error_log " << p << "/logs/error.log warn;\n"
                                          << "events { worker_connections 1024; }\n"
                                             "http {\n"
                                             "  default_type application/octet-stream;\n"
                                             "  log_format brief '$status $request_method $uri';\n"
                                             "  access_log "
                                          << p << "/logs/access.log brief;\n"
                                          << "  client_body_temp_path " << p << "/temp/body;\n"
                                          << "  proxy_temp_path " << p << "/temp/proxy;\n"
                                          << "  fastcgi_temp_path " << p << "/temp/fastcgi;\n"
                                          << "  uwsgi_temp_path " << p << "/temp/uwsgi;\n"
                                          << "  scgi_temp_path " << p << "/temp/scgi;\n"
                                          << "  server {\n"
                                             "    listen 127.0.0.1:"
                                          << port_ << ";\n"
                                          << "    root " << root_.string() << ";\n"
                                          << "  }\n"
                                             "}\n";
    start(startWaitSeconds);
}

NginxServer::~NginxServer() {
    stop();
}

void NginxServer::start(int startWaitSeconds) {
    if (pid_ > 0) {
        return;
    }
    const std::string bin = binary().string();
    const std::string p = prefix_.path().string() + "/";
    const std::string conf = (prefix_ / "nginx.conf").string();
    const std::string errors = (prefix_ / "logs" / "error.log").string();
    // argv points into the strings held by args, which stay alive across posix_spawn; the array
    // ends with the null pointer the argument list needs.
    std::vector<std::string> args{bin, "-p", p, "-c", conf, "-e", errors};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, bin.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
        throw std::runtime_error("cannot start nginx");
    }
    // A busy machine may take a while to start a process: wait generously.
    for (int i = 0; i < startWaitSeconds * 20; ++i) {
        if (accepts(port_)) {
            return;
        }
        int status = 0;
        // WNOHANG checks without blocking whether nginx already exited, for example on a bad
        // configuration or a taken port; its error log then goes into the exception.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("nginx ended at start: " + fileBytes(errors));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stop();
    throw std::runtime_error("nginx did not answer on 127.0.0.1:" + std::to_string(port_));
}

void NginxServer::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    int status = 0;
    // Blocks until the child is reaped; a signal interrupting waitpid only makes it try again.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

std::string NginxServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::string NginxServer::accessLog() const {
    return fileBytes(prefix_ / "logs" / "access.log");
}

std::string NginxServer::waitForLog(std::size_t lines) const {
    std::string log = accessLog();
    // Counts finished lines by their newlines, rereading every 50 ms for at most 600 rounds, about
    // 30 s; the log is returned even when it still has fewer lines than asked.
    for (int i = 0; i < 600 && static_cast<std::size_t>(std::count(log.begin(), log.end(), '\n')) < lines; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log = accessLog();
    }
    return log;
}

void NginxServer::clearAccessLog() {
    // nginx holds the log open for appending: emptying it in place keeps that working.
    std::filesystem::resize_file(prefix_ / "logs" / "access.log", 0);
}

} // namespace tidelark::testing
