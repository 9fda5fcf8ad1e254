/*
 * Renders the desktop as ribbons of light in a fixed chain of passes. The constructor loads the
 * ribbon print and builds the pipelines once. Each `encode` makes sure that the working textures
 * fit the destination, then fills the column texture with a compute pass, draws the ribbons from
 * it, extracts and blurs the highlights, and composites the result into the destination. Each pass
 * reads what earlier ones wrote, so their order is fixed. The working textures are kept between
 * frames until the size changes or `dropTextures` releases them.
 */
#include "effects/SpectralEffect.h"

#include <algorithm>
#include <array>

#include "platform/Paths.h"
#include "render/EffectMotion.h"

namespace snoozle {

namespace {

using gpu::PixelFormat;

constexpr const char* ribbonPrintFile = "spectral-ribbons.png";
constexpr const char* kernelName = "spectralIntegrateColumns";

// Both functions are looked up and checked by name before the pipeline is made, so a library
// lacking one fails with a message that names it. The fragment's name also becomes the pipeline's
// label, which `encode` reuses for its passes.
std::shared_ptr<gpu::RenderPipeline> fullScreenPipeline(gpu::Device& device, const gpu::Library& library,
                                                        const std::string& fragment, PixelFormat format) {
    gpu::RenderPipelineDescriptor descriptor;
    descriptor.label = fragment;
    descriptor.vertexFunction = library.makeFunction("foldVertex");
    descriptor.fragmentFunction = library.makeFunction(fragment);
    if (!descriptor.vertexFunction) throw gpu::Error("The shader library has no function \"foldVertex\".");
    if (!descriptor.fragmentFunction) throw gpu::Error("The shader library has no function \"" + fragment + "\".");
    descriptor.colorAttachments[0].pixelFormat = format;
    return device.makeRenderPipeline(descriptor);
}

// A pass into a working texture. A full-screen triangle overwrites all of it, so the old contents
// needn't be loaded, but the result must be stored because a later pass samples it.
gpu::RenderPassDescriptor renderPass(const std::shared_ptr<gpu::Texture>& texture) {
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = texture;
    pass.colorAttachments[0].loadAction = gpu::LoadAction::DontCare;
    pass.colorAttachments[0].storeAction = gpu::StoreAction::Store;
    return pass;
}

}  // namespace

// The message spells the kernel's name out, so it has to change together with `kernelName`. The
// ribbon print's message below is tied to `ribbonPrintFile` in the same way.
SpectralEffect::RendererError SpectralEffect::RendererError::missingShader() {
    return RendererError(Code::missingShader, "The shader library has no \"spectralIntegrateColumns\" kernel.");
}

SpectralEffect::RendererError SpectralEffect::RendererError::missingRibbonPrint() {
    return RendererError(Code::missingRibbonPrint,
                         "The ribbon print \"spectral-ribbons.png\" is missing from the application's resources.");
}

// The order of the steps decides which error is seen when several things are absent: the print
// first, then the full-screen pipelines, and the column kernel after them.
SpectralEffect::SpectralEffect(std::shared_ptr<gpu::Device> device, const std::shared_ptr<gpu::Library>& library,
                               PixelFormat outputFormat, std::optional<std::filesystem::path> assetDirectory)
    : device_(std::move(device)) {
    if (!device_ || !library) throw gpu::Error("The spectral renderer needs a device and a shader library.");

    std::filesystem::path print;
    if (assetDirectory) {
        print = *assetDirectory / ribbonPrintFile;  // the loader reports a missing file
    } else {
        print = platform::applicationResources() / ribbonPrintFile;
        // Tested here so that a missing resource surfaces as a RendererError with its own code
        // rather than as the loader's general gpu::Error.
        if (!std::filesystem::exists(print)) throw RendererError::missingRibbonPrint();
    }
    gpu::TextureLoader::Options options;
    options.sRGB = false;
    options.originTopLeft = true;
    options.generateMipmaps = false;
    ribbonPrint_ = gpu::TextureLoader(device_).load(print, options);
    ribbonPrint_->setLabel(ribbonPrintFile);

    // A pipeline's colour format must match the texture it draws into. The first two write the
    // half-float working textures made in `prepareTextures`; the composite alone writes the
    // caller's destination and so takes `outputFormat`.
    ribbons_ = fullScreenPipeline(*device_, *library, "spectralRibbons", PixelFormat::RGBA16Float);
    bloomSeed_ = fullScreenPipeline(*device_, *library, "spectralHighlights", PixelFormat::RGBA16Float);
    composite_ = fullScreenPipeline(*device_, *library, "spectralComposite", outputFormat);

    auto kernel = library->makeFunction(kernelName);
    if (!kernel) throw RendererError::missingShader();
    integrateColumns_ = device_->makeComputePipeline(kernel);

    bloomBlur_ = std::make_unique<gpu::ImageGaussianBlur>(device_, bloomSigma);
}

// Makes the four working textures as one set for the given size and reports whether all exist.
// After a partial failure the textures that were made stay in place, and the next call starts
// over.
bool SpectralEffect::prepareTextures(uint32_t width, uint32_t height) {
    // The light texture's size stands for the whole set, as the four are made together. The others
    // are still tested for null because an earlier attempt may have made only some of them.
    if (light_ && light_->width() == width && light_->height() == height && highlights_ && bloom_ && columns_)
        return true;
    // Releases the old set before the new one is requested, so this object doesn't hold both sizes
    // at once.
    dropTextures();
    const auto make = [&](PixelFormat format, uint32_t w, uint32_t h, uint32_t usage, const char* label) {
        auto descriptor = gpu::TextureDescriptor::texture2D(format, w, h, false);
        descriptor.usage = usage;
        descriptor.storageMode = gpu::StorageMode::Private;
        auto texture = device_->makeTexture(descriptor);
        if (texture) texture->setLabel(label);
        return texture;
    };
    const uint32_t working = gpu::TextureUsageShaderRead | gpu::TextureUsageShaderWrite | gpu::TextureUsageRenderTarget;
    // Highlights and bloom are a quarter of the size in each direction, so the blur covers a
    // sixteenth of the pixels. The lower bound keeps a very small target from asking for a texture
    // with a zero side.
    const uint32_t quarterWidth = std::max(1u, width / 4), quarterHeight = std::max(1u, height / 4);
    light_ = make(PixelFormat::RGBA16Float, width, height, working, "Spectral linear light");
    highlights_ = make(PixelFormat::RGBA16Float, quarterWidth, quarterHeight, working, "Spectral highlights");
    bloom_ = make(PixelFormat::RGBA16Float, quarterWidth, quarterHeight, working, "Spectral bloom");
    // The column texture is capped separately from the light and has one row more than its capped
    // height: a 2560 by 1440 working size gives 1024 by 1025.
    columns_ = make(PixelFormat::RGBA32Float, std::min(width, maxColumns), std::min(height, maxColumns) + 1,
                    gpu::TextureUsageShaderRead | gpu::TextureUsageShaderWrite, "Integrated desktop columns");
    return light_ && highlights_ && bloom_ && columns_;
}

// Returns false as soon as a texture or an encoder can't be had, leaving the remaining passes
// unencoded. With a clock, the drawn position is the clock's pose, not the raw progress.
bool SpectralEffect::encode(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                            const gpu::RenderPassDescriptor& destination, float progress, float strength,
                            float velocity, LiveEffectClock* clock) {
    const float p = clock ? clock->pose(progress) : progress;
    const auto& target = destination.colorAttachments[0].texture;
    if (!target || !source) return false;

    // The width alone sets the scale, and the height follows it. A 5120 by 2880 target gives 0.5
    // and a working size of 2560 by 1440; a target no wider than 2560 keeps its own size.
    const double scale = std::min(double(maxWorkingWidth) / double(target->width()), 1.0);
    const auto w = std::max<uint32_t>(1, uint32_t(double(target->width()) * scale));
    const auto h = std::max<uint32_t>(1, uint32_t(double(target->height()) * scale));
    if (!prepareTextures(w, h)) return false;

    {
        auto encoder = command.makeComputeCommandEncoder();
        if (!encoder) return false;
        encoder->setLabel("Integrate desktop light along columns");
        encoder->setComputePipeline(integrateColumns_);
        encoder->setTexture(source, 0);
        encoder->setTexture(columns_, 1);
        // The kernel skips the threads of the last group that fall past the last column.
        const uint32_t groups = (columns_->width() + integrationGroupWidth - 1) / integrationGroupWidth;
        encoder->dispatchThreadgroups({groups, 1, 1});
        encoder->endEncoding();
    }

    // The aspect is taken from the destination, since the working size is cut to whole pixels and
    // may differ slightly from it.
    const std::array<float, 4> frame{p, strength, velocity, float(target->width()) / float(target->height())};
    // Without a clock a fixed set takes the place of the clock's timing, with the progress in its
    // first two values.
    const std::array<float, 4> timing = clock ? clock->timing() : std::array<float, 4>{p, p, -1, 0};
    // Encodes one full-screen pass. Textures are bound to slots 0, 1, 2 in the order listed, so
    // the lists below must match the order in which each fragment function declares them.
    const auto draw = [&](const gpu::RenderPassDescriptor& pass, const std::shared_ptr<gpu::RenderPipeline>& pipeline,
                          std::initializer_list<std::shared_ptr<gpu::Texture>> textures) {
        auto encoder = command.makeRenderCommandEncoder(pass);
        if (!encoder) return false;
        encoder->setLabel(pipeline->label());
        encoder->setRenderPipeline(pipeline);
        uint32_t index = 0;
        for (const auto& texture : textures) encoder->setFragmentTexture(texture, index++);
        encoder->setFragmentBytes(frame.data(), sizeof(frame), 0);
        encoder->setFragmentBytes(timing.data(), sizeof(timing), 4);
        encoder->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
        encoder->endEncoding();
        return true;
    };
    if (!draw(renderPass(light_), ribbons_, {source, columns_, ribbonPrint_})) return false;
    if (!draw(renderPass(highlights_), bloomSeed_, {light_})) return false;
    if (!bloomBlur_->encode(command, highlights_, bloom_)) return false;
    // The one pass that uses the caller's descriptor as it is. The source is bound again because
    // the desktop itself is part of the final picture.
    return draw(destination, composite_, {light_, bloom_, source});
}

void SpectralEffect::dropTextures() {
    light_.reset();
    highlights_.reset();
    bloom_.reset();
    columns_.reset();
}

}  // namespace snoozle
