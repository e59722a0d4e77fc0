#pragma once

#include <string>
#include <string_view>

namespace tidelark::testing {

// An Ed25519 key pair made in memory for a test: the public half as the PEM a
// school would hand out, and the signing a school's office does.
class Ed25519Key {
public:
    Ed25519Key();
    ~Ed25519Key();
    Ed25519Key(const Ed25519Key&) = delete;
    Ed25519Key& operator=(const Ed25519Key&) = delete;

    const std::string& publicPem() const { return publicPem_; }
    std::string sign(std::string_view message) const;

private:
    void* key_ = nullptr; // EVP_PKEY
    std::string publicPem_;
};

// The public half of a fresh RSA key: a key of the wrong kind.
std::string rsaPublicPem();

} // namespace tidelark::testing
