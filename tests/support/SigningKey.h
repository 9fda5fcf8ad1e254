/*
 * Wraps an Ed25519 key held by OpenSSL and gives out its public half and signatures as raw byte
 * strings. Copies share one key through the shared pointer, which frees it with the last copy.
 * Check valid() first, as publicKey() and sign() pass the key on without a check of their own.
 */
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <openssl/evp.h>

namespace snoozle::test {

// An Ed25519 key pair made for a test (OpenSSL), or one built from a raw 32-byte private key.
class SigningKey {
public:
    SigningKey() {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY* key = nullptr;
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key);
        EVP_PKEY_CTX_free(context);
        // If generation fails, key is still null and valid() returns false.
        key_.reset(key, &EVP_PKEY_free);
    }

    static SigningKey fromRawPrivate(std::string_view raw) {
        SigningKey result;
        // Replaces the pair that the constructor has just generated. Raw input of the wrong length
        // yields null, so valid() tells whether the bytes were accepted.
        result.key_.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                       reinterpret_cast<const unsigned char*>(raw.data()), raw.size()),
                          &EVP_PKEY_free);
        return result;
    }

    bool valid() const { return key_ != nullptr; }

    std::string publicKey() const {
        std::string raw(32, '\0');
        // Goes in as the room available and comes back as the bytes written; an Ed25519 public key
        // is 32 bytes, a signature 64.
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }

    std::string sign(std::string_view message) const {
        std::string signature(64, '\0');
        std::size_t length = signature.size();
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // No digest is named because Ed25519 hashes internally; it also takes the whole message in
        // one call, not in pieces.
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size());
        EVP_MD_CTX_free(context);
        return signature;
    }

private:
    std::shared_ptr<EVP_PKEY> key_;
};

}  // namespace snoozle::test
