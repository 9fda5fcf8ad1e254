/*
 * Tests how a pack envelope is decoded and its manifest verified, with keys made in memory and no
 * backend. Most cases start from one valid manifest, change a single thing, sign the text and
 * compare the error kind, plus the message for pack errors. Rows with two faults fix the order of
 * the checks: the key first, then the signature, then the JSON's shape, then version and sizes.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "catalog/CatalogEnvelope.h"
#include "catalog/CatalogError.h"
#include "catalog/CollectionPack.h"
#include "platform/Base64.h"
#include "tests/support/SigningKey.h"

namespace snoozle {
namespace {

using Kind = CatalogError::Kind;
using nlohmann::json;

// Has the length of a SHA-256 in hex. Verification has no chunk data to compare it with, so one
// value serves throughout.
const std::string digest(64, 'b');

// The baseline the cases alter; its version matches the default in configFor.
json validManifest() {
    return {{"version", "12"}, {"bytes", 2048}, {"sha256", digest}, {"chunks", json::array({digest, digest})}};
}

CommerceConfig configFor(const test::SigningKey& key, std::string version = "12") {
    return {QUrl("https://backend.test"), key.publicKey(), std::move(version)};
}

// What verification gives: the pack kind with its message, another kind, or the manifest.
struct Outcome {
    std::optional<Kind> kind;
    std::string message;
    std::optional<CollectionPack::Manifest> manifest;
};

// Keeps the message for pack errors and leaves it empty for other kinds, so the table doesn't
// depend on their wording. An exception of another type isn't caught and fails the test.
Outcome verify(const CollectionPack::Envelope& envelope, const CommerceConfig& config) {
    try {
        return {std::nullopt, {}, CollectionPack::verify(envelope, config)};
    } catch (const CatalogError& error) {
        return {error.kind(), error.kind() == Kind::pack ? error.message() : "", std::nullopt};
    }
}

TEST(CollectionPackVerify, ChecksInOrderWithTheMessages) {
    const test::SigningKey key;
    const test::SigningKey other;
    // Signs exactly the text it puts in the envelope, so a manifest altered beforehand still has a
    // valid signature and fails for its content.
    const auto signedBy = [](const test::SigningKey& signer, const std::string& text) {
        return CollectionPack::Envelope{text, signer.sign(text)};
    };
    // Starts from a new valid manifest each time, so changes don't add up from row to row.
    const auto changed = [](auto change) {
        auto manifest = validManifest();
        change(manifest);
        return manifest.dump();
    };
    const auto good = validManifest().dump();
    // The same content with line breaks and indentation. Paired with the signature of the compact
    // text it must fail, since the signature is checked on the bytes and not on the parsed values.
    const std::string pretty = validManifest().dump(2);
    const std::string signature = std::string(PackError::signature);
    const std::string version = std::string(PackError::version);

    const struct {
        const char* what;
        CollectionPack::Envelope envelope;
        CommerceConfig config;
        std::optional<Kind> kind;
        std::string message;
    } cases[] = {
        {"good", signedBy(key, good), configFor(key), std::nullopt, ""},
        {"extra members", signedBy(key, changed([](json& m) { m["abi"] = 1; })), configFor(key), std::nullopt, ""},
        {"bytes as 2048.0", signedBy(key, "{\"version\":\"12\",\"bytes\":2048.0,\"sha256\":\"" + digest +
                                               "\",\"chunks\":[\"" + digest + "\"]}"),
         configFor(key), std::nullopt, ""},
        {"empty chunks", signedBy(key, changed([](json& m) { m["chunks"] = json::array(); })), configFor(key),
         Kind::pack, version},
        {"bytes 0", signedBy(key, changed([](json& m) { m["bytes"] = 0; })), configFor(key), Kind::pack, version},
        {"bytes -1", signedBy(key, changed([](json& m) { m["bytes"] = -1; })), configFor(key), Kind::pack, version},
        {"another version", signedBy(key, good), configFor(key, "13"), Kind::pack, version},
        {"012 is not 12", signedBy(key, changed([](json& m) { m["version"] = "012"; })), configFor(key), Kind::pack,
         version},
        {"version 12 expected 012", signedBy(key, good), configFor(key, "012"), Kind::pack, version},
        {"not JSON", signedBy(key, "{\"version\": \"12\""), configFor(key), Kind::decoding, ""},
        {"missing sha256", signedBy(key, changed([](json& m) { m.erase("sha256"); })), configFor(key), Kind::decoding,
         ""},
        {"bytes as text", signedBy(key, changed([](json& m) { m["bytes"] = "2048"; })), configFor(key),
         Kind::decoding, ""},
        {"bytes 7.5", signedBy(key, changed([](json& m) { m["bytes"] = 7.5; })), configFor(key), Kind::decoding, ""},
        {"missing member and wrong version", signedBy(key, changed([](json& m) {
             // Both faults at once: the missing member has to win, as the version is compared
             // after the manifest has decoded.
             m.erase("chunks");
             m["version"] = "1";
         })),
         configFor(key), Kind::decoding, ""},
        {"one character changed", {good.substr(0, good.size() - 1) + "]", key.sign(good)}, configFor(key), Kind::pack,
         signature},
        {"re-serialised with other white space", {pretty, key.sign(good)}, configFor(key), Kind::pack, signature},
        {"signed by another key", signedBy(other, good), configFor(key), Kind::pack, signature},
        {"unsigned bad JSON", {"{", key.sign(good)}, configFor(key), Kind::pack, signature},
        {"signature of 63 bytes", {good, key.sign(good).substr(0, 63)}, configFor(key), Kind::pack, signature},
        {"key of 31 bytes", {"{", "x"}, {QUrl("https://backend.test"), key.publicKey().substr(0, 31), "12"},
         Kind::keyConstruction, ""},
        {"no key", signedBy(key, good), {QUrl("https://backend.test"), "", "12"}, Kind::keyConstruction, ""},
    };
    // EXPECT lets the remaining rows run after a failure, and the row's label says which one it
    // was.
    for (const auto& c : cases) {
        const auto outcome = verify(c.envelope, c.config);
        EXPECT_EQ(outcome.kind, c.kind) << c.what;
        EXPECT_EQ(outcome.message, c.message) << c.what;
    }
}

// The digests and chunk list come back as signed, in order and with duplicates kept.
TEST(CollectionPackVerify, ReturnsTheManifest) {
    const test::SigningKey key;
    const auto text = validManifest().dump();
    const auto manifest = CollectionPack::verify({text, key.sign(text)}, configFor(key));
    EXPECT_EQ(manifest.version, "12");
    EXPECT_EQ(manifest.bytes, 2048);
    EXPECT_EQ(manifest.sha256, digest);
    EXPECT_EQ(manifest.chunks, (std::vector<std::string>{digest, digest}));
}

// The signature belongs to the manifest text after the envelope's JSON is decoded, so how that
// string was escaped makes no difference.
TEST(CollectionPackVerify, EnvelopeEscapesDoNotMatterButItsSizeDoes) {
    const test::SigningKey key;
    const auto text = validManifest().dump();
    // "\u0041" inside the envelope's JSON string is "A" of the signed text.
    const std::string withA = text.substr(0, text.size() - 1) + ",\"note\":\"A\"}";
    std::string escaped = json(withA).dump();
    // Replaces the five characters \"A\" of the dumped string. The parser turns the escape back
    // into A, so the decoded manifest equals withA.
    escaped.replace(escaped.find("\\\"A\\\""), 5, "\\\"\\u0041\\\"");
    // Signs the text without the escape, as the verifier will see it.
    const auto signature = platform::encodeBase64(key.sign(withA));
    const auto envelope = CollectionPack::Envelope::decode("{\"manifest\":" + escaped + ",\"signature\":\"" +
                                                           signature + "\",\"unknown\":[1,2]}");
    EXPECT_EQ(envelope.manifest, withA);
    EXPECT_EQ(CollectionPack::verify(envelope, configFor(key)).version, "12");

    // The manifest alone fills the limit, so the wrapping puts the envelope over it. There is no
    // signature member either, yet corruptFile is expected and not decoding: the size is checked
    // before the content.
    const std::string big = "{\"manifest\":\"" + std::string(CatalogEnvelope::maxBytes, ' ') + "\"}";
    try {
        CollectionPack::Envelope::decode(big);
        ADD_FAILURE() << "an envelope over 4 MiB was decoded";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.kind(), Kind::corruptFile);
    }
    try {
        // One byte in base64 is "AA==", and the decoder insists on the padding.
        CollectionPack::Envelope::decode("{\"manifest\":\"x\",\"signature\":\"AA\"}");
        ADD_FAILURE() << "unpadded base64 was decoded";
    } catch (const CatalogError& error) {
        EXPECT_EQ(error.kind(), Kind::decoding);
    }
}

}  // namespace
}  // namespace snoozle
