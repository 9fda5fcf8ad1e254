/*
 * Turns JSON text into a list of texture file names, keeping their order and any duplicates.
 * `parse` checks the structure first, then the count, then each name through `validName`, so the
 * first failing stage decides the error kind.
 */
#include "effects/ProgramTextures.h"

#include <nlohmann/json.hpp>

#include "catalog/CatalogRelease.h"

namespace snoozle {

bool ProgramTextures::validName(std::string_view name) {
    // Splits at the last dot, so any earlier dot is left in the stem for `safeStem` to judge.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    const std::string_view extension = name.substr(dot + 1);
    if (extension != "png" && extension != "jpg" && extension != "ktx") return false;
    return CatalogRelease::safeStem(name.substr(0, dot));
}

std::vector<std::string> ProgramTextures::parse(std::string_view text) {
    // The final `false` turns parse exceptions off; malformed text gives a discarded value
    // instead.
    const auto json = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (json.is_discarded() || !json.is_array()) throw Error(Error::Kind::decoding, "textures.json is not a list");
    std::vector<std::string> names;
    for (const auto& entry : json) {
        if (!entry.is_string()) throw Error(Error::Kind::decoding, "textures.json holds a value that is not a name");
        names.push_back(entry.get<std::string>());
    }
    if (names.size() > maxNames) throw Error(Error::Kind::corruptFile, "textures.json names more than 8 textures");
    for (const auto& name : names)
        if (!validName(name)) throw Error(Error::Kind::corruptFile, "textures.json holds an invalid name");
    return names;
}

}  // namespace snoozle
