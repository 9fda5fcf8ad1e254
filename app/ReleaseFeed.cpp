#include "app/ReleaseFeed.h"

#include <QByteArray>
#include <QUrl>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <memory>

namespace snoozle {
namespace {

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

std::optional<std::string> ReleaseFeed::decodeBase64(const std::string& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded.toStdString();
}

bool ReleaseFeed::verifySignature(const std::string& message, const std::string& signature, const std::string& publicKey) {
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    publicKey.size()),
        &EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

std::optional<ReleaseFeed::Entry> ReleaseFeed::verify(const std::string& document, const std::string& publicKey) {
    if (document.size() > maxBytes) return std::nullopt;
    const auto envelope = nlohmann::json::parse(document, nullptr, false);
    if (!envelope.is_object()) return std::nullopt;
    const auto payloadText = optionalString(envelope, "payload", maxBytes);
    const auto signatureText = optionalString(envelope, "signature", 256);
    if (!payloadText || !signatureText) return std::nullopt;
    const auto payload = decodeBase64(*payloadText);
    const auto signature = decodeBase64(*signatureText);
    if (!payload || !signature || !verifySignature(*payload, *signature, publicKey)) return std::nullopt;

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
    if (body.contains("build")) {
        const auto build = optionalString(body, "build", 32);
        if (!build || (!build->empty() && !plainVersion(*build))) return std::nullopt;
        entry.build = *build;
    }
    entry.notes = optionalString(body, "notes", 4000).value_or("");
    return entry;
}

}  // namespace snoozle
