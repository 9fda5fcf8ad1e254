#pragma once

#include <memory>
#include <optional>
#include <string_view>

namespace snoozle::platform {

// An Ed25519 public key (OpenSSL 3).
class Ed25519PublicKey {
public:
    // None unless `raw` is exactly 32 bytes that OpenSSL takes as a key.
    static std::optional<Ed25519PublicKey> fromRaw(std::string_view raw);

    // Whether `signature` (64 bytes) is this key's signature of `message`; false for any other length.
    bool verifies(std::string_view signature, std::string_view message) const;

private:
    struct Key;
    explicit Ed25519PublicKey(std::shared_ptr<const Key> key) : key_(std::move(key)) {}
    std::shared_ptr<const Key> key_;
};

}  // namespace snoozle::platform
