/*
 * Turns envelope bytes into a manifest that the rest of the pack code can rely on. Envelopes are
 * decoded by the catalog's own envelope reader, and verify() checks the signature over the exact
 * manifest text before that text is parsed.
 */
#include "catalog/CatalogEnvelope.h"
#include "catalog/CollectionPack.h"
#include "catalog/JsonReading.h"
#include "platform/Ed25519.h"

namespace snoozle {

CollectionPack::Envelope CollectionPack::Envelope::decode(std::string_view bytes) {
    auto envelope = CatalogEnvelope::decode(bytes);
    return {std::move(envelope.manifest), std::move(envelope.signature)};
}

CollectionPack::Manifest CollectionPack::Manifest::decode(std::string_view text) {
    using namespace json_reading;
    const auto object = parseObject(text);
    Manifest manifest;
    manifest.version = stringMember(object, "version");
    manifest.bytes = integerMember(object, "bytes");
    manifest.sha256 = stringMember(object, "sha256");
    for (const auto& chunk : arrayMember(object, "chunks")) manifest.chunks.push_back(string(chunk, "a chunk"));
    return manifest;
}

CollectionPack::Manifest CollectionPack::verify(const Envelope& envelope, const CommerceConfig& config) {
    const auto key = platform::Ed25519PublicKey::fromRaw(config.publicKey);
    if (!key) throw CatalogError::keyConstruction();
    if (!key->verifies(envelope.signature, envelope.manifest)) throw CatalogError::pack(PackError::signature);
    auto manifest = Manifest::decode(envelope.manifest);
    // A valid signature alone is not enough: with version "12" configured, a correctly signed
    // manifest for "11" is refused. The positive size also lets install() divide by it when
    // reporting progress.
    if (manifest.version != config.version || manifest.chunks.empty() || manifest.bytes <= 0)
        throw CatalogError::pack(PackError::version);
    return manifest;
}

}  // namespace snoozle
