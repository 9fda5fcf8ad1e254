// Property lists (XML and binary) and the curtain rig read from them.
#include <cstdlib>

#include "render/CurtainDrape.h"
#include "render/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::span<const uint8_t> bytes(data, size);
    (void)snoozle::PropertyList::decode(bytes);
    (void)snoozle::PropertyList::decodeXML(bytes);
    const auto rig = snoozle::CurtainDrape::read(bytes);
    if (rig && rig->displacements.size() != std::size_t(rig->columns) * 8 * std::size_t(rig->rows)) abort();
    return 0;
}
