/*
 * Loads the backend configuration from a JSON resource and builds request URLs from it. Decoding
 * checks the form of the site and the key text, while the key itself is first tried when a
 * signature is verified.
 */
#include "catalog/CommerceConfig.h"

#include <fstream>
#include <sstream>

#include "catalog/CatalogError.h"
#include "catalog/JsonReading.h"
#include "platform/Base64.h"

namespace snoozle {

const char* CommerceConfig::fileName(bool production) {
    return production ? "commerce-production.json" : "commerce.json";
}

CommerceConfig CommerceConfig::read(const std::filesystem::path& resources, bool production) {
    const auto file = resources / "Included" / fileName(production);
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    // Streaming an empty file sets the fail bit, so a file of zero bytes is reported as unreadable
    // and not as bad JSON.
    if (!stream || !(bytes << stream.rdbuf()) || stream.bad())
        throw CatalogError::fileSystem("cannot read " + file.string());
    return decode(bytes.str());
}

CommerceConfig CommerceConfig::decode(std::string_view json) {
    const auto object = json_reading::parseObject(json);
    CommerceConfig config;
    const auto site = json_reading::stringMember(object, "site");
    config.site = QUrl(QString::fromStdString(site), QUrl::StrictMode);
    if (!config.site.isValid() || config.site.isRelative() || config.site.host().isEmpty())
        throw CatalogError::decoding("\"site\" is not an absolute URL");
    auto key = platform::decodeBase64(json_reading::stringMember(object, "publicKey"));
    if (!key) throw CatalogError::decoding("\"publicKey\" is not standard base64");
    config.publicKey = std::move(*key);
    config.version = json_reading::stringMember(object, "version");
    return config;
}

// Trailing slashes of the site's path are cut before joining: "/app//" and "v1/pack" give
// "/app/v1/pack", and "/" gives "/v1/pack". `path` should not start with a slash, which would be
// kept as a second one.
QUrl CommerceConfig::endpoint(std::string_view path) const {
    QString base = site.path();
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QUrl url = site;
    url.setPath(base + QLatin1Char('/') + QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())));
    return url;
}

}  // namespace snoozle
