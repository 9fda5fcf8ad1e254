#pragma once

#include <map>
#include <string>

#include "tools/collection/AssetWriters.h"

namespace snoozle::collection::release {

// The generated files of the release collection's asset styles, by file name, one function per
// family of styles. Each writes what its styles need beyond the shared meshes and plates.
std::map<std::string, Bytes> sharedAssets();   // the textures every frame may bind
std::map<std::string, Bytes> doorAssets();     // stone gates, blast doors, specter traps
std::map<std::string, Bytes> clothAssets();    // zippers, silk, mercury
std::map<std::string, Bytes> blockAssets();    // bricks, blockfall, studio blinds, slime, the festoon room
std::map<std::string, Bytes> ballAssets();     // basketball, football
std::map<std::string, Bytes> paperAssets();    // paper, paper crane, studio origami, studio mirror
std::map<std::string, Bytes> weatherAssets();  // sand, dust, spruce, garland
std::map<std::string, Bytes> iceAssets();      // frozen lake, cold day, winter, snowfall
std::map<std::string, Bytes> liquidAssets();   // blood, venom

// Every family's files together; a name two families write is an error (std::logic_error).
std::map<std::string, Bytes> releaseAssets();

}  // namespace snoozle::collection::release
