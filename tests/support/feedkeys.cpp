/*
 * Makes throwaway keys in memory with OpenSSL for the tests: an Ed25519 pair that signs messages
 * and hands out its public half as PEM, and the public PEM of a new RSA key. Both key kinds go
 * through publicPemOf, which writes the public key into a memory BIO and copies the bytes out.
 * Every failure throws std::runtime_error.
 */
#include "support/feedkeys.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

namespace tidelark::testing {

namespace {

std::string publicPemOf(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    if (bio == nullptr || PEM_write_bio_PUBKEY(bio, key) != 1) {
        BIO_free(bio);
        throw std::runtime_error("cannot write a public key");
    }
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    // The BIO's bytes are not NUL-terminated, so the copy takes the length BIO_get_mem_data
    // returned.
    std::string pem(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return pem;
}

} // namespace

Ed25519Key::Ed25519Key() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (key == nullptr) {
        throw std::runtime_error("cannot make an Ed25519 key");
    }
    // key_ is set only once the key exists, and the destructor frees whatever it holds.
    key_ = key;
    publicPem_ = publicPemOf(key);
}

Ed25519Key::~Ed25519Key() {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

std::string Ed25519Key::sign(std::string_view message) const {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // An Ed25519 signature is 64 bytes; the digest argument stays null because Ed25519 signs the
    // whole message in one EVP_DigestSign call.
    std::string signature(64, '\0');
    std::size_t length = signature.size();
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, static_cast<EVP_PKEY*>(key_)) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1) {
        throw std::runtime_error("cannot sign");
    }
    // Trims to the length EVP_DigestSign reports having written.
    signature.resize(length);
    return signature;
}

std::string rsaPublicPem() {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048));
    if (key == nullptr) {
        throw std::runtime_error("cannot make an RSA key");
    }
    // Only the PEM leaves this function; the private key is freed right after.
    std::string pem = publicPemOf(key);
    EVP_PKEY_free(key);
    return pem;
}

} // namespace tidelark::testing
