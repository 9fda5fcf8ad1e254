// Program texture lists: any input is either refused with an error or gives at most 8 valid names.
#include <cstdlib>
#include <string_view>

#include "effects/ProgramTextures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        const auto names = snoozle::ProgramTextures::parse(std::string_view(reinterpret_cast<const char*>(data), size));
        if (names.size() > snoozle::ProgramTextures::maxNames) abort();
        for (const auto& name : names)
            if (!snoozle::ProgramTextures::validName(name) || name.find('/') != std::string::npos) abort();
    } catch (const snoozle::ProgramTextures::Error&) {
    }
    return 0;
}
