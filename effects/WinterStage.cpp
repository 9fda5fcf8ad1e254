/*
 * Builds the fixed GPU state for a layered winter scene once, at construction, and holds it beside
 * the art and working textures that callers fill in. The constructor picks a sample count, passes
 * each shader pair through one pipeline helper, then makes two depth states; a failure on the way
 * throws, so no half-built stage is left. The scene pipelines share that sample count and a depth
 * attachment, while the copy and shadow pipelines are single-sampled without depth and need passes
 * of their own.
 */
#include "effects/WinterStage.h"

namespace snoozle {

namespace {

// How a fragment combines with what the target already holds; none overwrites all four channels,
// the others leave the target's alpha untouched.
enum class Blend { none, glass, additive, maximum };

std::shared_ptr<gpu::RenderPipeline> makePipeline(gpu::Device& device, const gpu::Library& library,
                                                  const std::string& label, const std::string& vertex,
                                                  const std::string& fragment, gpu::PixelFormat format,
                                                  uint32_t samples, bool depth, Blend blend) {
    gpu::RenderPipelineDescriptor descriptor;
    descriptor.label = label;
    descriptor.vertexFunction = library.makeFunction(vertex);
    descriptor.fragmentFunction = library.makeFunction(fragment);
    if (!descriptor.fragmentFunction) throw gpu::Error("The shader library has no function \"" + fragment + "\".");
    descriptor.rasterSampleCount = samples;
    if (depth) descriptor.depthAttachmentPixelFormat = gpu::PixelFormat::Depth32Float;
    auto& color = descriptor.colorAttachments[0];
    color.pixelFormat = format;
    if (blend != Blend::none) {
        color.blendingEnabled = true;
        color.writeMask = gpu::ColorWriteMaskRed | gpu::ColorWriteMaskGreen | gpu::ColorWriteMaskBlue;
        // A source factor of one means glass expects colour already multiplied by alpha: 0.3 at
        // alpha 0.5 over 0.8 gives 0.3 + 0.8 × 0.5 = 0.7.
        color.sourceRGBBlendFactor = color.sourceAlphaBlendFactor = gpu::BlendFactor::One;
        switch (blend) {
        case Blend::glass:
            color.destinationRGBBlendFactor = color.destinationAlphaBlendFactor = gpu::BlendFactor::OneMinusSourceAlpha;
            break;
        case Blend::additive:
            color.destinationRGBBlendFactor = color.destinationAlphaBlendFactor = gpu::BlendFactor::One;
            break;
        case Blend::maximum:
            color.destinationRGBBlendFactor = color.destinationAlphaBlendFactor = gpu::BlendFactor::One;
            // Max ignores the blend factors and keeps the larger value per channel, so overlapping
            // 0.4 and 0.6 give 0.6 rather than adding up to 1.0.
            color.rgbBlendOperation = color.alphaBlendOperation = gpu::BlendOperation::Max;
            break;
        case Blend::none:
            break;
        }
    }
    return device.makeRenderPipeline(descriptor);
}

}  // namespace

WinterStage::WinterStage(std::shared_ptr<gpu::Device> device, const gpu::Library& library,
                         gpu::PixelFormat outputFormat, std::filesystem::path directory)
    : device_(std::move(device)), directory_(std::move(directory)), outputFormat_(outputFormat) {
    // Must be settled before the pipelines below, which bake it in; the attachments they draw into
    // need the same count.
    samples_ = device_->supportsTextureSampleCount(4) ? 4 : 1;
    auto& d = *device_;
    copy_ = makePipeline(d, library, "winterCopy", "foldVertex", "winterCopy", outputFormat, 1, false, Blend::none);
    backdrop_ = makePipeline(d, library, "winterDesktop", "foldVertex", "winterDesktop", outputFormat, samples_, true,
                             Blend::none);
    surface_ = makePipeline(d, library, "winterSurfaceFragment", "winterSurfaceVertex", "winterSurfaceFragment",
                            outputFormat, samples_, true, Blend::none);
    // Same shaders as the opaque surface; only the blending differs.
    glass_ = makePipeline(d, library, "winterSurfaceFragment", "winterSurfaceVertex", "winterSurfaceFragment",
                          outputFormat, samples_, true, Blend::glass);
    halo_ = makePipeline(d, library, "winterHaloFragment", "winterHaloVertex", "winterHaloFragment", outputFormat,
                         samples_, true, Blend::additive);
    // The format is fixed here instead of following outputFormat, so the shadow target must be
    // RGBA8Unorm.
    castShadow_ = makePipeline(d, library, "winterShadowFragment", "winterShadowVertex", "winterShadowFragment",
                               gpu::PixelFormat::RGBA8Unorm, 1, false, Blend::maximum);

    gpu::DepthStencilDescriptor depthDescriptor;
    depthDescriptor.depthCompareFunction = gpu::CompareFunction::LessEqual;
    depthDescriptor.depthWriteEnabled = true;
    depthTest_ = d.makeDepthState(depthDescriptor);
    // Glass is still hidden by nearer opaque surfaces, but without depth writes it does not block
    // what is drawn behind it later.
    depthDescriptor.depthWriteEnabled = false;
    glassDepth_ = d.makeDepthState(depthDescriptor);
    if (!depthTest_ || !glassDepth_) throw gpu::Error("Vulkan could not prepare depth testing for the winter stage.");
}

// Pipelines and depth states stay, so the stage can take new art without being rebuilt.
void WinterStage::clear() {
    art.reset();
    shadow.reset();
    color.reset();
    depth.reset();
}

}  // namespace snoozle
