/*
 * Computes SHA-256 piecewise through OpenSSL: construct, add any number of times, then finish
 * once, since the context takes no more data afterwards.
 */
#include "catalog/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "catalog/LiveCatalog.h"

namespace snoozle {

struct Sha256::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(md); }
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
    // If this throws, the already built context_ member still frees the OpenSSL context.
    if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 is unavailable");
    }
}

Sha256::~Sha256() = default;

void Sha256::add(const void* bytes, size_t size) {
    if (size > 0) EVP_DigestUpdate(context_->md, bytes, size);
}

std::string Sha256::finish() {
    std::string digest(32, '\0');
    unsigned int length = 0;
    EVP_DigestFinal_ex(context_->md, reinterpret_cast<unsigned char*>(digest.data()), &length);
    // The result is 32 raw bytes, not text; hexOf makes 64 digits of them.
    digest.resize(length);
    return digest;
}

std::string Sha256::hexOf(const void* bytes, size_t size) {
    Sha256 digest;
    digest.add(bytes, size);
    return LiveCatalog::hex(digest.finish());
}

}  // namespace snoozle
