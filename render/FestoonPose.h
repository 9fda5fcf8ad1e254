#pragma once

#include <span>
#include <vector>

#include "render/GarlandSway.h"

namespace snoozle {

// The baked festoon pose combined with the lamp swing, flicker and colour shift.
namespace FestoonPose {

constexpr int frames = 241;
constexpr int entriesPerFrame = 120;
constexpr std::size_t tableEntries = std::size_t(frames) * entriesPerFrame;  // 28,920
constexpr std::size_t tableBytes = tableEntries * 16;                        // 462,720
constexpr int lampCount = 15;
constexpr int outputCount = 135;

// `table` holds `tableEntries` entries; `angles` at least 15.
std::vector<Float4> sample(std::span<const Float4> table, float progress, float time, float aspect,
                           std::span<const float> angles);

}  // namespace FestoonPose

}  // namespace snoozle
