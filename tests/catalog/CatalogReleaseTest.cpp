/*
 * Runs signed catalog releases through envelope decoding and verification, and compares the kind
 * of error, or its absence, with tables of expected results. The helpers build on one valid
 * manifest, so a case shows just the part it changes. The stages are pinned in order: the envelope
 * yields manifest text and a raw signature, then the public key is checked, then the signature,
 * and only then is the manifest decoded and held to its limits. Tests of manifest content
 * therefore sign the changed text afresh, since a stale signature would fail first and hide the
 * rule under test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "catalog/CatalogError.h"
#include "catalog/CatalogRelease.h"
#include "catalog/LiveCatalog.h"
#include "platform/Base64.h"
#include "tests/support/SigningKey.h"

namespace snoozle {
namespace {

using Kind = CatalogError::Kind;
using nlohmann::json;

// Has the accepted form of a hash, 64 lower-case hex digits, and serves as both the archive hash
// and each chunk hash. No test here compares it with real archive data.
const std::string digest(64, 'a');

// The baseline that must itself pass, or the cases expecting an error would prove nothing. It
// holds a free card without a program and a paid card with one, so both forms of the optional
// member are present. One chunk fits the archive size of 1 byte.
json validRelease() {
    return {{"abi", 1},
            {"revision", 7},
            {"paidVersion", "3"},
            {"cards", json::array({{{"id", "Duo"}, {"name", "Duo"}, {"access", "free"}},
                                   {{"id", "origami.2"}, {"name", "Origami"}, {"access", "paid"}, {"program", "paper"}}})},
            {"archive", {{"sha256", digest}, {"bytes", 1}, {"chunks", json::array({digest})}}}};
}

// Appends a third card and leaves the two valid ones in place. The new card is thus the sole cause
// of a failure, and an id of "Duo" collides with the first card.
json withCard(json card) {
    auto release = validRelease();
    release["cards"].push_back(std::move(card));
    return release;
}

// Sets size and chunk count independently, so that a case can make them disagree, as 8388608 bytes
// with two chunks does.
json withArchive(int64_t bytes, std::size_t chunks) {
    auto release = validRelease();
    release["archive"]["bytes"] = bytes;
    release["archive"]["chunks"] = json::array();
    for (std::size_t i = 0; i < chunks; ++i) release["archive"]["chunks"].push_back(digest);
    return release;
}

// `manifest` with the number of the top-level member `key` written as `raw`.
std::string withRaw(std::string manifest, const std::string& key, const std::string& raw) {
    // Parsing serves just to learn how the present value is spelled; the edit is made on the text.
    // Assigning the number and dumping it again could respell it: 1e2 would come out as 100.0.
    auto value = json::parse(manifest);
    // Relies on the compact form of dump(), with no space after the colon. For revision 7 the
    // marker is "revision":7 including the quotes around the key.
    const auto marker = "\"" + key + "\":" + value[key].dump();
    const auto at = manifest.find(marker);
    // A missing marker is reported here, before replace() throws out_of_range for the same
    // position.
    EXPECT_NE(at, std::string::npos) << marker;
    return manifest.replace(at, marker.size(), "\"" + key + "\":" + raw);
}

// Counts repetitions, not bytes. An "e" with a combining accent takes 3 bytes and two code points
// but is one grapheme, so 100 repetitions make 300 bytes and still meet the name limit of 100.
std::string repeated(const std::string& text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// The kind of the error of verifying, none for a pass.
struct Outcome {
    // Empty means that no CatalogError was thrown, which lets one comparison cover both passing
    // and failing cases.
    std::optional<Kind> kind;
    // Filled exactly when kind is empty.
    std::optional<CatalogRelease> release;
};

// Turns the exception into a value for the tables. Only CatalogError is caught; an exception of
// another type escapes and fails the test instead of passing for an expected kind.
Outcome verify(const CatalogEnvelope& envelope, const std::string& key) {
    try {
        return {std::nullopt, CatalogRelease::verified(envelope, key)};
    } catch (const CatalogError& error) {
        return {error.kind(), std::nullopt};
    }
}

// Separates two sorts of failure behind a valid signature. A member that is missing or has the
// wrong JSON type gives decoding, as does an access word outside the known ones; a value of the
// right type that breaks a rule gives corruptFile. So revision "7" in quotes is decoding, while
// revision 0 is corruptFile.
TEST(CatalogRelease, VerifiedInOrderAndWithinEveryLimit) {
    const test::SigningKey key;
    struct Case {
        const char* what;
        // A function rather than a string, so that cases built from JSON and cases written as raw
        // text share one table.
        std::function<std::string()> manifest;
        std::optional<Kind> expected;
    };
    // Captures its JSON by value, because the temporary passed in is gone by the time the loop
    // asks for the text.
    auto text = [](json value) { return [value] { return value.dump(); }; };
    // Applies the change to a new valid release on each call, so no edit leaks from one case into
    // another.
    auto release = [](auto change) {
        return [change] {
            auto value = validRelease();
            change(value);
            return value.dump();
        };
    };
    // Limits are tested on both sides. The chunk count must be the size divided by 8388608,
    // rounded up: 8388608 bytes need one chunk, 8388609 need two, and 1073741824 need 128. One
    // byte more is refused even with the fitting 129 chunks, which shows that the size has its own
    // upper limit. Numbers count by value, not spelling: 7.0 and 1e2 are whole and pass, 7.5 does
    // not, and 9223372036854775808 is one past the largest signed 64-bit integer.
    const Case cases[] = {
        {"valid", text(validRelease()), std::nullopt},
        {"abi 2", release([](json& r) { r["abi"] = 2; }), Kind::corruptFile},
        {"revision 0", release([](json& r) { r["revision"] = 0; }), Kind::corruptFile},
        {"revision -1", release([](json& r) { r["revision"] = -1; }), Kind::corruptFile},
        {"empty cards", release([](json& r) { r["cards"] = json::array(); }), Kind::corruptFile},
        {"duplicate ids", text(withCard({{"id", "Duo"}, {"name", "Again"}, {"access", "free"}})), Kind::corruptFile},
        {"paidVersion one digit", release([](json& r) { r["paidVersion"] = "7"; }), std::nullopt},
        {"paidVersion 24 digits", release([](json& r) { r["paidVersion"] = std::string(24, '9'); }), std::nullopt},
        {"paidVersion empty", release([](json& r) { r["paidVersion"] = ""; }), Kind::corruptFile},
        {"paidVersion 25 digits", release([](json& r) { r["paidVersion"] = std::string(25, '9'); }), Kind::corruptFile},
        {"paidVersion 1.2", release([](json& r) { r["paidVersion"] = "1.2"; }), Kind::corruptFile},
        {"paidVersion 3a", release([](json& r) { r["paidVersion"] = "3a"; }), Kind::corruptFile},
        {"paidVersion full-width digit", release([](json& r) { r["paidVersion"] = "\xEF\xBC\x93"; }), Kind::corruptFile},
        {"fx id without program", text(withCard({{"id", "fx.aurora"}, {"name", "Aurora"}, {"access", "paid"}})),
         Kind::corruptFile},
        {"fx id with null program",
         text(withCard({{"id", "fx.aurora"}, {"name", "Aurora"}, {"access", "paid"}, {"program", nullptr}})),
         Kind::corruptFile},
        {"fx id with program",
         text(withCard({{"id", "fx.aurora"}, {"name", "Aurora"}, {"access", "paid"}, {"program", "aurora-two"}})),
         std::nullopt},
        {"fx id upper case",
         text(withCard({{"id", "fx.Aurora"}, {"name", "Aurora"}, {"access", "paid"}, {"program", "aurora-two"}})),
         Kind::corruptFile},
        {"fx. alone", text(withCard({{"id", "fx."}, {"name", "Aurora"}, {"access", "paid"}, {"program", "aurora-two"}})),
         Kind::corruptFile},
        {"empty id", text(withCard({{"id", ""}, {"name", "Empty"}, {"access", "free"}})), Kind::corruptFile},
        {"any other id text", text(withCard({{"id", "Not A Style \xF0\x9F\x98\xB4"}, {"name", "X"}, {"access", "free"}})),
         std::nullopt},
        {"name of 100 graphemes with combining marks",
         text(withCard({{"id", "x"}, {"name", repeated("e\xCC\x81", 100)}, {"access", "free"}})), std::nullopt},
        {"name of 100 emoji with modifiers",
         text(withCard({{"id", "x"}, {"name", repeated("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 100)}, {"access", "free"}})),
         std::nullopt},
        {"name of 101 graphemes", text(withCard({{"id", "x"}, {"name", std::string(101, 'n')}, {"access", "free"}})),
         Kind::corruptFile},
        {"empty name", text(withCard({{"id", "x"}, {"name", ""}, {"access", "free"}})), Kind::corruptFile},
        {"program a", text(withCard({{"id", "x"}, {"name", "X"}, {"access", "free"}, {"program", "a"}})), std::nullopt},
        {"program 80 chars",
         text(withCard({{"id", "x"}, {"name", "X"}, {"access", "free"}, {"program", std::string(80, 'p')}})), std::nullopt},
        {"program cloud-2", text(withCard({{"id", "x"}, {"name", "X"}, {"access", "free"}, {"program", "cloud-2"}})),
         std::nullopt},
        {"program null is absent", text(withCard({{"id", "x"}, {"name", "X"}, {"access", "free"}, {"program", nullptr}})),
         std::nullopt},
        {"program empty", text(withCard({{"id", "x"}, {"name", "X"}, {"access", "free"}, {"program", ""}})),
         Kind::corruptFile},
        {"program 81 chars",
         text(withCard({{"id", "x"}, {"name", "X"}, {"access", "free"}, {"program", std::string(81, 'p')}})),
         Kind::corruptFile},
        {"program Cloud", text(withCard({{"id", "x"}, {"name", "X"}, {"access", "free"}, {"program", "Cloud"}})),
         Kind::corruptFile},
        {"program cloud_2", text(withCard({{"id", "x"}, {"name", "X"}, {"access", "free"}, {"program", "cloud_2"}})),
         Kind::corruptFile},
        {"program cloud.2", text(withCard({{"id", "x"}, {"name", "X"}, {"access", "free"}, {"program", "cloud.2"}})),
         Kind::corruptFile},
        {"program a number", text(withCard({{"id", "x"}, {"name", "X"}, {"access", "free"}, {"program", 2}})),
         Kind::decoding},
        {"sha256 upper case", release([](json& r) { r["archive"]["sha256"] = std::string(64, 'A'); }), Kind::corruptFile},
        {"sha256 63 digits", release([](json& r) { r["archive"]["sha256"] = std::string(63, 'a'); }), Kind::corruptFile},
        {"chunk upper case", release([](json& r) { r["archive"]["chunks"][0] = std::string(64, 'A'); }),
         Kind::corruptFile},
        {"chunk 65 digits", release([](json& r) { r["archive"]["chunks"][0] = std::string(65, 'a'); }),
         Kind::corruptFile},
        {"bytes 1, one chunk", text(withArchive(1, 1)), std::nullopt},
        {"bytes 8388608, one chunk", text(withArchive(8388608, 1)), std::nullopt},
        {"bytes 8388609, two chunks", text(withArchive(8388609, 2)), std::nullopt},
        {"bytes 1073741824, 128 chunks", text(withArchive(1073741824, 128)), std::nullopt},
        {"bytes 8388608, two chunks", text(withArchive(8388608, 2)), Kind::corruptFile},
        {"bytes 8388609, one chunk", text(withArchive(8388609, 1)), Kind::corruptFile},
        {"bytes 1, no chunk", text(withArchive(1, 0)), Kind::corruptFile},
        {"bytes 0", text(withArchive(0, 0)), Kind::corruptFile},
        {"bytes 1073741825", text(withArchive(1073741825, 129)), Kind::corruptFile},
        {"bytes 1073741825, 128 chunks", text(withArchive(1073741825, 128)), Kind::corruptFile},
        {"access gift", release([](json& r) { r["cards"][0]["access"] = "gift"; }), Kind::decoding},
        {"revision \"7\"", release([](json& r) { r["revision"] = "7"; }), Kind::decoding},
        {"revision 7.5", release([](json& r) { r["revision"] = 7.5; }), Kind::decoding},
        {"revision 7.0, abi 1.0", [] { return withRaw(withRaw(validRelease().dump(), "revision", "7.0"), "abi", "1.0"); },
         std::nullopt},
        {"revision 1e2", [] { return withRaw(validRelease().dump(), "revision", "1e2"); }, std::nullopt},
        {"revision past 64 bits", [] { return withRaw(validRelease().dump(), "revision", "9223372036854775808"); },
         Kind::decoding},
        {"revision 2^63 as a float", [] { return withRaw(validRelease().dump(), "revision", "9.223372036854775808e18"); },
         Kind::decoding},
        {"bytes past 64 bits", release([](json& r) { r["archive"]["bytes"] = 18446744073709551615ull; }),
         Kind::decoding},
        {"missing archive", release([](json& r) { r.erase("archive"); }), Kind::decoding},
        {"missing card name", release([](json& r) { r["cards"][0].erase("name"); }), Kind::decoding},
        {"cards not an array", release([](json& r) { r["cards"] = json::object(); }), Kind::decoding},
        {"a chunk not a string", release([](json& r) { r["archive"]["chunks"][0] = 1; }), Kind::decoding},
        {"malformed JSON", [] { return std::string("{\"abi\": 1,"); }, Kind::decoding},
        {"a JSON array", [] { return std::string("[]"); }, Kind::decoding},
        {"extra members everywhere", release([](json& r) {
             // Unknown members are added at the top level, in a card and in the archive, since
             // each level must ignore them for older readers to accept newer manifests.
             r["future"] = {1, 2};
             r["cards"][0]["colour"] = "red";
             r["archive"]["mirror"] = "https://elsewhere.example/";
         }),
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Built once and kept, so the bytes that are signed are the same ones that are verified.
        const auto manifest = c.manifest();
        const auto outcome = verify({manifest, key.sign(manifest)}, key.publicKey());
        EXPECT_EQ(outcome.kind, c.expected) << c.what << ": " << manifest;
    }
}

// Checks the values that come out, where the table above looks only at the error kind.
TEST(CatalogRelease, ReturnsTheDecodedReleaseUnchanged) {
    const test::SigningKey key;
    auto value = validRelease();
    // An explicit null must read like an absent member, so the first card is expected to have no
    // program.
    value["cards"][0]["program"] = nullptr;
    // Differs from the baseline's 7, so the expected number can come only from this manifest.
    value["revision"] = 42;
    const auto manifest = value.dump();
    const auto release = CatalogRelease::verified({manifest, key.sign(manifest)}, key.publicKey());
    EXPECT_EQ(release.abi, 1);
    EXPECT_EQ(release.revision, 42);
    EXPECT_EQ(release.paidVersion, "3");
    // Stops the test on a wrong count, because the lines below index both cards.
    ASSERT_EQ(release.cards.size(), 2u);
    EXPECT_EQ(release.cards[0].id, "Duo");
    EXPECT_EQ(release.cards[0].access, CatalogRelease::Card::Access::free);
    EXPECT_FALSE(release.cards[0].program);
    EXPECT_EQ(release.cards[1].name, "Origami");
    EXPECT_EQ(release.cards[1].access, CatalogRelease::Card::Access::paid);
    EXPECT_EQ(release.cards[1].program, "paper");
    EXPECT_EQ(release.archive.sha256, digest);
    EXPECT_EQ(release.archive.bytes, 1);
    EXPECT_EQ(release.archive.chunks, std::vector<std::string>{digest});
}

// Proves the order of the checks by giving some inputs two faults: the reported kind tells which
// check ran first. A 33-byte key with the signature "x" must report keyConstruction, and malformed
// JSON under a signature that does not match must report corruptFile, not decoding.
TEST(CatalogRelease, KeyThenSignatureThenDecoding) {
    const test::SigningKey key;
    const test::SigningKey other;
    const auto manifest = validRelease().dump();
    const auto signature = key.sign(manifest);

    std::string flipped = manifest;
    // Flips the lowest bit of the middle byte, which changes the content but keeps the length.
    flipped[manifest.size() / 2] ^= 0x01;
    // An extra space keeps the JSON valid; a broken brace makes it invalid: both fail the signature first.
    const std::string spaced = manifest + " ";
    // Drops the closing brace. If decoding ran before the signature check, this case would report
    // decoding.
    const std::string broken = manifest.substr(0, manifest.size() - 1);
    std::string badSignature = signature;
    // Keeps the length valid, so this case reaches the signature comparison itself; the 63-byte
    // and 65-byte cases cover wrong lengths.
    badSignature[0] ^= 0x01;

    const struct {
        const char* what;
        CatalogEnvelope envelope;
        std::string key;
        std::optional<Kind> expected;
    } cases[] = {
        {"good", {manifest, signature}, key.publicKey(), std::nullopt},
        {"key of 31 bytes", {manifest, signature}, key.publicKey().substr(0, 31), Kind::keyConstruction},
        {"key of 33 bytes, bad signature too", {manifest, "x"}, key.publicKey() + "k", Kind::keyConstruction},
        {"empty key", {"not json", signature}, "", Kind::keyConstruction},
        {"other key", {manifest, signature}, other.publicKey(), Kind::corruptFile},
        {"one byte changed", {flipped, signature}, key.publicKey(), Kind::corruptFile},
        {"white space added", {spaced, signature}, key.publicKey(), Kind::corruptFile},
        {"unsigned malformed JSON", {broken, signature}, key.publicKey(), Kind::corruptFile},
        {"signature changed", {manifest, badSignature}, key.publicKey(), Kind::corruptFile},
        {"signature of 63 bytes", {manifest, signature.substr(0, 63)}, key.publicKey(), Kind::corruptFile},
        {"signature of 65 bytes", {manifest, signature + "x"}, key.publicKey(), Kind::corruptFile},
        {"no signature", {manifest, ""}, key.publicKey(), Kind::corruptFile},
    };
    for (const auto& c : cases) EXPECT_EQ(verify(c.envelope, c.key).kind, c.expected) << c.what;
}

// Covers the step before verification, where strict base64, valid UTF-8 and the size limit are
// enforced. The cases that decode are also verified, to show that the signature survives the trip.
TEST(CatalogEnvelope, DecodesStrictlyAndIgnoresOtherMembers) {
    const test::SigningKey key;
    const auto manifest = validRelease().dump();
    const auto signature = platform::encodeBase64(key.sign(manifest));
    const auto envelope = [&](json extra = json::object()) {
        json value = {{"manifest", manifest}, {"signature", signature}};
        // update() overwrites members that already exist, so passing "signature" replaces the good
        // one, while other names are added beside it.
        value.update(extra);
        return value.dump();
    };
    // An envelope of exactly `size` bytes, padded by a member that is ignored.
    const auto ofSize = [&](std::size_t size) {
        // Measures the envelope with empty padding and fills the difference with spaces, which
        // take one byte each in JSON. The requested size must be no smaller than that envelope, or
        // the unsigned subtraction wraps around.
        const auto bytes = envelope({{"padding", std::string(size - envelope({{"padding", ""}}).size(), ' ')}});
        EXPECT_EQ(bytes.size(), size);
        return bytes;
    };
    // The line break is escaped in the JSON and returns as a real one after parsing, so it is the
    // base64 step that must refuse it.
    const auto spaced = signature.substr(0, 20) + "\n" + signature.substr(20);
    std::string unpadded = signature;
    while (unpadded.back() == '=') unpadded.pop_back();

    // The size limit is inclusive and is checked before parsing: one byte over it gives
    // corruptFile even for a run of braces that would otherwise be a decoding error.
    const struct {
        const char* what;
        std::string bytes;
        std::optional<Kind> expected;
    } cases[] = {
        {"good", envelope(), std::nullopt},
        {"extra members", envelope({{"kind", "catalog"}, {"signatures", json::array()}}), std::nullopt},
        {"no manifest", json{{"signature", signature}}.dump(), Kind::decoding},
        {"no signature", json{{"manifest", manifest}}.dump(), Kind::decoding},
        {"manifest not a string", json{{"manifest", validRelease()}, {"signature", signature}}.dump(), Kind::decoding},
        {"signature with a line break", envelope({{"signature", spaced}}), Kind::decoding},
        {"signature without padding", envelope({{"signature", unpadded}}), Kind::decoding},
        {"signature in URL-safe base64", envelope({{"signature", std::string(86, '_') + "=="}}), Kind::decoding},
        {"not JSON", "manifest", Kind::decoding},
        {"a JSON string", "\"manifest\"", Kind::decoding},
        {"ill-formed UTF-8", "{\"manifest\": \"\xC3\x28\", \"signature\": \"\"}", Kind::decoding},
        {"4 MiB", ofSize(CatalogEnvelope::maxBytes), std::nullopt},
        {"4 MiB + 1", ofSize(CatalogEnvelope::maxBytes + 1), Kind::corruptFile},
        {"4 MiB + 1 of garbage", std::string(CatalogEnvelope::maxBytes + 1, '{'), Kind::corruptFile},
    };
    for (const auto& c : cases) {
        // Stays empty unless something below throws, which is how a pass is recorded.
        std::optional<Kind> kind;
        try {
            const auto decoded = CatalogEnvelope::decode(c.bytes);
            EXPECT_EQ(decoded.manifest, manifest) << c.what;
            EXPECT_EQ(CatalogRelease::verified(decoded, key.publicKey()).revision, 7) << c.what;
        } catch (const CatalogError& error) {
            kind = error.kind();
        }
        // Prints the size instead of the content, as some inputs are over 4 MiB.
        EXPECT_EQ(kind, c.expected) << c.what << " (" << c.bytes.size() << " bytes)";
    }
}

// Signing applies to the text after JSON unescaping, so an envelope may escape the manifest
// differently without spoiling its signature.
TEST(CatalogEnvelope, SignatureCoversTheUnescapedManifest) {
    const test::SigningKey key;
    const auto manifest = validRelease().dump();
    // The same manifest with every "D" written as \u0044 inside the envelope.
    std::string escaped = json(manifest).dump();
    // The replacement contains no capital D, so searching again from the same position moves on
    // and the loop ends.
    for (std::size_t at = escaped.find('D'); at != std::string::npos; at = escaped.find('D', at))
        escaped.replace(at, 1, "\\u0044");
    // Joined by hand because dump() would write each D plainly again. The escaped text already
    // carries its own quotes.
    const auto bytes =
        "{\"signature\": \"" + platform::encodeBase64(key.sign(manifest)) + "\", \"manifest\": " + escaped + "}";
    const auto decoded = CatalogEnvelope::decode(bytes);
    EXPECT_EQ(decoded.manifest, manifest);
    EXPECT_EQ(CatalogRelease::verified(decoded, key.publicKey()).cards[0].id, "Duo");
}

TEST(LiveCatalog, HexIsLowerCaseTwoDigitsPerByte) {
    // The explicit length is needed because the literal starts with a zero byte, which would
    // otherwise end the string at once. The bytes 0x00 and 0x0f show that leading zeros are kept;
    // 0xa0 and 0xff cover values above 127.
    EXPECT_EQ(LiveCatalog::hex(std::string("\x00\x0f\xa0\xff", 4)), "000fa0ff");
    EXPECT_EQ(LiveCatalog::hex(""), "");
}

}  // namespace
}  // namespace snoozle
