/*
 * Encodes bilinear scaling and Gaussian blur as render passes that each draw one triangle into the
 * destination. The encode methods check their textures, then use the KernelPasses object that all
 * kernels of a device share and that caches pipelines by kind and format. A narrow blur is a
 * horizontal pass followed by a vertical one. A wide blur first halves the source into padded
 * levels, blurs the smallest and enlarges it back. Work textures stay in the blur object between
 * calls and are remade when their size or format changes.
 */
#include "gpu/ImageKernels.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gpu/KernelPasses.h"

namespace snoozle::embedded {
extern const unsigned char kernelLibrary[];
extern const std::size_t kernelLibrarySize;
}  // namespace snoozle::embedded

namespace snoozle::gpu {

std::shared_ptr<KernelPasses> KernelPasses::on(const std::shared_ptr<Device>& device) {
    if (!device) return nullptr;
    static std::mutex mutex;
    // Weak, so the map keeps no passes or device alive. Live passes hold their device, so its
    // address cannot be reused while the entry is valid; a stale entry just fails to lock.
    static std::map<const Device*, std::weak_ptr<KernelPasses>> all;
    std::lock_guard lock(mutex);
    if (auto passes = all[device.get()].lock()) return passes;
    auto passes = std::make_shared<KernelPasses>();
    passes->device_ = device;
    try {
        const auto* bytes = reinterpret_cast<const std::byte*>(embedded::kernelLibrary);
        passes->library_ = device->makeLibrary(std::span(bytes, embedded::kernelLibrarySize), "Kernels.metallib");
    } catch (const Error&) {
        return nullptr;
    }
    // Sweeps out expired entries, including the empty one that the lookup above inserted for this
    // device; the assignment below adds it again.
    for (auto it = all.begin(); it != all.end();) it = it->second.expired() ? all.erase(it) : std::next(it);
    all[device.get()] = passes;
    return passes;
}

// The lock is held through the build, so threads asking for the same pipeline build it once. A
// failed build leaves null in the map, and the next call tries again.
std::shared_ptr<RenderPipeline> KernelPasses::pipeline(Kind kind, PixelFormat format) {
    std::lock_guard lock(mutex_);
    auto& pipeline = pipelines_[{kind, format}];
    if (pipeline) return pipeline;
    RenderPipelineDescriptor descriptor;
    descriptor.label = kind == Kind::Scale ? "kernelScale" : "kernelBlur";
    descriptor.vertexFunction = library_->makeFunction("kernelVertex");
    // The label doubles as the fragment function's name, so changing it changes which shader is
    // looked up.
    descriptor.fragmentFunction = library_->makeFunction(descriptor.label);
    descriptor.colorAttachments[0].pixelFormat = format;
    try {
        pipeline = device_->makeRenderPipeline(descriptor);
    } catch (const Error&) {
        pipeline = nullptr;
    }
    return pipeline;
}

namespace {

bool fullScreenPass(CommandBuffer& command, const std::shared_ptr<RenderPipeline>& pipeline,
                    const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& destination,
                    const void* bytes, std::size_t length, const char* label) {
    if (!pipeline) return false;
    RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = destination;
    // The old contents are not loaded, so the triangle has to cover every pixel of the
    // destination.
    pass.colorAttachments[0].loadAction = LoadAction::DontCare;
    pass.colorAttachments[0].storeAction = StoreAction::Store;
    auto encoder = command.makeRenderCommandEncoder(pass);
    if (!encoder) return false;
    encoder->setLabel(label);
    encoder->setRenderPipeline(pipeline);
    encoder->setFragmentBytes(bytes, length, 0);
    encoder->setFragmentTexture(source, 0);
    // No vertex data is bound: kernelVertex has to place the three corners from the vertex index.
    encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    return true;
}

// Also serves as the null check of both encode methods, which dereference the textures right after
// it.
bool singleSample(const std::shared_ptr<Texture>& texture) {
    return texture && texture->sampleCount() == 1 && !isDepthFormat(texture->pixelFormat());
}

}  // namespace

bool KernelPasses::scale(CommandBuffer& command, const std::shared_ptr<Texture>& source,
                         const std::shared_ptr<Texture>& destination, float scaleX, float scaleY, float offsetX,
                         float offsetY) {
    const float bytes[4] = {scaleX, scaleY, offsetX, offsetY};
    return fullScreenPass(command, pipeline(Kind::Scale, destination->pixelFormat()), source, destination, bytes,
                          sizeof bytes, "Bilinear scale");
}

ImageBilinearScale::ImageBilinearScale(std::shared_ptr<Device> device) : passes_(KernelPasses::on(device)) {}
ImageBilinearScale::~ImageBilinearScale() = default;

bool ImageBilinearScale::encode(CommandBuffer& command, const std::shared_ptr<Texture>& source,
                                const std::shared_ptr<Texture>& destination) {
    if (!passes_ || !singleSample(source) || !singleSample(destination)) return false;
    // Dividing by the destination size gives a normalised position whatever the source size:
    // position 100 of 200 reads the source at 0.5.
    return passes_->scale(command, source, destination, 1.0f / float(destination->width()),
                          1.0f / float(destination->height()), 0, 0);
}

// A sigma that is not finite becomes 0.1; infinity would otherwise pass std::max and reach the
// integer conversions of 3 sigma.
ImageGaussianBlur::ImageGaussianBlur(std::shared_ptr<Device> device, float sigma, float smallestSigma)
    : passes_(KernelPasses::on(device)), sigma_(std::max(0.1f, std::isfinite(sigma) ? sigma : 0.1f)),
      smallestSigma_(std::isfinite(smallestSigma) ? std::max(1.0f, smallestSigma) : 4.0f) {}
ImageGaussianBlur::~ImageGaussianBlur() = default;

namespace {

// Returns the texture in `slot` if it still fits, else replaces it. On failure the slot is left
// null, so the next encode tries again.
std::shared_ptr<Texture> workTexture(Device& device, std::shared_ptr<Texture>& slot, PixelFormat format, uint32_t width,
                                     uint32_t height, const char* label) {
    if (slot && slot->width() == width && slot->height() == height && slot->pixelFormat() == format) return slot;
    auto descriptor = TextureDescriptor::texture2D(format, width, height, false);
    descriptor.usage = TextureUsageShaderRead | TextureUsageRenderTarget;
    slot = device.makeTexture(descriptor);
    if (slot) slot->setLabel(label);
    return slot;
}

}  // namespace

bool ImageGaussianBlur::encode(CommandBuffer& command, const std::shared_ptr<Texture>& source,
                               const std::shared_ptr<Texture>& destination) {
    if (!passes_ || !singleSample(source) || !singleSample(destination) || source->width() != destination->width() ||
        source->height() != destination->height())
        return false;
    const uint32_t width = destination->width(), height = destination->height();

    // Halvings: while sigma stays at smallestSigma or more pixels of the smaller copy.
    uint32_t factor = 1, halvings = 0;
    // Sizes are rounded up, and halving stops before a side would fall below 2 pixels. Sigma 20
    // with smallestSigma 4 gives 10, then 5, and stops before 2.5: factor 4, 2 halvings.
    while (factor < 64 && double(sigma_) / (factor * 2) >= smallestSigma_ && (width + factor * 2 - 1) / (factor * 2) >= 2 &&
           (height + factor * 2 - 1) / (factor * 2) >= 2) {
        factor *= 2;
        ++halvings;
    }
    if (halvings == 0) {
        // The narrow and wide paths each release the other's textures, so only one set takes up
        // memory.
        levels_.clear();
        smallIntermediate_.reset();
        if (!workTexture(*passes_->device(), intermediate_, destination->pixelFormat(), width, height,
                         "Gaussian blur intermediate"))
            return false;
        return blurPasses(command, source, destination, sigma_, intermediate_);
    }

    // The halved copies cover the source plus a margin of 3 sigma on each side, read with edge
    // clamping at full size, so that the edges extend as they would for a blur at full size. The
    // covered size is a multiple of `factor`, so every halving averages whole 2 x 2 blocks: at
    // any other ratio bilinear taps fall between pixels and thin features drop out.
    intermediate_.reset();
    // The extra last entry receives the blurred result. It has the size of the smallest level but
    // must be a separate texture, since the blur reads that level.
    levels_.resize(halvings + 1);
    // Half floats keep the chained passes from rounding to 8 bits at each step.
    constexpr PixelFormat smallFormat = PixelFormat::RGBA16Float;
    // For sigma 20, factor 4 and a 100 pixel width, the margin is 60 and the padded width 220,
    // which halves to 110 and then 55.
    const uint32_t margin = (uint32_t(std::ceil(3.0 * sigma_)) + factor - 1) / factor * factor;
    const uint32_t paddedWidth = (width + 2 * margin + factor - 1) / factor * factor,
                   paddedHeight = (height + 2 * margin + factor - 1) / factor * factor;
    uint32_t w = paddedWidth, h = paddedHeight;
    for (uint32_t i = 0; i < halvings; ++i) {
        w = (w + 1) / 2;
        h = (h + 1) / 2;
        if (!workTexture(*passes_->device(), levels_[i], smallFormat, w, h, "Gaussian blur level")) return false;
    }
    if (!workTexture(*passes_->device(), levels_[halvings], smallFormat, w, h, "Gaussian blur level") ||
        !workTexture(*passes_->device(), smallIntermediate_, smallFormat, w, h, "Gaussian blur intermediate"))
        return false;
    // Halving adds the spread of a box of `factor` pixels, bilinear enlargement about factor^2 / 6.
    const double f = factor;
    // Variances add, so the spread of the other steps is subtracted from sigma squared: 400 - 1.25
    // - 2.67 = 396.08 for sigma 20 and factor 4.
    const double remaining = double(sigma_) * sigma_ - (f * f - 1) / 12.0 - f * f / 6.0;
    // Dividing by the factor converts to pixels of the small copy: 19.90 / 4 = 4.98. Sigma is at
    // least `factor` here, so `remaining` stays positive.
    const float smallSigma = float(std::sqrt(std::max(remaining, 0.01)) / f);

    const auto& first = levels_[0];
    // The first halving also adds the margin. In the example the scale is 220 / (110 * 100) = 0.02
    // and the offset -0.6, so positions 30 to 80 of 110 cover the source and the rest reads beyond
    // its edges.
    if (!passes_->scale(command, source, first, float(paddedWidth) / (float(first->width()) * float(width)),
                        float(paddedHeight) / (float(first->height()) * float(height)), -float(margin) / float(width),
                        -float(margin) / float(height)))
        return false;
    for (uint32_t i = 1; i < halvings; ++i) {
        if (!passes_->scale(command, levels_[i - 1], levels_[i], 1.0f / float(levels_[i]->width()),
                            1.0f / float(levels_[i]->height()), 0, 0))
            return false;
    }
    if (!blurPasses(command, levels_[halvings - 1], levels_[halvings], smallSigma, smallIntermediate_)) return false;
    // Cuts the margin off again: position 0 reads 60 / 220 and position 100 reads 160 / 220, the
    // source's own extent within the padded copy.
    return passes_->scale(command, levels_[halvings], destination, 1.0f / float(paddedWidth),
                          1.0f / float(paddedHeight), float(margin) / float(paddedWidth),
                          float(margin) / float(paddedHeight));
}

bool ImageGaussianBlur::blurPasses(CommandBuffer& command, const std::shared_ptr<Texture>& source,
                                   const std::shared_ptr<Texture>& destination, float sigma,
                                   std::shared_ptr<Texture>& intermediate) {
    // Both pipelines are fetched before the first pass, so when either cannot be built nothing is
    // encoded here.
    auto pipeline = passes_->pipeline(KernelPasses::Kind::Blur, destination->pixelFormat());
    auto across = passes_->pipeline(KernelPasses::Kind::Blur, intermediate->pixelFormat());
    if (!pipeline || !across) return false;
    // The kernel reaches 3 sigma; the shader makes and normalises the weights.
    float bytes[4] = {1, 0, sigma, float(std::min(255, int(std::ceil(3.0 * sigma))))};
    const std::size_t length = sizeof bytes;
    if (!fullScreenPass(command, across, source, intermediate, bytes, length, "Gaussian blur horizontal"))
        return false;
    // The second pass runs down the columns with the same sigma and reach. A 2D Gaussian is the
    // product of two 1D ones, so this equals the full kernel at far fewer reads.
    bytes[0] = 0;
    bytes[1] = 1;
    return fullScreenPass(command, pipeline, intermediate, destination, bytes, length, "Gaussian blur vertical");
}

}  // namespace snoozle::gpu
