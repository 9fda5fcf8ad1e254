#pragma once

#include <map>
#include <string>

#include "tools/collection/AssetWriters.h"

namespace snoozle::collection::release {

// The plate sequences of the release collection, by file name ("spruce.plate" → its bytes). The
// first frame of each is clear (alpha 0), the last covers the screen (alpha 1).
std::map<std::string, Bytes> releasePlates();

}  // namespace snoozle::collection::release
