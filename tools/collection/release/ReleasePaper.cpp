#include "tools/collection/release/ReleaseAssets.h"

namespace snoozle::collection::release {

std::map<std::string, Bytes> paperAssets() { return {}; }

}  // namespace snoozle::collection::release
