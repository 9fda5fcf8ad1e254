/*
 * Draws one frame of a fold style over a source picture by encoding GPU commands. The constructor
 * decides which renderers exist, depending on the pack and the catalog snapshot. encode() then
 * tries them in a fixed order: catalog programs, the included materials, Spectral, the catalog
 * renderer and last the generic fold, whose blur levels are kept between frames of the same source
 * texture. Because that cache goes by the texture's identity, sourceContentsChanged() has to be
 * called when a texture's pixels change in place. renderImage() sends a single frame through the
 * same encode() and waits for the result.
 */
#include "render/EffectEngine.h"

#include <array>
#include <cstring>
#include <string>

#include "platform/Paths.h"
#include "render/EffectMotion.h"
#include "render/FrameBytes.h"
#include "render/RendererError.h"

namespace snoozle {

namespace {

std::shared_ptr<gpu::RenderPipeline> makeFoldPipeline(gpu::Device& device, const gpu::Library& library) {
    gpu::RenderPipelineDescriptor descriptor;
    descriptor.label = library.name() + ": foldVertex+foldFragment";
    descriptor.vertexFunction = library.makeFunction("foldVertex");
    descriptor.fragmentFunction = library.makeFunction("foldFragment");
    // A library that lacks either function counts as a damaged file, so construction fails here
    // and not at the first draw.
    if (!descriptor.vertexFunction || !descriptor.fragmentFunction) throw CorruptFileError();
    descriptor.colorAttachments[0].pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    return device.makeRenderPipeline(descriptor);
}

// A pass whose draw writes every pixel: a clear before it would be overwritten anyway.
gpu::RenderPassDescriptor coveringPass(const gpu::RenderPassDescriptor& pass) {
    // Works on a copy, so the caller's pass keeps its clear. Load actions other than Clear stay as
    // they are.
    gpu::RenderPassDescriptor covering = pass;
    if (covering.colorAttachments[0].loadAction == gpu::LoadAction::Clear)
        covering.colorAttachments[0].loadAction = gpu::LoadAction::DontCare;
    return covering;
}

bool isIncludedCard(const std::optional<CatalogRelease::Card>& card) {
    return card && card->access == CatalogRelease::Card::Access::free;
}

// Quarter-size sigmas of the four blur levels, per pixel of the small texture's height.
constexpr std::array<float, 4> blurFactors{0.003f, 0.012f, 0.04f, 0.14f};
// Each level is blurred at the lowest resolution where its sigma still spans this many pixels,
// which keeps it within 2/255 of the exact Gaussian at the quarter size.
constexpr float smallestWorkingSigma = 2.4f;

}  // namespace

EffectEngine::EffectEngine(std::shared_ptr<gpu::Device> device, std::optional<std::filesystem::path> pack,
                           std::shared_ptr<gpu::Library> shaderLibrary, std::optional<CatalogSnapshot> snapshot,
                           const CatalogRenderers& renderers)
    : snapshot_(std::move(snapshot)), hasPack_(pack.has_value()) {
    if (!device) throw RendererError::unavailable();
    commands_ = device->makeCommandQueue();
    if (!commands_) throw RendererError::unavailable();
    // The parameter is empty from here on; the rest of the constructor has to use device_.
    device_ = std::move(device);
    downsample_ = std::make_unique<gpu::ImageBilinearScale>(device_);

    const auto includedFolder =
        (snapshot_ ? snapshot_->resources() : platform::applicationResources()) / "Included";

    auto library = shaderLibrary;
    // A library passed in wins over the one on disk. Otherwise the pack's collection is loaded, or
    // the included library when there is no pack.
    if (!library) library = device_->makeLibrary(pack ? *pack / "Collection.metallib" : includedFolder / "Included.metallib");

    pipeline_ = makeFoldPipeline(*device_, *library);

    if (pack) {
        // Each factory may be empty. The renderer then stays null, and encode() passes over its
        // step.
        if (renderers.spectral)
            spectral_ = renderers.spectral(device_, library, gpu::PixelFormat::BGRA8Unorm, *pack);
        if (renderers.catalog) catalog_ = renderers.catalog(device_, library, gpu::PixelFormat::BGRA8Unorm, *pack);
        // With a pack, `library` holds the pack's shaders, so the included library is loaded as
        // well: the free "Duo" and the included materials draw with it. Without a pack one library
        // serves both.
        auto builtIn = device_->makeLibrary(includedFolder / "Included.metallib");
        freeFold_ = makeFoldPipeline(*device_, *builtIn);
        included_ = std::make_unique<IncludedMaterials>(device_, builtIn, includedFolder);
    } else {
        included_ = std::make_unique<IncludedMaterials>(device_, library, includedFolder);
    }

    if (snapshot_) {
        for (const auto& mode : snapshot_->modes()) {
            if (!mode.foldStyle) continue;
            const auto card = snapshot_->card(*mode.foldStyle);
            if (!card || !card->program) continue;
            // A card that is not free has its program in the pack and is skipped when there is
            // none; a free card's program comes from the snapshot's resources. One unsafe stem
            // makes the whole constructor throw.
            const bool packCard = !isIncludedCard(card);
            if (packCard && !pack) continue;
            // The stem names a folder: take none but a safe one.
            if (!CatalogRelease::safeStem(*card->program)) throw CorruptFileError();
            const auto folder = (packCard ? *pack : snapshot_->resources()) / "Programs" / *card->program;
            if (renderers.program) programs_[*mode.foldStyle] = renderers.program(device_, folder, library);
        }
    }
    // What this engine compiled, for the next start.
    device_->savePipelineCache();
}

EffectEngine::~EffectEngine() = default;

void EffectEngine::dropHeavyTextures() {
    if (spectral_) spectral_->dropTextures();
    if (catalog_) catalog_->releaseTextures();
}

// Returns false when the style cannot be drawn here, and true once its commands are encoded, which
// is before the GPU has run them. With a clock, the clock's pose takes the place of `progress`.
bool EffectEngine::encode(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                          const gpu::RenderPassDescriptor& destination, const FoldStyle& style, float progress,
                          float strength, float velocity, float aspect, LiveEffectClock* clock, bool handSorting) {
    if (!source) return false;

    // 1. A program whose style is no longer drawn gives up its textures.
    if (usingProgram_ && usingProgram_->rawValue() != style.rawValue()) {
        if (auto it = programs_.find(*usingProgram_); it != programs_.end()) it->second->dropTextures();
        usingProgram_.reset();
        // The failure mark belongs to the style just left, so coming back to that style calls
        // prepare() again.
        programFailed_ = false;
    }

    // 2. Catalog programs.
    if (auto it = programs_.find(style); it != programs_.end()) {
        usingProgram_ = style;
        auto& program = *it->second;
        const float p = clock ? clock->pose(progress) : progress;
        const FrameParameters frame{p, strength, velocity, aspect};
        const auto timing = EffectTiming::of(clock, p);
        // A program that failed to load is not tried again until its textures were dropped.
        if (programFailed_) return false;
        // prepare() may throw anything. The exception ends here, so a broken program costs its own
        // style and the caller just gets false.
        try {
            program.prepare();
        } catch (...) {
            programFailed_ = true;
            return false;
        }
        auto encoder = command.makeRenderCommandEncoder(destination);
        if (!encoder) return false;
        encoder->setRenderPipeline(program.pipeline());
        encoder->setFragmentBytes(&frame, sizeof(frame), 0);
        encoder->setFragmentBytes(&timing, sizeof(timing), 4);
        encoder->setFragmentTexture(source, 0);
        const auto textures = program.textures();
        // Slot 0 holds the source, so the program's texture i goes to slot i + 1. Textures beyond
        // the last slot are left out.
        for (std::size_t i = 0; i < textures.size() && i + 1 < gpu::binding::textureSlots; ++i)
            encoder->setFragmentTexture(textures[i], uint32_t(i + 1));
        encoder->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
        encoder->endEncoding();
        return true;
    }

    // 3. A published style draws only through its program.
    if (style.kind() == FoldStyle::Case::published) return false;

    // 4. The built-in styles.
    const auto card = snapshot_ ? snapshot_->card(style) : std::nullopt;
    const bool includedCard = isIncludedCard(card);
    bool builtIn;
    // With a pack, a free card must be an included style, and other styles go on to the steps
    // below. Without one, nothing but included styles is drawn, and a snapshot, if present, must
    // also list the style as free.
    if (hasPack_) {
        builtIn = includedCard;
        if (builtIn && !style.isIncluded()) return false;
    } else {
        if (!style.isIncluded() || (snapshot_ && !includedCard)) return false;
        builtIn = true;
    }
    const auto raw = style.rawValue();
    // With a pack but no snapshot there is no card, so builtIn is false and these two styles go on
    // to the catalog renderer instead.
    if (builtIn && (raw == "Origami" || raw == "Curtains")) {
        if (!included_) return false;
        return included_->encode(command, source, destination, style, progress, strength, velocity, aspect, clock);
    }

    // 5. Spectral.
    if (raw == "Spectral" && spectral_) {
        // The other renderers' textures are given up before this one draws, so the large sets are
        // not held side by side. The generic fold makes its blur textures again when it next needs
        // them.
        if (catalog_) catalog_->releaseTextures();
        smallTexture_.reset();
        blurTextures_.clear();
        blurs_.clear();
        pyramidValid_ = false;
        return spectral_->encode(command, source, destination, progress, strength, velocity, clock);
    }

    // 6. Catalog styles.
    if (style.catalogFragment() && catalog_) {
        if (spectral_) spectral_->dropTextures();
        smallTexture_.reset();
        blurTextures_.clear();
        blurs_.clear();
        pyramidValid_ = false;
        return catalog_->encode(command, source, destination, style, progress, strength, velocity, clock, handSorting);
    }

    // 7. The generic fold.
    dropHeavyTextures();
    const float p = clock ? clock->pose(progress) : progress;
    // "Duo" at rest is the desktop itself: one copy instead of the whole fold shader (a plain
    // copy where the formats match, else one sampling pass).
    const auto& target = destination.colorAttachments[0].texture;
    // The shortcut needs equal sizes and single-sampled textures on both sides, since it does no
    // scaling or resolving. If neither copy can be encoded, the fold below draws the frame after
    // all.
    if (raw == "Duo" && p == 0 && target && target->width() == source->width() &&
        target->height() == source->height() && target->sampleCount() == 1 && source->sampleCount() == 1) {
        if (target->pixelFormat() == source->pixelFormat()) {
            if (auto blit = command.makeBlitCommandEncoder()) {
                blit->copyFromTexture(source, target);
                blit->endEncoding();
                return true;
            }
        } else if (downsample_->encode(command, source, target)) {
            return true;
        }
    }
    // The four level slots start out as the source itself, so the shader has a texture in each one
    // at rest, for styles without blur and when the pyramid could not be made.
    std::array<std::shared_ptr<gpu::Texture>, 4> levels{source, source, source, source};
    if (style.usesBlurPyramid() && p > 0) {
        prepareBlurTextures(source);
        if (smallTexture_ && blurTextures_.size() == 4) {
            // Made once per source picture; later frames of the same picture read it again
            // (passes on one queue run in order, so the frames before see their own).
            const bool sameSource = !pyramidSource_.owner_before(source) && !source.owner_before(pyramidSource_);
            // pyramidSource_ is a weak reference, and owner_before compares owners instead of
            // addresses. A new texture that happens to get a freed one's address is therefore not
            // taken for the old picture.
            if (!pyramidValid_ || !sameSource) {
                // Cleared before encoding, so a failure halfway leaves the pyramid invalid: this
                // frame uses the plain source and the next one tries again.
                pyramidValid_ = false;
                bool encoded = downsample_->encode(command, source, smallTexture_);
                // Each level is blurred from the small texture, not from the level before it, so
                // the sigmas do not add up.
                for (std::size_t i = 0; encoded && i < std::min(blurs_.size(), blurTextures_.size()); ++i)
                    encoded = blurs_[i]->encode(command, smallTexture_, blurTextures_[i]);
                if (encoded) {
                    pyramidSource_ = source;
                    pyramidValid_ = true;
                    ++pyramidBuilds_;
                }
            }
            if (pyramidValid_)
                for (std::size_t i = 0; i < 4; ++i) levels[i] = blurTextures_[i];
        }
    }

    // The fold covers every pixel without blending: nothing to clear first.
    auto encoder = command.makeRenderCommandEncoder(coveringPass(destination));
    if (!encoder) return false;
    const FoldParameters frame{p, style.index(), strength, aspect};
    const auto timing = EffectTiming::of(clock, p);
    // Without a clock an empty history is bound, so the shader finds a buffer at index 5 either
    // way.
    const auto& history = clock ? clock->crossings() : LiveEffectClock::emptyHistory();
    encoder->setFragmentBytes(&frame, sizeof(frame), 0);
    encoder->setFragmentBytes(&timing, sizeof(timing), 4);
    encoder->setFragmentBytes(history.data(), history.size() * sizeof(float), 5);

    const bool free = raw == "Duo" && includedCard;
    // freeFold_ exists only with a pack; without one, pipeline_ already comes from the library
    // used for the included styles.
    encoder->setRenderPipeline(free && freeFold_ ? freeFold_ : pipeline_);
    encoder->setFragmentTexture(source, 0);
    for (uint32_t i = 0; i < 4; ++i) encoder->setFragmentTexture(levels[i], i + 1);
    // No vertex buffer is bound: foldVertex has to make the three corners from the vertex index.
    encoder->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    return true;
}

void EffectEngine::prepareBlurTextures(const std::shared_ptr<gpu::Texture>& source) {
    // A quarter of each side, rounded down but at least 1: 1920x1080 gives 480x270, and 3x3 gives
    // 1x1 instead of an empty texture.
    const uint32_t width = std::max<uint32_t>(source->width() / 4, 1);
    const uint32_t height = std::max<uint32_t>(source->height() / 4, 1);
    if (smallTexture_ && smallTexture_->width() == width && smallTexture_->height() == height &&
        smallTexture_->pixelFormat() == source->pixelFormat())
        return;
    pyramidValid_ = false;

    auto descriptor = gpu::TextureDescriptor::texture2D(source->pixelFormat(), width, height, false);
    descriptor.storageMode = gpu::StorageMode::Private;
    descriptor.usage = gpu::TextureUsageShaderRead | gpu::TextureUsageShaderWrite;
    smallTexture_ = device_->makeTexture(descriptor);
    if (smallTexture_) smallTexture_->setLabel("Fold small");
    blurTextures_.clear();
    for (int i = 0; i < 4; ++i) {
        // A texture that cannot be made is left out. encode() checks for exactly four and
        // otherwise draws with the unblurred source.
        if (auto texture = device_->makeTexture(descriptor)) {
            texture->setLabel("Fold blur " + std::to_string(i + 1));
            blurTextures_.push_back(std::move(texture));
        }
    }
    blurs_.clear();
    // The sigmas follow the small texture's height, so they are made anew with it. A height of 270
    // gives 0.81, 3.24, 10.8 and 37.8; at a height of 20 the first would be 0.06 and is raised to
    // 0.1.
    for (float k : blurFactors)
        blurs_.push_back(std::make_unique<gpu::ImageGaussianBlur>(device_, std::max(float(height) * k, 0.1f),
                                                                  smallestWorkingSigma));
}

// Empty until a style with a blur pyramid has been drawn past rest, and again after the blur
// textures were released.
std::vector<float> EffectEngine::blurSigmas() const {
    std::vector<float> sigmas;
    for (const auto& blur : blurs_) sigmas.push_back(blur->sigma());
    return sigmas;
}

QImage EffectEngine::renderImage(const std::shared_ptr<gpu::Texture>& source, const std::shared_ptr<gpu::Texture>& output,
                                 const FoldStyle& style, float progress, float velocity, LiveEffectClock* clock) {
    if (!output) throw RendererError::unavailable();
    const uint32_t width = output->width(), height = output->height();
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = output;
    pass.colorAttachments[0].loadAction = gpu::LoadAction::Clear;
    pass.colorAttachments[0].storeAction = gpu::StoreAction::Store;
    pass.colorAttachments[0].clearColor = {0, 0, 0, 1};

    // Switches the catalog renderer to exact plates for this still and puts the earlier setting
    // back on leaving, also when one of the throws below ends the call.
    struct ExactPlates {
        CatalogRenderer* catalog;
        bool remembered = false;
        explicit ExactPlates(CatalogRenderer* c) : catalog(c) {
            if (catalog) {
                remembered = catalog->exactPlates();
                catalog->setExactPlates(true);
            }
        }
        ~ExactPlates() {
            if (catalog) catalog->setExactPlates(remembered);
        }
    } exact(catalog_.get());

    auto command = commands_->commandBuffer();
    if (!command) throw RendererError::unavailable();
    command->setLabel("Effect still");
    if (!encode(*command, source, pass, style, progress, 1.0f, velocity, float(width) / float(height), clock, false))
        throw RendererError::unavailable();
    if (!command->commit()) throw gpu::Error(command->error());
    // The pixels can be read only after the GPU has finished, so the calling thread blocks here.
    // Errors during the run show up in the status afterwards, separately from a refused commit.
    command->waitUntilCompleted();
    if (command->status() == gpu::CommandBufferStatus::Error) throw gpu::Error(command->error());

    QImage image(int(width), int(height), QImage::Format_RGB32);
    if (image.isNull()) throw RendererError::unavailable();
    std::vector<uint8_t> bytes(std::size_t(width) * height * 4, 0);
    if (!output->getBytes(bytes.data(), std::size_t(width) * 4, gpu::Region::make2D(0, 0, width, height), 0))
        throw RendererError::unavailable();
    // The bytes were read tightly packed, while QImage places its own rows, so each row is copied
    // to where scanLine() says it starts.
    for (uint32_t y = 0; y < height; ++y) {
        auto* line = image.scanLine(int(y));
        std::memcpy(line, bytes.data() + std::size_t(y) * width * 4, std::size_t(width) * 4);
        // BGRX: the fourth byte is not alpha.
        for (uint32_t x = 0; x < width; ++x) line[x * 4 + 3] = 0xFF;
    }
    return image;
}

// No value means there is no catalog renderer to ask, which differs from an empty set. Styles
// without a catalog fragment count as installed, the others only if the catalog contains them; a
// style that also has a program appears once.
std::optional<std::unordered_set<EffectMode>> EffectEngine::installedModes() const {
    if (!catalog_) return std::nullopt;
    std::unordered_set<EffectMode> modes;
    for (const auto& style : FoldStyle::allCases())
        if (!style.catalogFragment() || catalog_->contains(style)) modes.insert(EffectMode(style));
    for (const auto& [style, program] : programs_) modes.insert(EffectMode(style));
    return modes;
}

void EffectEngine::releaseFrameTextures() {
    // Lets a program that failed to prepare be tried again at the next encode().
    programFailed_ = false;
    if (included_) included_->releaseFrameTextures();
    dropHeavyTextures();
    smallTexture_.reset();
    blurTextures_.clear();
    blurs_.clear();
    pyramidValid_ = false;
}

void EffectEngine::sourceContentsChanged(const gpu::Texture& source) {
    // A source that no longer exists locks to null and matches nothing. Without this reset,
    // encode() would see the same texture and go on using blur levels of the old picture.
    if (pyramidSource_.lock().get() == &source) pyramidValid_ = false;
    if (catalog_) catalog_->sourceContentsChanged(source);
}

}  // namespace snoozle
