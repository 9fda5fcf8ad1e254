#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle::collection::release {

std::map<std::string, Bytes> liquidAssets() { return {}; }

}  // namespace snoozle::collection::release
