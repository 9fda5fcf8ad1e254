/*
 * Each still is encoded into one command buffer, committed, waited for and read back from the
 * output texture. The constructor uploads the desktop and creates the textures, blurs and fixed
 * pipelines once, and every draw reuses them. Control then takes one of three routes: an empty
 * fragment name selects the fold pass, the spectral flag selects the column integration with its
 * passes, and otherwise the look's own fragment runs between an optional radial exposure and the
 * composite. All three routes write the same output texture and end in the same readback, so a
 * still is copied out before the next draw overwrites it.
 */
#pragma once

// Draws one look of the collection library over a desktop picture on the GPU, the way a catalog
// frame does for a full-screen style: the style's fragment renders the scene, the highlights of
// glowing styles are blurred into a glow, and the composite lays both over the desktop. Generic
// fold modes run the fold fragment with the four blurred levels of the desktop; "Spectral" runs its
// column integration, ribbons, highlights, bloom and composite.
#include <QImage>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "gpu/Gpu.h"
#include "gpu/ImageKernels.h"

namespace snoozle::test {

// The renderer tests `fragment` before `spectral`, so a spectral look needs a non-empty fragment
// name even though that name is not looked up. The pointer is dereferenced and must not be null.
struct Look {
    const char* stem;      // file stem of the strip and the references
    const char* fragment;  // the scene fragment; empty for a generic fold mode
    float mode = 0;        // mode index of a generic fold mode
    float glow = 0;        // glow weight; 0: no highlight pass
    bool radial = false;   // the radial exposure feeds texture 1 and the glow streaks
    bool strength = true;  // the look follows the strength (the built-in curtains do not)
    bool spectral = false; // the spectral passes instead of a scene fragment
};

class LookRenderer {
public:
    // The queue is made from `device_`, not from the parameter, which has been moved from by then.
    // This relies on `device_` being declared before `queue_`, since members are initialised in
    // declaration order.
    LookRenderer(std::shared_ptr<gpu::Device> device, std::shared_ptr<gpu::Library> library, const QImage& desktop)
        : device_(std::move(device)), library_(std::move(library)), queue_(device_->makeCommandQueue()) {
        // On a little-endian machine ARGB32 lies in memory as blue, green, red, alpha, which is
        // the byte order of the BGRA8 texture, so rows can be copied without swizzling.
        const QImage picture = desktop.convertToFormat(QImage::Format_ARGB32);
        width_ = uint32_t(picture.width());
        height_ = uint32_t(picture.height());
        source_ = texture(gpu::PixelFormat::BGRA8Unorm, width_, height_);
        std::vector<uint8_t> bytes(std::size_t(width_) * height_ * 4);
        // Copying row by row packs the pixels at exactly four bytes times the width, whatever
        // stride the image has, which is the row pitch the upload below states.
        for (uint32_t y = 0; y < height_; ++y)
            std::copy_n(picture.constScanLine(int(y)), width_ * 4, bytes.data() + std::size_t(y) * width_ * 4);
        source_->replaceRegion(gpu::Region::make2D(0, 0, width_, height_), 0, bytes.data(), width_ * 4);
        // The half-float format does not clamp to 0 … 1, so the passes between the desktop and the
        // final 8-bit output can hand on brighter values.
        scene_ = texture(gpu::PixelFormat::RGBA16Float, width_, height_);
        radialA_ = texture(gpu::PixelFormat::RGBA16Float, width_, height_);
        radialB_ = texture(gpu::PixelFormat::RGBA16Float, width_, height_);
        // Glow, bloom and blur levels work at a quarter of the size: 160 × 100 gives 40 × 25. The
        // lower bound of 1 keeps a picture under four pixels wide or high from asking for an empty
        // texture.
        const uint32_t qw = std::max(1u, width_ / 4), qh = std::max(1u, height_ / 4);
        bright_ = texture(gpu::PixelFormat::RGBA16Float, qw, qh);
        glow_ = texture(gpu::PixelFormat::RGBA16Float, qw, qh);
        small_ = texture(gpu::PixelFormat::BGRA8Unorm, qw, qh);
        for (auto& level : levels_) level = texture(gpu::PixelFormat::BGRA8Unorm, qw, qh);
        output_ = texture(gpu::PixelFormat::BGRA8Unorm, width_, height_);
        scale_ = std::make_unique<gpu::ImageBilinearScale>(device_);
        blur_ = std::make_unique<gpu::ImageGaussianBlur>(device_, 5.0f);
        // Each blur is a fraction of the quarter height, so the softness keeps its proportion at
        // any picture size. A height of 100 gives qh = 25 and the amounts 0.1 (raised from 0.075),
        // 0.3, 1 and 3.5.
        const std::array<float, 4> k{0.003f, 0.012f, 0.04f, 0.14f};
        for (std::size_t i = 0; i < 4; ++i)
            levelBlurs_[i] = std::make_unique<gpu::ImageGaussianBlur>(device_, std::max(float(qh) * k[i], 0.1f));
        // The format given here has to match the texture the pipeline later draws into: BGRA8 for
        // those that write `output_`, half-float for the intermediate ones.
        composite_ = pipeline("effectComposite", gpu::PixelFormat::BGRA8Unorm);
        highlights_ = pipeline("effectHighlights", gpu::PixelFormat::RGBA16Float);
        exposure_ = pipeline("hyperspaceExposure", gpu::PixelFormat::RGBA16Float);
        fold_ = pipeline("foldFragment", gpu::PixelFormat::BGRA8Unorm);
        light_ = texture(gpu::PixelFormat::RGBA16Float, width_, height_);
        highlightsQuarter_ = texture(gpu::PixelFormat::RGBA16Float, qw, qh);
        bloom_ = texture(gpu::PixelFormat::RGBA16Float, qw, qh);
        // The column texture is capped at 1024 in width and has one row more than the capped
        // height, so a 160 × 100 desktop gets 160 × 101. It is written by the compute kernel and
        // not rendered to, hence its own usage flags instead of those of `texture`.
        auto columns = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA32Float, std::min(width_, 1024u),
                                                         std::min(height_, 1024u) + 1, false);
        columns.usage = gpu::TextureUsageShaderRead | gpu::TextureUsageShaderWrite;
        columns_ = device_->makeTexture(columns);
        bloomBlur_ = std::make_unique<gpu::ImageGaussianBlur>(device_, 4.0f);
        // A library without the kernel leaves `integrate_` null; only the spectral route needs it
        // and checks for it.
        if (auto kernel = library_->makeFunction("spectralIntegrateColumns")) integrate_ = device_->makeComputePipeline(kernel);
        ribbons_ = pipeline("spectralRibbons", gpu::PixelFormat::RGBA16Float);
        spectralHighlights_ = pipeline("spectralHighlights", gpu::PixelFormat::RGBA16Float);
        spectralComposite_ = pipeline("spectralComposite", gpu::PixelFormat::BGRA8Unorm);
    }

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

    // One still at progress p; a null image when something could not be drawn.
    QImage draw(const Look& look, float p, float strength = 1.0f) {
        auto command = queue_->commandBuffer();
        const float aspect = float(width_) / float(height_);
        // Timing and history are rebuilt from p and constants on each call, with no clock and
        // nothing kept from an earlier still, so stills can be drawn in any order.
        const std::array<float, 4> timing{p, p, -1, 0};
        const std::vector<float> history(260, -1.0f);
        // Generic fold modes leave here with their own bindings; nothing below applies to them.
        if (!*look.fragment) {
            // At p = 0 no blur is encoded and the sharp desktop fills all four level slots, so the
            // fragment still finds a texture in each of them.
            std::array<std::shared_ptr<gpu::Texture>, 4> levels{source_, source_, source_, source_};
            if (p > 0) {
                scale_->encode(*command, source_, small_);
                // Every level is blurred from the same small picture, not from the level before
                // it, so the amounts do not add up.
                for (std::size_t i = 0; i < 4; ++i) levelBlurs_[i]->encode(*command, small_, levels_[i]);
                levels = levels_;
            }
            auto encoder = command->makeRenderCommandEncoder(pass(output_));
            encoder->setRenderPipeline(fold_);
            // The mode index sits second here and strength third, unlike the parameters of the
            // other two routes.
            const std::array<float, 4> params{p, look.mode, strength, aspect};
            encoder->setFragmentBytes(params.data(), sizeof params, 0);
            encoder->setFragmentBytes(timing.data(), sizeof timing, 4);
            encoder->setFragmentBytes(history.data(), history.size() * 4, 5);
            encoder->setFragmentTexture(source_, 0);
            for (uint32_t i = 0; i < 4; ++i) encoder->setFragmentTexture(levels[i], i + 1);
            // No vertex buffer is bound: `foldVertex` has to place the three vertices by itself.
            encoder->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
            encoder->endEncoding();
            return finish(*command);
        }

        // Strength is the second value in this layout, which the scene, composite and spectral
        // fragments share.
        const std::array<float, 4> params{p, strength, 0.0f, aspect};
        if (look.spectral) {
            // One missing pipeline abandons the whole still with a null image before anything is
            // committed.
            if (!integrate_ || !ribbons_ || !spectralHighlights_ || !spectralComposite_) return {};
            auto compute = command->makeComputeCommandEncoder();
            compute->setComputePipeline(integrate_);
            compute->setTexture(source_, 0);
            compute->setTexture(columns_, 1);
            // The group count is rounded up so that the last, partly filled group is dispatched
            // too: 160 columns give (160 + 63) / 64 = 3 groups.
            compute->dispatchThreadgroups({(columns_->width() + 63) / 64, 1, 1});
            compute->endEncoding();
            // Textures are bound from slot 0 in list order, so the order in each call below is the
            // fragment's interface. The command, parameters and timing are captured by reference.
            const auto passOf = [&](const std::shared_ptr<gpu::RenderPipeline>& pipe, const std::shared_ptr<gpu::Texture>& target,
                                    std::initializer_list<std::shared_ptr<gpu::Texture>> textures) {
                auto encoder = command->makeRenderCommandEncoder(pass(target));
                encoder->setRenderPipeline(pipe);
                uint32_t index = 0;
                for (const auto& t : textures) encoder->setFragmentTexture(t, index++);
                encoder->setFragmentBytes(params.data(), sizeof params, 0);
                encoder->setFragmentBytes(timing.data(), sizeof timing, 4);
                encoder->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
                encoder->endEncoding();
            };
            // Each step reads what the one before it wrote: the ribbons need the integrated
            // columns, the highlights are taken from the light at quarter size, the blur turns
            // them into bloom, and the composite joins light, bloom and desktop.
            passOf(ribbons_, light_, {source_, columns_, source_});
            passOf(spectralHighlights_, highlightsQuarter_, {light_});
            bloomBlur_->encode(*command, highlightsQuarter_, bloom_);
            passOf(spectralComposite_, output_, {light_, bloom_, source_});
            return finish(*command);
        }
        // This has to be encoded before the scene pass, which samples its result from texture 1.
        if (look.radial) radialExposure(*command, p, strength);
        // The look's fragment varies between calls, so its pipeline is built on each draw, unlike
        // the fixed ones. A name the library does not have gives a null image.
        auto scenePipeline = pipeline(look.fragment, gpu::PixelFormat::RGBA16Float);
        if (!scenePipeline) return {};
        auto encoder = command->makeRenderCommandEncoder(pass(scene_));
        encoder->setRenderPipeline(scenePipeline);
        encoder->setFragmentTexture(source_, 0);
        // Looks without radial exposure get the desktop here, so slot 1 is bound either way.
        encoder->setFragmentTexture(look.radial ? radialA_ : source_, 1);
        encoder->setFragmentBytes(params.data(), sizeof params, 0);
        encoder->setFragmentBytes(timing.data(), sizeof timing, 4);
        encoder->setFragmentBytes(history.data(), history.size() * 4, 5);
        encoder->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
        encoder->endEncoding();

        // The composite takes a texture in slot 2 in any case; without a highlight pass the scene
        // fills it, with a glow weight of 0.
        auto glowTexture = scene_;
        if (look.glow > 0) {
            // Drawing into the quarter-size target also shrinks the scene, so the blur that
            // follows handles a sixteenth of the pixels.
            auto select = command->makeRenderCommandEncoder(pass(bright_));
            select->setRenderPipeline(highlights_);
            select->setFragmentTexture(scene_, 0);
            select->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
            select->endEncoding();
            blur_->encode(*command, bright_, glow_);
            glowTexture = glow_;
        }
        auto composite = command->makeRenderCommandEncoder(pass(output_));
        composite->setRenderPipeline(composite_);
        composite->setFragmentTexture(scene_, 0);
        composite->setFragmentTexture(source_, 1);
        composite->setFragmentTexture(glowTexture, 2);
        composite->setFragmentBytes(params.data(), sizeof params, 0);
        // The second value is 1 for radial looks and tells the composite to streak the glow.
        const std::array<float, 2> glow{look.glow, look.radial ? 1.0f : 0.0f};
        composite->setFragmentBytes(glow.data(), sizeof glow, 1);
        const uint32_t flags = 0;
        composite->setFragmentBytes(&flags, sizeof flags, 2);
        composite->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
        composite->endEncoding();
        return finish(*command);
    }

private:
    // All three usages are set so that one helper can make pass targets, fragment inputs and
    // outputs of the scaling and blur kernels.
    std::shared_ptr<gpu::Texture> texture(gpu::PixelFormat format, uint32_t w, uint32_t h) {
        auto descriptor = gpu::TextureDescriptor::texture2D(format, w, h, false);
        descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead | gpu::TextureUsageShaderWrite;
        return device_->makeTexture(descriptor);
    }

    // Returns null when either shader function is missing, which lets the caller give up on a look
    // instead of building half a pipeline.
    std::shared_ptr<gpu::RenderPipeline> pipeline(const std::string& fragment, gpu::PixelFormat format) {
        gpu::RenderPipelineDescriptor descriptor;
        descriptor.label = fragment;
        descriptor.vertexFunction = library_->makeFunction("foldVertex");
        descriptor.fragmentFunction = library_->makeFunction(fragment);
        if (!descriptor.vertexFunction || !descriptor.fragmentFunction) return nullptr;
        descriptor.colorAttachments[0].pixelFormat = format;
        return device_->makeRenderPipeline(descriptor);
    }

    // Clearing drops what the previous still left in the shared target, and storing keeps the
    // result for the passes or the readback that follow.
    static gpu::RenderPassDescriptor pass(const std::shared_ptr<gpu::Texture>& target) {
        gpu::RenderPassDescriptor d;
        d.colorAttachments[0].texture = target;
        d.colorAttachments[0].loadAction = gpu::LoadAction::Clear;
        d.colorAttachments[0].storeAction = gpu::StoreAction::Store;
        return d;
    }

    // Three passes of the radial exposure into radialA, with the amounts the catalog frame uses.
    void radialExposure(gpu::CommandBuffer& command, float p, float strength) {
        // The ramp is complete at p = 0.92 and holds from there on. For p = 0.46 and strength 1: a
        // = 0.5, e = 0.91 × 0.5 = 0.455, k = 1.17, and l is about 0.157 + 0.607 = 0.764.
        const float a = std::clamp(p / 0.92f, 0.0f, 1.0f);
        const float s1 = std::clamp(strength, 0.0f, 1.2f), s2 = std::clamp(strength, 0.0f, 1.0f);
        // The cap keeps the logarithm below finite: at a = 1 and strength 1.2 the product is
        // 1.092, which would make 1 − e negative.
        const float e = std::min(0.91f * a * a * (3 - 2 * a) * s1, 0.97f);
        const float k = 1 + 0.34f * a * s2;
        const float l = std::log(k) - std::log(1 - e);
        // The passes alternate between two textures, so none reads the one it writes, and the
        // third ends in `radialA_`, where the scene pass looks for it.
        const std::array<std::pair<std::shared_ptr<gpu::Texture>, std::shared_ptr<gpu::Texture>>, 3> io{
            std::pair{source_, radialA_}, std::pair{radialA_, radialB_}, std::pair{radialB_, radialA_}};
        // The step grows eightfold from pass to pass. With l = 0.764 the passes get about 0.0015,
        // 0.012 and 0.096.
        const std::array<float, 3> divisors{512, 64, 8};
        for (std::size_t n = 0; n < 3; ++n) {
            auto encoder = command.makeRenderCommandEncoder(pass(io[n].second));
            encoder->setRenderPipeline(exposure_);
            encoder->setFragmentTexture(io[n].first, 0);
            // Only the first pass, which reads the untouched desktop, gets the flag and the factor
            // k; the later ones get 0 and 1, so k is not applied again.
            const std::array<float, 4> bytes{l / divisors[n], n == 0 ? 1.0f : 0.0f, n == 0 ? k : 1.0f, a};
            encoder->setFragmentBytes(bytes.data(), sizeof bytes, 0);
            encoder->drawPrimitives(gpu::PrimitiveType::Triangle, 0, 3);
            encoder->endEncoding();
        }
    }

    // The wait must come before the readback, or the bytes could be copied while the GPU is still
    // drawing. The ARGB32 image takes the BGRA bytes as they are, and the final conversion to
    // RGB32 makes every pixel opaque, so comparisons see colour only.
    QImage finish(gpu::CommandBuffer& command) {
        if (!command.commit()) return {};
        command.waitUntilCompleted();
        QImage image(int(width_), int(height_), QImage::Format_ARGB32);
        std::vector<uint8_t> bytes(std::size_t(width_) * height_ * 4);
        if (!output_->getBytes(bytes.data(), width_ * 4, gpu::Region::make2D(0, 0, width_, height_), 0)) return {};
        for (uint32_t y = 0; y < height_; ++y)
            std::copy_n(bytes.data() + std::size_t(y) * width_ * 4, width_ * 4, image.scanLine(int(y)));
        return image.convertToFormat(QImage::Format_RGB32);
    }

    // Keep the device first: the constructor's initialiser list reads it to make the queue.
    std::shared_ptr<gpu::Device> device_;
    std::shared_ptr<gpu::Library> library_;
    std::shared_ptr<gpu::CommandQueue> queue_;
    uint32_t width_ = 0, height_ = 0;
    std::shared_ptr<gpu::Texture> source_, scene_, radialA_, radialB_, bright_, glow_, small_, output_;
    std::array<std::shared_ptr<gpu::Texture>, 4> levels_;
    std::unique_ptr<gpu::ImageBilinearScale> scale_;
    std::unique_ptr<gpu::ImageGaussianBlur> blur_;
    std::array<std::unique_ptr<gpu::ImageGaussianBlur>, 4> levelBlurs_;
    std::shared_ptr<gpu::RenderPipeline> composite_, highlights_, exposure_, fold_;
    // Used by the spectral route alone, as are the bloom blur and the pipelines after it.
    std::shared_ptr<gpu::Texture> light_, highlightsQuarter_, bloom_, columns_;
    std::unique_ptr<gpu::ImageGaussianBlur> bloomBlur_;
    std::shared_ptr<gpu::ComputePipeline> integrate_;
    std::shared_ptr<gpu::RenderPipeline> ribbons_, spectralHighlights_, spectralComposite_;
};

}  // namespace snoozle::test
