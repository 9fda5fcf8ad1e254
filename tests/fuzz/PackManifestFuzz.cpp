// Collection pack manifests: decode, then verify an envelope of the text under a key that did not sign it.
#include <cstdlib>

#include "catalog/CatalogError.h"
#include "catalog/CollectionPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const auto manifest = snoozle::CollectionPack::Manifest::decode(text);
        (void)manifest;
    } catch (const snoozle::CatalogError& error) {
        if (error.kind() != snoozle::CatalogError::Kind::decoding) abort();
    }
    const snoozle::CommerceConfig config{QUrl(), std::string(32, '\x01'), "1"};
    try {
        snoozle::CollectionPack::verify({text, std::string(64, '\x02')}, config);
        abort();  // nothing verifies without a signature
    } catch (const snoozle::CatalogError& error) {
        if (error.kind() != snoozle::CatalogError::Kind::pack && error.kind() != snoozle::CatalogError::Kind::keyConstruction)
            abort();
    }
    return 0;
}
