// Catalog and pack envelopes: decode, then check the signature bytes against their base64.
#include <cstdlib>

#include "catalog/CatalogEnvelope.h"
#include "catalog/CatalogError.h"
#include "catalog/CollectionPack.h"
#include "platform/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const auto envelope = snoozle::CatalogEnvelope::decode(bytes);
        // Encoding and decoding again must return the same signature bytes.
        const auto again = snoozle::platform::decodeBase64(snoozle::platform::encodeBase64(envelope.signature));
        if (!again || *again != envelope.signature) abort();
        // Both decoders get the same input and must agree on manifest and signature. A
        // CatalogError from this second one ends in the catch below and counts as a refusal.
        const auto pack = snoozle::CollectionPack::Envelope::decode(bytes);
        if (pack.manifest != envelope.manifest || pack.signature != envelope.signature) abort();
    } catch (const snoozle::CatalogError& error) {
        // Input above maxBytes may be refused only as corruptFile.
        if (size > snoozle::CatalogEnvelope::maxBytes && error.kind() != snoozle::CatalogError::Kind::corruptFile) abort();
    }
    return 0;
}
