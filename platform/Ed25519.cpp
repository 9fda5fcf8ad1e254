/*
 * Checks Ed25519 signatures through OpenSSL's one-shot verify call, with a key parsed once from
 * its raw bytes and shared by copies of the object.
 */
#include "platform/Ed25519.h"

#include <openssl/evp.h>

namespace snoozle::platform {

// Owns the OpenSSL key. When parsing fails pkey stays null, which EVP_PKEY_free accepts.
struct Ed25519PublicKey::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

std::optional<Ed25519PublicKey> Ed25519PublicKey::fromRaw(std::string_view raw) {
    if (raw.size() != 32) return std::nullopt;
    auto key = std::make_shared<Key>();
    key->pkey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                            reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
    if (!key->pkey) return std::nullopt;
    return Ed25519PublicKey(std::move(key));
}

bool Ed25519PublicKey::verifies(std::string_view signature, std::string_view message) const {
    if (signature.size() != 64) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest argument must be null: Ed25519 does its own hashing.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_->pkey) != 1) return false;
    // A mismatch gives 0 and other failures may give negative values, so only exactly 1 counts as
    // verified.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace snoozle::platform
