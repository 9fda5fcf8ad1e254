/*
 * Splits a signed catalog document into manifest text and signature bytes; it proves nothing about
 * the signature, which CatalogRelease::verified checks later.
 */
#include "catalog/CatalogEnvelope.h"

#include "catalog/CatalogError.h"
#include "catalog/JsonReading.h"
#include "platform/Base64.h"

namespace snoozle {

CatalogEnvelope CatalogEnvelope::decode(std::string_view bytes) {
    // Checked before parsing, so oversized input never gets built into a JSON tree.
    if (bytes.size() > maxBytes) throw CatalogError::corruptFile();
    const auto object = json_reading::parseObject(bytes);
    CatalogEnvelope envelope;
    envelope.manifest = json_reading::stringMember(object, "manifest");
    auto signature = platform::decodeBase64(json_reading::stringMember(object, "signature"));
    if (!signature) throw CatalogError::decoding("\"signature\" is not standard base64");
    envelope.signature = std::move(*signature);
    return envelope;
}

}  // namespace snoozle
