/*
 * Checks a style folder and builds its pipeline when constructed, but leaves the textures on disk
 * until prepare is called. The constructor goes from the folder to the library, then to the list
 * and each listed file, and throws at the first one that fails, so an existing object has a
 * pipeline and a checked list of paths. Dropping the textures keeps both, and prepare can load
 * them again.
 */
#include "effects/CatalogProgram.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>

#include "effects/ProgramTextures.h"
#include "render/RendererError.h"

namespace snoozle {

namespace {

// lstat of `path`: nullopt when nothing is there.
std::optional<struct stat> entry(const std::filesystem::path& path) {
    // lstat does not follow a final symbolic link, so a linked list or texture is not a regular
    // file and is refused as corrupt. Any lstat failure counts as nothing being there.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    return info;
}

}  // namespace

CatalogProgram::CatalogProgram(std::shared_ptr<gpu::Device> device, const std::filesystem::path& directory,
                               const std::shared_ptr<gpu::Library>& vertexLibrary)
    : device_(std::move(device)) {
    const auto folder = entry(directory);
    if (!folder) throw NoSuchFileError(directory);
    if (!S_ISDIR(folder->st_mode)) throw CorruptFileError(directory);

    const auto library = device_->makeLibrary(directory / "effect.metallib");
    gpu::RenderPipelineDescriptor descriptor;
    descriptor.label = "catalogProgram";
    descriptor.vertexFunction = vertexLibrary ? vertexLibrary->makeFunction("foldVertex") : nullptr;
    descriptor.fragmentFunction = library->makeFunction("catalogProgram");
    if (!descriptor.fragmentFunction) throw gpu::Error("The program library has no function \"catalogProgram\".");
    descriptor.colorAttachments[0].pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    pipeline_ = device_->makeRenderPipeline(descriptor);

    const auto listFile = directory / "textures.json";
    const auto list = entry(listFile);
    if (!list) throw NoSuchFileError(listFile);
    // A list of exactly 65536 bytes still passes. The size is tested again after reading, because
    // the file may have grown in between.
    if (!S_ISREG(list->st_mode) || std::uintmax_t(list->st_size) > maxListBytes) throw CorruptFileError(listFile);
    std::ifstream in(listFile, std::ios::binary);
    if (!in) throw NoSuchFileError(listFile);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.size() > maxListBytes) throw CorruptFileError(listFile);

    std::vector<std::string> names;
    try {
        names = ProgramTextures::parse(text);
    } catch (const ProgramTextures::Error& error) {
        if (error.kind == ProgramTextures::Error::Kind::corruptFile) throw CorruptFileError(listFile);
        throw;
    }
    for (const auto& name : names) maps_.push_back(directory / name);
    for (const auto& map : maps_) {
        const auto info = entry(map);
        if (!info) throw NoSuchFileError(map);
        if (!S_ISREG(info->st_mode)) throw CorruptFileError(map);
    }
}

void CatalogProgram::prepare() {
    if (textures_) return;
    const gpu::TextureLoader loader(device_);
    gpu::TextureLoader::Options options;
    options.sRGB = false;
    options.originTopLeft = true;
    // Loaded into a local first, so a throw part way leaves textures_ empty and the next call
    // starts over. An empty list still counts as prepared.
    std::vector<std::shared_ptr<gpu::Texture>> loaded;
    loaded.reserve(maps_.size());
    for (const auto& map : maps_) loaded.push_back(loader.load(map, options));
    textures_ = std::move(loaded);
}

}  // namespace snoozle
