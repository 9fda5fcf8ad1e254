// snoozle-pack-shaders --output <file> [--function <name> <vertex|fragment|compute> <module.spv>]...
//                      [--alias <alias> <name> <variant>]...
// Packs SPIR-V modules compiled with their entry point renamed to <name> into one shader library.
#include <charconv>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "gpu/ShaderLibraryFile.h"

using snoozle::gpu::FunctionStage;
using snoozle::gpu::ShaderLibraryFile;

namespace {

// Returns the exit code, so that main can print the help and leave in one statement.
int usage() {
    std::cerr << "usage: snoozle-pack-shaders --output <file> [--function <name> <vertex|fragment|compute> <module.spv>]..."
                 " [--alias <alias> <name> <variant>]...\n";
    return 2;
}

// Fills words with the file's content and returns false unless it is a non-empty run of whole
// 32-bit words that begins with the SPIR-V magic number. The number is compared in the machine's
// own byte order, so a module stored in the opposite order is refused. The test for an empty file
// must come before words[0] is read.
bool readModule(const std::string& path, std::vector<uint32_t>& words) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || bytes.size() % 4 != 0) return false;
    words.resize(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), bytes.size());
    return words[0] == 0x07230203;
}

}  // namespace

int main(int argc, char** argv) {
    std::string output;
    ShaderLibraryFile library;
    // Maps a path to its index in library.modules, so functions that name the same file share one
    // stored module. Paths are compared as written: two spellings of one file are loaded twice.
    std::map<std::string, std::size_t> moduleByPath;
    struct Alias {
        std::string alias, name;
        uint32_t variant;
    };
    // Aliases wait here until the arguments are all read, so an alias may stand before the
    // function it names.
    std::vector<Alias> aliases;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The bound makes sure the value exists; an option with too few values falls through to
        // the usage text.
        if (arg == "--output" && i + 1 < argc) {
            output = argv[++i];
        } else if (arg == "--function" && i + 3 < argc) {
            ShaderLibraryFile::Function function;
            function.name = argv[++i];
            function.entryPoint = function.name;
            const std::string stage = argv[++i];
            const std::string path = argv[++i];
            if (stage == "vertex") function.stage = FunctionStage::Vertex;
            else if (stage == "fragment") function.stage = FunctionStage::Fragment;
            else if (stage == "compute") function.stage = FunctionStage::Compute;
            else return usage();
            auto found = moduleByPath.find(path);
            if (found == moduleByPath.end()) {
                std::vector<uint32_t> words;
                if (!readModule(path, words)) {
                    std::cerr << "snoozle-pack-shaders: " << path << ": not a SPIR-V module\n";
                    return 1;
                }
                // The size before the push is the index the new module is about to get, so this
                // line must precede push_back.
                found = moduleByPath.emplace(path, library.modules.size()).first;
                library.modules.push_back(std::move(words));
            }
            function.module = static_cast<uint32_t>(found->second);
            library.functions.push_back(std::move(function));
        } else if (arg == "--alias" && i + 3 < argc) {
            uint32_t variant = 0;
            const std::string_view text(argv[i + 3]);
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), variant);
            // The whole text must be a number that fits 32 bits: "12x", "-1", an empty text and
            // "4294967296" are refused.
            if (error != std::errc() || end != text.data() + text.size()) return usage();
            aliases.push_back({argv[i + 1], argv[i + 2], variant});
            i += 3;
        } else {
            return usage();
        }
    }
    if (output.empty() || library.functions.empty()) return usage();
    for (const auto& [alias, name, variant] : aliases) {
        const ShaderLibraryFile::Function* target = nullptr;
        for (const auto& function : library.functions) {
            // The search does not stop at the first match, so the last function of that name wins.
            // Aliases added in earlier rounds are in the list too, so one alias can name another
            // given before it.
            if (function.name == name) target = &function;
        }
        if (!target) {
            std::cerr << "snoozle-pack-shaders: alias " << alias << " names no function " << name << "\n";
            return 1;
        }
        // A copy is needed because push_back may move the vector's elements and leave target
        // dangling. It keeps the module, stage and entry point, so an alias differs only in name
        // and variant.
        auto copy = *target;
        copy.name = alias;
        copy.variant = variant;
        library.functions.push_back(std::move(copy));
    }
    const auto bytes = library.serialize();
    try {
        // Runs before a file is touched, so a library that fails to parse leaves the existing
        // output as it was.
        ShaderLibraryFile::parse(bytes, output);  // the same checks every reader makes
    } catch (const std::exception& error) {
        std::cerr << "snoozle-pack-shaders: " << error.what() << "\n";
        return 1;
    }
    // Writing beside the output and renaming afterwards keeps a half-written library from
    // appearing under the final name.
    const std::string temporary = output + ".tmp";
    {
        // The enclosing block closes the file before it is renamed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::cerr << "snoozle-pack-shaders: cannot write " << output << "\n";
            return 1;
        }
    }
    if (std::rename(temporary.c_str(), output.c_str()) != 0) {
        std::cerr << "snoozle-pack-shaders: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
