/*
 * Renders two built-in styles by drawing into a private half-float scene texture and then
 * compositing that scene with the source into the caller's target. The constructor fixes how
 * origami is drawn: if the library offers the mesh shader it becomes a depth-tested sheet,
 * otherwise a flat 48-vertex draw, and the optional foldedSheet_ records which. The encode method
 * creates its textures on demand, keeps them between calls and drops them when the target's size
 * changes. Pipelines and attachments must agree in format and sample count, so both take the count
 * stored with the sheet.
 */
#include "render/IncludedMaterials.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "render/EffectMotion.h"
#include "render/FrameBytes.h"
#include "render/IncludedBytes.h"
#include "render/RendererError.h"

namespace snoozle {

namespace {

// A name the library lacks is treated as a damaged shader file, so a pipeline is never described
// with a null function.
std::shared_ptr<gpu::Function> function(const gpu::Library& library, const std::string& name) {
    auto found = library.makeFunction(name);
    if (!found) throw CorruptFileError();
    return found;
}

// Sample count and depth format become part of the pipeline and must match the attachments encode
// binds. The defaults suit a single-sampled pass without depth.
std::shared_ptr<gpu::RenderPipeline> makePipeline(gpu::Device& device, const gpu::Library& library,
                                                  const std::string& vertex, const std::string& fragment,
                                                  gpu::PixelFormat format, uint32_t samples = 1,
                                                  gpu::PixelFormat depth = gpu::PixelFormat::Invalid) {
    gpu::RenderPipelineDescriptor descriptor;
    descriptor.vertexFunction = function(library, vertex);
    descriptor.fragmentFunction = function(library, fragment);
    descriptor.colorAttachments[0].pixelFormat = format;
    descriptor.rasterSampleCount = samples;
    descriptor.depthAttachmentPixelFormat = depth;
    return device.makeRenderPipeline(descriptor);
}

}  // namespace

IncludedMaterials::IncludedMaterials(std::shared_ptr<gpu::Device> device, const std::shared_ptr<gpu::Library>& library,
                                     const std::filesystem::path& directory)
    : device_(std::move(device)) {
    if (!device_ || !library) throw RendererError::unavailable();
    curtains_ = makePipeline(*device_, *library, "foldVertex", "curtainsFragment", gpu::PixelFormat::RGBA16Float);

    const auto names = library->functionNames();
    // The presence of this one function selects the mesh path. Without it foldedSheet_ stays
    // empty, and bandRows, attachment and encode all read that as single-sampled and flat.
    if (std::find(names.begin(), names.end(), "studioPaper") != names.end()) {
        const auto file = directory / "origami-v2.bin";
        auto mesh = BlenderMesh::load(*device_, file);
        if (!mesh) throw CorruptFileError(file);
        const uint32_t samples = device_->supportsTextureSampleCount(4) ? 4 : 1;
        gpu::DepthStencilDescriptor depthDescriptor;
        depthDescriptor.depthWriteEnabled = true;
        // With the depth cleared to 1.0 in encode, LessEqual still lets a fragment at exactly the
        // far depth through.
        depthDescriptor.depthCompareFunction = gpu::CompareFunction::LessEqual;
        auto depth = device_->makeDepthState(depthDescriptor);
        if (!depth) throw RendererError::unavailable();
        origami_ = makePipeline(*device_, *library, "studioSurfaceVertex", "studioPaper", gpu::PixelFormat::RGBA16Float,
                                samples, gpu::PixelFormat::Depth32Float);
        foldedSheet_ = FoldedSheet{std::move(*mesh), std::move(depth), samples};
    } else {
        origami_ = makePipeline(*device_, *library, "paperFoldVertex", "origamiFragment", gpu::PixelFormat::RGBA16Float);
    }

    // The scene pipelines write RGBA16Float, but this one writes BGRA8Unorm, which the
    // destination's colour attachment must therefore have.
    composite_ = makePipeline(*device_, *library, "foldVertex", "effectComposite", gpu::PixelFormat::BGRA8Unorm);

    gpu::TextureLoader loader(device_);
    gpu::TextureLoader::Options options;
    // Texels are used as stored, without sRGB decoding; the mipmaps are what the sampler's linear
    // mip filter blends between.
    options.sRGB = false;
    options.generateMipmaps = true;
    const auto paperFile = directory / "paper-tooth.png";
    paper_ = loader.newTexture(paperFile, options);
    if (!paper_) throw gpu::Error("The paper texture \"" + paperFile.filename().string() + "\" could not be loaded");
    paper_->setLabel("paper-tooth");
    gpu::SamplerDescriptor grain;
    grain.minFilter = grain.magFilter = gpu::SamplerFilter::Linear;
    grain.mipFilter = gpu::SamplerMipFilter::Linear;
    grain.sAddressMode = grain.tAddressMode = gpu::SamplerAddressMode::Repeat;
    paperSampler_ = device_->makeSampler(grain);
    if (!paperSampler_) throw RendererError::unavailable();
    paperSampler_->setLabel("paper-grain");
}

// All four go together because the mesh targets are sized from the same drawable as the scene. The
// next encode makes again those it needs.
void IncludedMaterials::releaseFrameTextures() {
    scene_.reset();
    meshColor_.reset();
    meshDepth_.reset();
    sceneBand_.reset();
}

// Splits the height into the fewest bands that fit meshTargetBytes, then evens them out. For 3840
// x 2160 at 4 samples and the default 48 MiB, a row takes 184,320 bytes, so 273 rows fit, 272 when
// made even; that needs 8 bands of 270 rows.
uint32_t IncludedMaterials::bandRows(uint32_t width, uint32_t height) const {
    const uint32_t samples = foldedSheet_ ? foldedSheet_->samples : 1;
    // Bands need a resolve of their own; a single-sampled sheet draws straight into the scene.
    if (samples < 2) return height;
    // RGBA16Float colour and Depth32Float depth, each sample.
    const std::size_t rowBytes = std::size_t(width) * samples * (8 + 4);
    // The lower bound of 1 avoids dividing by zero when the width is 0.
    const std::size_t fit = meshTargetBytes / std::max<std::size_t>(rowBytes, 1);
    if (fit >= height) return height;
    // Bands of even rows, so the 2 x 2 pixel groups the shaders' derivatives use stay as in one pass,
    // and as nearly alike as that allows.
    const std::size_t most = std::max<std::size_t>(fit & ~std::size_t(1), 2);
    const std::size_t bands = (height + most - 1) / most;
    const std::size_t rows = (height + bands - 1) / bands;
    // Rounding an odd count up cannot exceed the limit, since that limit is itself even. The floor
    // of two rows applies even when the byte budget is smaller than that.
    return uint32_t(rows + (rows & 1));
}

std::shared_ptr<gpu::Texture> IncludedMaterials::attachment(uint32_t width, uint32_t height,
                                                            gpu::PixelFormat format) const {
    const uint32_t samples = foldedSheet_ ? foldedSheet_->samples : 1;
    gpu::TextureDescriptor descriptor = gpu::TextureDescriptor::texture2D(format, width, height, false);
    descriptor.textureType = samples >= 2 ? gpu::TextureType::Type2DMultisample : gpu::TextureType::Type2D;
    descriptor.sampleCount = samples;
    // No GPU of ours keeps tile memory, so the targets are private.
    descriptor.storageMode = gpu::StorageMode::Private;
    descriptor.usage = gpu::TextureUsageRenderTarget;
    auto texture = device_->makeTexture(descriptor);
    if (texture) texture->setLabel(gpu::isDepthFormat(format) ? "Included mesh depth" : "Included mesh color");
    return texture;
}

// Returns false for a style it does not draw, or when a texture or encoder cannot be made. The
// latter can happen after earlier passes were already encoded into the command buffer.
bool IncludedMaterials::encode(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                               const gpu::RenderPassDescriptor& destination, const FoldStyle& style, float progress,
                               float strength, float velocity, float aspect, LiveEffectClock* clock) {
    const auto raw = style.rawValue();
    const bool isOrigami = raw == "Origami";
    if (!isOrigami && raw != "Curtains") return false;

    const auto& target = destination.colorAttachments[0].texture;
    if (!target) return false;

    // The mesh targets are dropped along with the scene, so nothing of the old size survives a
    // resize.
    if (!scene_ || scene_->width() != target->width() || scene_->height() != target->height()) {
        releaseFrameTextures();
        auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA16Float, target->width(),
                                                            target->height(), false);
        descriptor.usage = gpu::TextureUsageShaderRead | gpu::TextureUsageRenderTarget;
        descriptor.storageMode = gpu::StorageMode::Private;
        scene_ = device_->makeTexture(descriptor);
        if (!scene_) return false;
        scene_->setLabel("Included scene");
    }

    // The sheet leaves parts of the scene uncovered, so its scene starts clear; the curtains
    // cover every pixel without blending and need no clear.
    gpu::RenderPassDescriptor scenePass;
    scenePass.colorAttachments[0].texture = scene_;
    scenePass.colorAttachments[0].loadAction = isOrigami ? gpu::LoadAction::Clear : gpu::LoadAction::DontCare;
    scenePass.colorAttachments[0].clearColor = {0, 0, 0, 0};
    scenePass.colorAttachments[0].storeAction = gpu::StoreAction::Store;

    const bool threeDimensional = isOrigami && foldedSheet_;
    const uint32_t width = target->width(), height = target->height();
    const uint32_t rows = threeDimensional ? bandRows(width, height) : height;
    const bool banded = rows < height;
    if (threeDimensional) {
        // The multisampled targets stay while the drawable keeps its size (they are dropped with
        // the scene when it changes), whichever style draws in between.
        const auto fits = [&](const std::shared_ptr<gpu::Texture>& t) {
            // Compares with the band's rows rather than the drawable's height, so a changed
            // meshTargetBytes also leads to new targets.
            return t && t->width() == width && t->height() == rows;
        };
        if (foldedSheet_->samples >= 2) {
            if (!fits(meshColor_)) meshColor_ = attachment(width, rows, gpu::PixelFormat::RGBA16Float);
            if (!meshColor_) return false;
            if (banded && !fits(sceneBand_)) {
                auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA16Float, width, rows, false);
                descriptor.usage = gpu::TextureUsageRenderTarget;
                descriptor.storageMode = gpu::StorageMode::Private;
                sceneBand_ = device_->makeTexture(descriptor);
                if (!sceneBand_) return false;
                sceneBand_->setLabel("Included scene band");
            }
            // Drawing goes to the multisampled target, and the resolve lands either directly in
            // the scene or in the band texture that is copied there below. A single-sampled sheet
            // skips this and keeps scene_ as its target.
            scenePass.colorAttachments[0].texture = meshColor_;
            scenePass.colorAttachments[0].resolveTexture = banded ? sceneBand_ : scene_;
            scenePass.colorAttachments[0].storeAction = gpu::StoreAction::MultisampleResolve;
        }
        if (!fits(meshDepth_)) meshDepth_ = attachment(width, rows, gpu::PixelFormat::Depth32Float);
        if (!meshDepth_) return false;
        scenePass.depthAttachment.texture = meshDepth_;
        scenePass.depthAttachment.clearDepth = 1.0;
        // The same pass description serves each band, so clearing here keeps one band's depths
        // from hiding the next band's surfaces.
        scenePass.depthAttachment.loadAction = gpu::LoadAction::Clear;
        scenePass.depthAttachment.storeAction = gpu::StoreAction::DontCare;
    }
    // Once the whole height fits, the band texture is no longer needed and its memory is given
    // back.
    if (threeDimensional && !banded) sceneBand_.reset();

    // The clock may replace the given progress. The parameters, the timing and the mesh all use
    // this one value, so they show the same pose.
    const float p = clock ? clock->pose(progress) : progress;
    const FrameParameters frame{p, strength, velocity, aspect};
    const auto timing = EffectTiming::of(clock, p);

    // Without bands, rows equals height and this runs once. With a height of 1000 and 334 rows,
    // the tops are 0, 334 and 668, and the last band is 332 rows high.
    for (uint32_t top = 0; top < height; top += rows) {
        const uint32_t bandHeight = std::min(rows, height - top);
        auto scene = command.makeRenderCommandEncoder(scenePass);
        if (!scene) return false;
        // For top = 540 the viewport starts at -540, which puts drawable row 540 on target row 0.
        if (banded) {
            // The whole drawable's placement, shifted so that this band's rows fall on the targets.
            scene->setViewport({0, double(-std::int64_t(top)), double(width), double(height), 0, 1});
            // The last band can be shorter than the targets; the scissor keeps drawing within the
            // rows that are copied.
            scene->setScissorRect({0, 0, width, bandHeight});
        }
        scene->setRenderPipeline(isOrigami ? origami_ : curtains_);
        scene->setVertexBytes(&frame, sizeof(frame), 0);
        scene->setFragmentBytes(&frame, sizeof(frame), 0);
        scene->setFragmentBytes(&timing, sizeof(timing), 4);
        scene->setFragmentTexture(source, 0);
        scene->setFragmentTexture(paper_, 7);
        if (threeDimensional) {
            scene->setDepthState(foldedSheet_->depth);
            scene->setFragmentSampler(paperSampler_, 7);
            foldedSheet_->mesh.draw(*scene, p, nullptr);
        } else if (isOrigami) {
            scene->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 48);
        } else {
            scene->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
        }
        scene->endEncoding();
        if (banded) {
            auto blit = command.makeBlitCommandEncoder();
            if (!blit) return false;
            // The copy has to be encoded before the next band, which resolves into the same
            // texture. The encoders are ended first, as only one may be open on the command buffer
            // at a time.
            blit->copyFromTexture(sceneBand_, gpu::Region::make2D(0, 0, width, bandHeight), scene_, 0, top);
            blit->endEncoding();
        }
    }

    // The composite covers every pixel of the drawable without blending: no clear first.
    gpu::RenderPassDescriptor composite = destination;
    // Only a clear is replaced, and only in this local copy; another load action chosen by the
    // caller stays as it is.
    if (composite.colorAttachments[0].loadAction == gpu::LoadAction::Clear)
        composite.colorAttachments[0].loadAction = gpu::LoadAction::DontCare;
    auto encoder = command.makeRenderCommandEncoder(composite);
    if (!encoder) return false;
    const CompositeOffset offset{0, 0};
    // The flat 48-vertex origami counts as flat here; only the mesh sheet selects the folding
    // mode.
    const CompositeMode mode{threeDimensional ? CompositeMode::foldingSheet : CompositeMode::flat};
    encoder->setRenderPipeline(composite_);
    encoder->setFragmentTexture(scene_, 0);
    encoder->setFragmentTexture(source, 1);
    // Slots 0 and 2 both receive the finished scene, while slot 1 has the source that it is
    // composited over.
    encoder->setFragmentTexture(scene_, 2);
    encoder->setFragmentBytes(&frame, sizeof(frame), 0);
    encoder->setFragmentBytes(&offset, sizeof(offset), 1);
    encoder->setFragmentBytes(&mode, sizeof(mode), 2);
    encoder->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    return true;
}

}  // namespace snoozle
