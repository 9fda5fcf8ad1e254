#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace snoozle {

// An incremental SHA-256.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(const void* bytes, size_t size);
    // The 32-byte digest; the object is spent afterwards.
    std::string finish();

    // The digest of `size` bytes as LiveCatalog::hex text.
    static std::string hexOf(const void* bytes, size_t size);

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace snoozle
