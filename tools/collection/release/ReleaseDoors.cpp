#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle::collection::release {

std::map<std::string, Bytes> doorAssets() { return {}; }

}  // namespace snoozle::collection::release
