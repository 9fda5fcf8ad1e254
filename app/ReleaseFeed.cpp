/*
 * Checks a signed JSON envelope and turns its payload into an Entry. The signature is verified
 * over the decoded payload bytes, and those same bytes are then parsed, so key order or spacing in
 * the payload's JSON never has to be reproduced. A bad envelope, signature, version, build or url
 * gives no entry, with no hint of which check failed.
 */
#include "app/ReleaseFeed.h"

#include <QUrl>

#include <nlohmann/json.hpp>

#include "platform/Base64.h"
#include "platform/Ed25519.h"

namespace snoozle {
namespace {

// Takes digits and single dots, at most 32 characters: "1.2.0" passes, while "", ".5", "1..2" and
// "1.2b" do not.
bool plainVersion(const std::string& text) {
    if (text.empty() || text.size() > 32 || text.front() == '.' || text.back() == '.') return false;
    for (const char c : text)
        if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
    return text.find("..") == std::string::npos;
}

std::optional<std::string> optionalString(const nlohmann::json& object, const char* key, std::size_t maxLength) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    auto value = it->get<std::string>();
    if (value.size() > maxLength) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ReleaseFeed::Entry> ReleaseFeed::verify(const std::string& document, const std::string& publicKey) {
    if (document.size() > maxBytes) return std::nullopt;
    // With exceptions off, malformed JSON parses to a discarded value, which is not an object and
    // so ends at the next check.
    const auto envelope = nlohmann::json::parse(document, nullptr, false);
    if (!envelope.is_object()) return std::nullopt;
    const auto payloadText = optionalString(envelope, "payload", maxBytes);
    const auto signatureText = optionalString(envelope, "signature", 256);
    if (!payloadText || !signatureText) return std::nullopt;
    const auto payload = platform::decodeBase64(*payloadText);
    const auto signature = platform::decodeBase64(*signatureText);
    const auto key = platform::Ed25519PublicKey::fromRaw(publicKey);
    if (!payload || !signature || !key || !key->verifies(*signature, *payload)) return std::nullopt;

    // Only signed bytes are read from here on.
    const auto body = nlohmann::json::parse(*payload, nullptr, false);
    if (!body.is_object()) return std::nullopt;
    Entry entry;
    const auto version = optionalString(body, "version", 32);
    const auto url = optionalString(body, "url", 2048);
    if (!version || !plainVersion(*version) || !url) return std::nullopt;
    const QUrl link(QString::fromStdString(*url), QUrl::StrictMode);
    if (!link.isValid() || link.scheme() != QLatin1String("https") || link.host().isEmpty()) return std::nullopt;
    entry.version = *version;
    entry.url = *url;
    // An absent or empty build is accepted and leaves the field empty, but a wrongly typed one,
    // such as the number 42 instead of "42", rejects the whole entry.
    if (body.contains("build")) {
        const auto build = optionalString(body, "build", 32);
        if (!build || (!build->empty() && !plainVersion(*build))) return std::nullopt;
        entry.build = *build;
    }
    // Notes are optional text: a wrong type or more than 4000 bytes gives empty notes instead of
    // losing the release.
    entry.notes = optionalString(body, "notes", 4000).value_or("");
    return entry;
}

}  // namespace snoozle
