/*
 * Gives a test's plain loopback HTTP server an https front on 127.0.0.1. The constructor makes a
 * fresh P-256 self-signed certificate, writes it as PEM into a temporary directory, builds a
 * server SSL_CTX around it, opens a listening loopback socket on a kernel-chosen port and starts
 * an acceptor thread. That thread polls the listening socket together with a wake pipe and hands
 * each accepted connection to relay. relay ends the TLS, reads the request headers, passes the
 * bytes to the plain server through askPlain and encrypts its whole answer back. The destructor
 * wakes the thread through the pipe and joins it before closing the descriptors the thread uses.
 */
#include "support/tlsfront.h"

#include "online/fetch.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace tidelark::testing {

// Owns the server context: its destructor frees it, so the context lives exactly as long as tls_
// and is freed even if a later constructor step throws.
struct TlsFront::Tls {
    SSL_CTX* context = nullptr;
    ~Tls() { SSL_CTX_free(context); }
};

namespace {

// Builds the extension from an OpenSSL config-style value with cert as both issuer and subject, as
// befits a self-signed certificate. It is appended at the end (-1) and freed here, since
// X509_add_ext stores a copy.
void addExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (ext == nullptr) {
        throw std::runtime_error("cannot make a certificate extension");
    }
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A self-signed certificate for 127.0.0.1, valid from an hour ago for a day.
SSL_CTX* contextWithFreshCertificate(const std::filesystem::path& pemFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) {
        throw std::runtime_error("cannot make a key");
    }
    // Version values are zero-based, so 2 means X.509 v3, which the extensions below need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // The validity starts an hour back so a client whose clock is slightly behind still accepts
    // it, and ends a day ahead.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer equals subject and the certificate is signed with its own key, so the PEM file can
    // serve clients as its own trust anchor.
    X509_set_issuer_name(cert, name);
    X509_set_pubkey(cert, key);
    addExtension(cert, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert, NID_subject_alt_name, "IP:127.0.0.1");
    X509_sign(cert, key, EVP_sha256());

    // The PEM is written before the context is built; the constructor later hands this file's path
    // to setTrustedCertificates.
    FILE* out = std::fopen(pemFile.c_str(), "w");
    if (out == nullptr || PEM_write_X509(out, cert) != 1) {
        throw std::runtime_error("cannot write the certificate");
    }
    std::fclose(out);

    // The context takes its own references to the certificate and key, which is why both are freed
    // just below.
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr || SSL_CTX_use_certificate(context, cert) != 1 ||
        SSL_CTX_use_PrivateKey(context, key) != 1) {
        throw std::runtime_error("cannot set up TLS");
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return context;
}

// The address is zero-initialised, so sin_port is 0 and the kernel picks a free port; getsockname
// reads it back into port, in host order after ntohs. Up to 16 connections can wait while the
// acceptor is busy.
int listeningLoopbackSocket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot listen on the loopback");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// The plain server's whole answer to `request` (it closes after answering).
std::string askPlain(std::uint16_t port, const std::string& request) {
    // Returns the empty string if the socket, connect or the single send fails. MSG_NOSIGNAL makes
    // a closed peer give an error instead of a SIGPIPE that would end the test process. The read
    // loop stops only when the server closes or recv fails, which is why the plain server must
    // close after answering.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    std::string answer;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        std::array<char, 16384> buffer{};
        ssize_t got = 0;
        while ((got = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0) {
            answer.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return answer;
}

} // namespace

// plainPort_, dir_ and certificate_ are initialised in declaration order, so dir_ exists before
// the certificate path is built from it. The context, socket and pipe are all ready before the
// thread starts, because acceptLoop reads them.
TlsFront::TlsFront(const LoopbackServer& plain) : plainPort_(plain.port()), certificate_(dir_ / "loopback.pem") {
    tls_ = std::make_unique<Tls>();
    tls_->context = contextWithFreshCertificate(certificate_);
    listenFd_ = listeningLoopbackSocket(port_);
    std::array<int, 2> wake{-1, -1};
    // The pipe is non-blocking so the destructor's one-byte write can never block.
    if (::pipe2(wake.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
        throw std::runtime_error("cannot make the wake pipe");
    }
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    acceptor_ = std::thread(&TlsFront::acceptLoop, this);
    setTrustedCertificates(certificate_.string());
}

// Order matters: the wake byte makes poll return and the thread end, and only after join are the
// descriptors closed. Closing them earlier would leave poll or accept4 working on closed
// descriptors.
TlsFront::~TlsFront() {
    setTrustedCertificates("");
    const char wake = 'x';
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &wake, 1);
    acceptor_.join();
    ::close(listenFd_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

std::string TlsFront::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// poll waits with no timeout. Any event on the wake pipe, or a poll error, ends the thread.
// Otherwise the listening socket is readable, and one connection is served to the end before the
// next poll.
void TlsFront::acceptLoop() {
    for (;;) {
        std::array<pollfd, 2> fds{pollfd{listenFd_, POLLIN, 0}, pollfd{wakeRead_, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), -1) < 0 || fds[1].revents != 0) {
            return;
        }
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            relay(client); // one connection at a time: the clients under test ask one after the other
            ::close(client);
        }
    }
}

void TlsFront::relay(int client) {
    // A client that stalls must not hold the front for ever.
    timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    // The receive timeout set above also bounds the reads SSL_accept does during the handshake, so
    // a silent client makes the handshake fail after five seconds.
    SSL* ssl = SSL_new(tls_->context);
    SSL_set_fd(ssl, client);
    if (SSL_accept(ssl) == 1) {
        std::string request;
        std::array<char, 4096> buffer{};
        // Reading stops once the blank line that ends the headers has arrived, on a closed
        // connection, or on the timeout; the request is every byte read by then.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const int got = SSL_read(ssl, buffer.data(), static_cast<int>(buffer.size()));
            if (got <= 0) {
                break;
            }
            request.append(buffer.data(), static_cast<std::size_t>(got));
        }
        // Only a request with complete headers is forwarded; otherwise the connection is dropped
        // without an answer.
        if (request.find("\r\n\r\n") != std::string::npos) {
            const std::string answer = askPlain(plainPort_, request);
            std::size_t sent = 0;
            // Each SSL_write advances sent by the bytes it wrote; a failure stops sending the
            // rest.
            while (sent < answer.size()) {
                const int wrote = SSL_write(ssl, answer.data() + sent, static_cast<int>(answer.size() - sent));
                if (wrote <= 0) {
                    break;
                }
                sent += static_cast<std::size_t>(wrote);
            }
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    // Clears this thread's OpenSSL error queue so errors left by one connection do not linger into
    // the next.
    ERR_clear_error();
}

} // namespace tidelark::testing
