/*
 * Finds an installed effect pack without contacting the backend. A lookup settles on a version,
 * opens that version's folder and accepts it when the stored envelope verifies with the configured
 * key and the library file is there. The result is not kept, so each lookup reads and verifies
 * again.
 */
#include "catalog/CollectionPack.h"

#include <QFile>

#include "catalog/LiveCatalog.h"
#include "platform/Paths.h"

namespace snoozle {

bool CollectionPack::usableVersion(const std::string& version) {
    if (version.empty() || version.size() > 24) return false;
    for (const char c : version) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

const std::filesystem::path& CollectionPack::root() {
    static const std::filesystem::path folder = platform::applicationSupport() / "SandboxCollection";
    return folder;
}

std::optional<std::filesystem::path> CollectionPack::installed(const std::filesystem::path& in,
                                                               const std::optional<std::string>& version) {
    try {
        CommerceConfig config = CommerceConfig::read(platform::applicationResources(), LiveCatalog::production());
        if (version) {
            config.version = *version;
        } else if (const auto active = LiveCatalog::active()) {
            config.version = active->release().paidVersion;
        }
        // The check comes before the version joins the path, so text such as "../1" cannot lead
        // out of `in`; "12" passes and "12a" does not.
        if (!usableVersion(config.version)) return std::nullopt;
        const auto folder = in / config.version;
        QFile file(QString::fromStdString((folder / "release.json").string()));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        verify(Envelope::decode(file.readAll().toStdString()), config);
        std::error_code ec;
        if (!std::filesystem::exists(folder / "Collection.metallib", ec)) return std::nullopt;
        return folder;
    } catch (const std::exception&) {
        // An unreadable configuration, a malformed envelope and a failed signature look the same
        // to the caller: no pack.
        return std::nullopt;
    }
}

std::optional<std::filesystem::path> CollectionPack::installed() { return installed(root(), std::nullopt); }

}  // namespace snoozle
