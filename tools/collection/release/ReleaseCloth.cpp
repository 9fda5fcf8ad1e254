#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle::collection::release {

std::map<std::string, Bytes> clothAssets() { return {}; }

}  // namespace snoozle::collection::release
