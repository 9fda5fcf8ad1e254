/*
 * Turns a signed envelope into a release, or throws. verified builds the key, checks the signature
 * over the exact manifest text, and only then lets decodeCheckedRelease parse it. Parsing in
 * decodeRelease settles names and types, while withinLimits settles values and how they fit
 * together, so no half-checked release gets out.
 */
#include "catalog/CatalogRelease.h"

#include <QString>
#include <QTextBoundaryFinder>

#include <set>

#include "catalog/CatalogError.h"
#include "catalog/CatalogReleaseDecoding.h"
#include "catalog/JsonReading.h"
#include "platform/Ed25519.h"

namespace snoozle {
namespace {

using namespace json_reading;

// True for an empty text, so callers check for that themselves.
bool allDigits(std::string_view text) {
    for (const unsigned char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// Capital hex digits are refused: digests are compared as text, and the archive's digest also
// names its cache folder.
bool isDigest(std::string_view text) {
    if (text.size() != 64) return false;
    for (const unsigned char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// User-perceived characters, counting no further than `limit + 1`.
std::size_t graphemeCount(const std::string& text, std::size_t limit) {
    const QString string = QString::fromStdString(text);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, string);
    std::size_t count = 0;
    while (count <= limit && finder.toNextBoundary() != -1) ++count;
    return count;
}

CatalogRelease::Card decodeCard(const nlohmann::json& value) {
    if (!value.is_object()) throw CatalogError::decoding("a card is not an object");
    CatalogRelease::Card card;
    card.id = stringMember(value, "id");
    card.name = stringMember(value, "name");
    const auto access = stringMember(value, "access");
    if (access == "free")
        card.access = CatalogRelease::Card::Access::free;
    else if (access == "paid")
        card.access = CatalogRelease::Card::Access::paid;
    else
        throw CatalogError::decoding("\"access\" is neither \"free\" nor \"paid\"");
    card.program = optionalStringMember(value, "program");
    return card;
}

CatalogRelease decodeRelease(std::string_view manifest) {
    const auto object = parseObject(manifest);
    CatalogRelease release;
    release.abi = integerMember(object, "abi");
    release.revision = integerMember(object, "revision");
    release.paidVersion = stringMember(object, "paidVersion");
    for (const auto& card : arrayMember(object, "cards")) release.cards.push_back(decodeCard(card));
    const auto& archive = objectMember(object, "archive");
    release.archive.sha256 = stringMember(archive, "sha256");
    release.archive.bytes = integerMember(archive, "bytes");
    for (const auto& chunk : arrayMember(archive, "chunks")) release.archive.chunks.push_back(string(chunk, "a chunk"));
    return release;
}

bool withinLimits(const CatalogRelease& release) {
    if (release.abi != 1 || release.revision <= 0 || release.cards.empty()) return false;
    if (release.paidVersion.empty() || release.paidVersion.size() > 24 || !allDigits(release.paidVersion)) return false;

    std::set<std::string_view> ids;
    // The views point into release.cards, which does not change while the set lives; a repeated id
    // makes the set smaller than the list.
    for (const auto& card : release.cards) ids.insert(card.id);
    if (ids.size() != release.cards.size()) return false;

    for (const auto& card : release.cards) {
        if (card.id.empty()) return false;
        // "fx.glow" needs a program and a valid stem "glow"; "fx." alone fails because the stem is
        // empty.
        if (card.id.starts_with("fx.") && (!card.program || !CatalogRelease::safeStem(std::string_view(card.id).substr(3))))
            return false;
        // Counted as a reader sees them, so an emoji of several code points is one character of
        // the 100.
        if (card.name.empty() || graphemeCount(card.name, 100) > 100) return false;
        // The stem rule leaves out '.' and '/', so a program name cannot lead outside its parent
        // folder.
        if (card.program && !CatalogRelease::safeStem(*card.program)) return false;
    }

    const auto& archive = release.archive;
    if (!isDigest(archive.sha256)) return false;
    // Comes before the division: the upper limit keeps the rounding sum from overflowing.
    if (archive.bytes < 1 || archive.bytes > CatalogRelease::maxArchiveBytes) return false;
    // Rounds up: 8388609 bytes, one more than a piece, give (8388609 + 8388607) / 8388608 = 2
    // pieces, and 1 GiB gives 128.
    const auto pieces = (archive.bytes + CatalogRelease::pieceBytes - 1) / CatalogRelease::pieceBytes;
    if (static_cast<int64_t>(archive.chunks.size()) != pieces) return false;
    for (const auto& chunk : archive.chunks)
        if (!isDigest(chunk)) return false;
    return true;
}

}  // namespace

bool CatalogRelease::safeStem(std::string_view text) {
    if (text.empty() || text.size() > 80) return false;
    for (const unsigned char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

CatalogRelease decodeCheckedRelease(std::string_view manifest) {
    auto release = decodeRelease(manifest);
    // Values out of range count as a corrupt file, unlike JSON of the wrong shape, which has
    // already thrown a decoding error.
    if (!withinLimits(release)) throw CatalogError::corruptFile();
    return release;
}

CatalogRelease CatalogRelease::verified(const CatalogEnvelope& envelope, std::string_view key) {
    const auto publicKey = platform::Ed25519PublicKey::fromRaw(key);
    if (!publicKey) throw CatalogError::keyConstruction();
    if (!publicKey->verifies(envelope.signature, envelope.manifest)) throw CatalogError::corruptFile();
    return decodeCheckedRelease(envelope.manifest);
}

}  // namespace snoozle
