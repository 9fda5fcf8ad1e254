/*
 * Encodes the supporting passes of a catalog frame: radial exposure, mercury reflection, source
 * blur, liquid backing, crystal diffusion and highlights. Most create their textures on first use
 * and again when the size changes, then keep them between frames. reduced_ is shared scratch: the
 * source blur and the crystal diffusion both write it, so each result has to be taken from its own
 * output texture. A pass that can't get a texture or an encoder returns false or null.
 */
#include <algorithm>
#include <cmath>

#include "effects/CatalogBytes.h"
#include "effects/CatalogEffect.h"

namespace snoozle {

namespace {

float clampUnit(float value, float upper) {
    // Written as a negated test because NaN > 0 is false; std::min alone would hand a NaN on.
    // `upper` needn't be 1: strength is also clamped to 1.2.
    if (!(value > 0)) return 0;  // negative or NaN
    return std::min(value, upper);
}

gpu::RenderPassDescriptor overwrite(const std::shared_ptr<gpu::Texture>& target) {
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = target;
    // The old contents are undefined after DontCare, so a pass using this must write every pixel
    // it wants kept.
    pass.colorAttachments[0].loadAction = gpu::LoadAction::DontCare;
    pass.colorAttachments[0].storeAction = gpu::StoreAction::Store;
    return pass;
}

}  // namespace

// Progress reaches full effect at 0.92 and is eased by a smoothstep. With progress 0.46 and
// strength 1: a = 0.5, the smoothstep gives 0.5, e = 0.455, k = 1.17, and L = ln 1.17 - ln 0.545,
// about 0.764.
RadialExposure CatalogEffect::radialExposureParameters(float progress, float strength) {
    const float a = clampUnit(progress / 0.92f, 1.0f);
    // The 0.97 cap keeps 1 - e at 0.03 or more, so the logarithm below stays finite; at a = 1 and
    // strength 1.2 the product would be 1.092.
    const float e = std::min(0.91f * a * a * (3 - 2 * a) * clampUnit(strength, 1.2f), 0.97f);
    const float k = 1 + 0.34f * a * clampUnit(strength, 1.0f);
    const float L = std::log(k) - std::log(1 - e);
    return {L, 1, k, a};
}

bool CatalogEffect::encodeRadialExposure(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                                         uint32_t width, uint32_t height, float progress, float strength) {
    // Both textures are made together, so checking the size of the first covers the second.
    if (!(radialA_ && radialA_->width() == width && radialA_->height() == height && radialB_)) {
        const uint32_t usage = gpu::TextureUsageShaderRead | gpu::TextureUsageRenderTarget;
        radialA_ = makeTarget("radialA", gpu::PixelFormat::RGBA16Float, width, height, usage);
        radialB_ = makeTarget("radialB", gpu::PixelFormat::RGBA16Float, width, height, usage);
    }
    if (!radialA_ || !radialB_) return false;
    const auto first = radialExposureParameters(progress, strength);
    // The passes go source to A, A to B, B to A, so none reads the texture it writes. The result
    // ends up in radialA_.
    const std::array<std::shared_ptr<gpu::Texture>, 3> inputs{source, radialA_, radialB_};
    const std::array<std::shared_ptr<gpu::Texture>, 3> outputs{radialA_, radialB_, radialA_};
    // Each pass gets eight times the exposure of the one before. For a total of 0.764 they are
    // about 0.0015, 0.012 and 0.096.
    const std::array<float, 3> divisors{512, 64, 8};
    for (int n = 0; n < 3; ++n) {
        auto encoder = command.makeRenderCommandEncoder(overwrite(outputs[n]));
        if (!encoder) return false;
        encoder->setLabel("Radial exposure " + std::to_string(n + 1));
        encoder->setRenderPipeline(radialExposure_);
        encoder->setFragmentTexture(inputs[n], 0);
        // The brightness factor goes in once, with the first pass; the later ones get 1, or it
        // would multiply up.
        const RadialExposure parameters{first.exposure / divisors[n], n == 0 ? 1.0f : 0.0f,
                                        n == 0 ? first.brightness : 1.0f, first.amount};
        encoder->setFragmentBytes(&parameters, sizeof parameters, 0);
        encoder->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
        encoder->endEncoding();
    }
    return true;
}

std::shared_ptr<gpu::Texture> CatalogEffect::prepareMercuryReflection(gpu::CommandBuffer& command,
                                                                      const std::shared_ptr<gpu::Texture>& source) {
    const auto [width, height] = workingSize(source->width(), source->height());
    // The format is compared too, because a source at working size is copied directly into this
    // texture.
    if (!(mercuryReflection_ && mercuryReflection_->width() == width && mercuryReflection_->height() == height &&
          mercuryReflection_->pixelFormat() == source->pixelFormat())) {
        auto descriptor = gpu::TextureDescriptor::texture2D(source->pixelFormat(), width, height, true);
        descriptor.usage = gpu::TextureUsageShaderRead | gpu::TextureUsageShaderWrite;
        descriptor.storageMode = gpu::StorageMode::Private;
        mercuryReflection_ = device_->makeTexture(descriptor);
        if (mercuryReflection_) mercuryReflection_->setLabel("mercuryReflection");
    }
    if (!mercuryReflection_) return nullptr;
    // A scaled source is written before the blit encoder opens, so that level 0 is complete when
    // the mipmaps are made from it.
    if (width != source->width() && !downsample_->encode(command, source, mercuryReflection_)) return nullptr;
    auto blit = command.makeBlitCommandEncoder();
    if (!blit) return nullptr;
    // Equal width means that no scaling took place above, so level 0 is filled by a plain copy.
    if (width == source->width()) blit->copyFromTexture(source, mercuryReflection_);
    blit->generateMipmaps(mercuryReflection_);
    blit->endEncoding();
    return mercuryReflection_;
}

bool CatalogEffect::prepareGlow(uint32_t width, uint32_t height) {
    if (!(bright_ && bright_->width() == width && bright_->height() == height && glow_)) {
        const uint32_t usage = gpu::TextureUsageShaderRead | gpu::TextureUsageShaderWrite | gpu::TextureUsageRenderTarget;
        bright_ = makeTarget("bright", gpu::PixelFormat::RGBA16Float, width, height, usage);
        glow_ = makeTarget("glow", gpu::PixelFormat::RGBA16Float, width, height, usage);
    }
    return bright_ && glow_;
}

bool CatalogEffect::encodeSourceBlur(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source) {
    // Compares ownership, not addresses: a new texture that happens to reuse the address of a
    // destroyed one still counts as different.
    const bool sameSource = !blurSource_.owner_before(source) && !source.owner_before(blurSource_);
    if (blurValid_ && sameSource) return true;
    // The blur is kept until the source changes. If either step fails, blurValid_ is false and the
    // next call tries again.
    blurValid_ = downsample_->encode(command, source, reduced_) && blur_->encode(command, reduced_, blurred_);
    blurSource_ = source;
    return blurValid_;
}

// Must be called when a texture is refilled in place; encodeSourceBlur sees only that it is the
// same texture and would reuse the old blur. An expired source locks to null and matches nothing.
void CatalogEffect::sourceContentsChanged(const gpu::Texture& source) {
    if (blurSource_.lock().get() == &source) blurValid_ = false;
}

bool CatalogEffect::encodeLiquidBacking(gpu::CommandBuffer& command, const std::shared_ptr<gpu::Texture>& source,
                                        const std::shared_ptr<gpu::RenderPipeline>& pipeline,
                                        const FrameParameters& parameters, const EffectTiming& timing) {
    // Follows the size of scene_, which must exist by now.
    if (!(liquidBacking_ && liquidBacking_->width() == scene_->width() && liquidBacking_->height() == scene_->height()))
        liquidBacking_ = makeTarget("liquidBacking", gpu::PixelFormat::RGBA16Float, scene_->width(), scene_->height(),
                                    gpu::TextureUsageShaderRead | gpu::TextureUsageRenderTarget);
    if (!liquidBacking_) return false;
    auto encoder = command.makeRenderCommandEncoder(overwrite(liquidBacking_));
    if (!encoder) return false;
    encoder->setRenderPipeline(pipeline);
    encoder->setFragmentTexture(source, 0);
    encoder->setFragmentBytes(&parameters, sizeof parameters, 0);
    encoder->setFragmentBytes(&timing, sizeof timing, 4);
    encoder->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    return true;
}

bool CatalogEffect::encodeCrystalDiffusion(gpu::CommandBuffer& command) {
    if (!(crystalDiffusion_ && crystalDiffusion_->texture->width() == reduced_->width() &&
          crystalDiffusion_->texture->height() == reduced_->height())) {
        // Dropped before the new texture is requested, so a failure leaves nothing behind and the
        // next call starts afresh.
        crystalDiffusion_.reset();
        auto texture = makeTarget("crystalDiffusion", reduced_->pixelFormat(), reduced_->width(), reduced_->height(),
                                  gpu::TextureUsageShaderRead | gpu::TextureUsageShaderWrite);
        if (!texture) return false;
        // Sigma scales with the height, so the filter is rebuilt along with the texture: 270 rows
        // give 3.51. Up to 26 rows the minimum of 0.35 applies.
        const float sigma = std::max(float(reduced_->height()) * 0.013f, 0.35f);
        crystalDiffusion_ = Diffusion{std::move(texture), std::make_unique<gpu::ImageGaussianBlur>(device_, sigma)};
    }
    // Replaces whatever reduced_ held. The source blur isn't harmed, since its result is in
    // blurred_.
    return downsample_->encode(command, scene_, reduced_) &&
           crystalDiffusion_->filter->encode(command, reduced_, crystalDiffusion_->texture);
}

bool CatalogEffect::encodeHighlights(gpu::CommandBuffer& command) {
    // Highlights are drawn at the reduced size, which makes the blur that follows cheaper than at
    // scene size.
    if (!prepareGlow(reduced_->width(), reduced_->height())) return false;
    auto encoder = command.makeRenderCommandEncoder(overwrite(bright_));
    if (!encoder) return false;
    encoder->setLabel("Select luminous highlights");
    encoder->setRenderPipeline(highlights_);
    encoder->setFragmentTexture(scene_, 0);
    encoder->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    return blur_->encode(command, bright_, glow_);
}

bool CatalogEffect::clearQuarterTextures(gpu::CommandBuffer& command) {
    // The passes draw nothing; the Clear load action does the work.
    for (const auto& texture : {reduced_, blurred_}) {
        gpu::RenderPassDescriptor pass;
        pass.colorAttachments[0].texture = texture;
        pass.colorAttachments[0].loadAction = gpu::LoadAction::Clear;
        pass.colorAttachments[0].clearColor = {0, 0, 0, 0};
        auto encoder = command.makeRenderCommandEncoder(pass);
        if (!encoder) return false;
        encoder->setLabel("Clear working texture");
        encoder->endEncoding();
    }
    // Reset only after both textures were cleared, so an early return leaves the flag as it was.
    quarterTexturesFresh_ = false;
    return true;
}

}  // namespace snoozle
