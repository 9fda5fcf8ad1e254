/*
 * Gathers the maps of all the asset families into one, keyed by file name.
 */
#include "tools/collection/release/ReleaseAssets.h"

#include <stdexcept>

namespace snoozle::collection::release {

std::map<std::string, Bytes> releaseAssets() {
    std::map<std::string, Bytes> all;
    // Each returned map lives until its inner loop ends, so its bytes can be moved out.
    for (auto family : {sharedAssets, doorAssets, clothAssets, blockAssets, ballAssets, paperAssets, weatherAssets, iceAssets,
                        liquidAssets})
        for (auto& [name, bytes] : family())
            if (!all.emplace(name, std::move(bytes)).second) throw std::logic_error(name + " is written twice");
    return all;
}

}  // namespace snoozle::collection::release
