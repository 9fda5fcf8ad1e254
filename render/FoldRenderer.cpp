/*
 * Drives one view: each draw takes an in-flight slot, picks a source texture, advances the
 * progress, encodes the effect and presents it. The slot counter is shared with the GPU completion
 * handlers, which give slots back after the frame is done. The owner writes target, lidMotion and
 * frames between draws. Once nothing moves, draw() pauses the view, so a later change to target
 * alone shows only after resume().
 */
#include "render/FoldRenderer.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <cstring>

#include "catalog/CollectionPack.h"
#include "catalog/LiveCatalog.h"
#include "render/FoldRendererRules.h"
#include "render/RendererError.h"

namespace snoozle {

double FoldRenderer::mediaTime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::shared_ptr<EffectEngine> FoldRenderer::makeEngine(const EffectEngine::CatalogRenderers& renderers) {
    auto device = gpu::Device::systemDefault();
    if (!device) throw RendererError::unavailable();
    return std::make_shared<EffectEngine>(device, CollectionPack::installed(), nullptr, LiveCatalog::active(),
                                          renderers);
}

FoldRenderer::FoldRenderer(std::unique_ptr<FoldView> view, std::shared_ptr<EffectEngine> engine, Clock clock)
    : view_(std::move(view)), engine_(std::move(engine)), clock_(clock ? std::move(clock) : Clock(&mediaTime)) {
    previousTime = clock_();
    if (engine_) cache_ = std::make_unique<FrameTextureCache>(engine_->device());
    view_->setPaused(true);
    view_->setDrawHandler([this] { draw(); });
}

FoldRenderer::~FoldRenderer() {
    // Completion handlers still to come only touch shared counters and check this token.
    *alive_ = false;
    // view_ is declared first and so destroyed last; without this its handler could still reach
    // members that are already gone.
    view_->setDrawHandler({});
}

// Returns false rather than waiting when all three slots are out. A failed exchange reloads
// available, so the loop retries with the current count and never takes it below zero.
bool FoldRenderer::takeSlot() {
    int available = inFlight_->load();
    while (available > 0) {
        if (inFlight_->compare_exchange_weak(available, available - 1)) return true;
    }
    return false;
}

void FoldRenderer::draw() {
    // 1. Frames in flight, taken without waiting.
    if (!engine_ || !takeSlot()) return;
    auto releaseSlot = [freeSlots = inFlight_] { freeSlots->fetch_add(1); };

    // 2. Source: the newest live frame, else the preview picture.
    std::optional<Frame> liveFrame;
    if (frames) liveFrame = frames->newest();
    if (!liveFrame && !previewTexture) {
        releaseSlot();
        return;
    }

    // 3. Drawable, render pass, command buffer.
    auto drawable = view_->currentDrawable();
    auto command = drawable ? engine_->commands()->commandBuffer() : nullptr;
    if (!drawable || !command) {
        releaseSlot();
        return;
    }
    std::shared_ptr<gpu::Texture> source;
    bool madeLiveTexture = false;
    if (liveFrame && cache_) {
        bool uploaded = false;
        // A null result falls through to the preview picture below and leaves madeLiveTexture
        // false.
        source = cache_->texture(*liveFrame, *command, &uploaded);
        madeLiveTexture = source != nullptr;
        if (uploaded) engine_->sourceContentsChanged(*source);
    }
    if (!source) source = previewTexture;
    if (!source) {
        releaseSlot();
        return;
    }
    gpu::RenderPassDescriptor pass;
    pass.colorAttachments[0].texture = drawable->texture();
    pass.colorAttachments[0].loadAction = gpu::LoadAction::Clear;
    pass.colorAttachments[0].storeAction = gpu::StoreAction::Store;
    pass.colorAttachments[0].clearColor = {0, 0, 0, 0};

    // 4. Time step.
    const double now = clock_();
    // The clamp keeps dt above zero for the velocity division and stops a stall from causing a
    // jump: after 2 s without a draw the step is still 0.05 s.
    const double dt = foldrules::clampedStep(now - previousTime);
    previousTime = now;
    const float p0 = progress_;

    // 5. Progress.
    const bool live = frames != nullptr;
    foldrules::Smoothed next{};
    if (live) {
        next = foldrules::liveStep(p0, filteredTarget_, foldrules::liveGoal(lidMotion, target, now), dt);
    } else {
        next = foldrules::previewStep(style_, p0, filteredTarget_, target, dt);
    }
    progress_ = next.progress;
    filteredTarget_ = next.filteredTarget;

    // 6. Velocity.
    const float velocity = static_cast<float>((progress_ - p0) / dt);

    // 7. The live effect clock.
    const bool wanted = foldrules::clockWanted(
        style_, {madeLiveTexture, lidMotion.has_value(), isDesktopDemo, live, isSortingNumbers});
    if (wanted && progress_ > 0) {
        // The clock starts at the first frame that wants it above progress 0. It is dropped as
        // soon as either condition fails, so the next one starts afresh.
        if (!liveClock_) liveClock_ = std::make_unique<LiveEffectClock>(style_, now);
        liveClock_->now = now;
        liveClock_->rewinding = foldrules::clockRewinding(lidMotion, isDesktopDemo, velocity);
    } else {
        liveClock_.reset();
    }

    // 8. Exact plates while the progress rests on its target.
    if (auto* catalog = engine_->catalog())
        catalog->setExactPlates(style_.kind() == FoldStyle::Case::spruceV2 && target == progress_);

    // 9. Aspect of the drawable.
    const auto& colour = drawable->texture();
    const float aspect = float(colour->width()) / float(std::max<std::uint32_t>(colour->height(), 1));

    // 10, 11. Encode; a declined style presents nothing.
    if (!engine_->encode(*command, source, pass, style_, progress_, strength, velocity, aspect, liveClock_.get(),
                         isSortingNumbers)) {
        // No completion handler has been added yet, so the slot has to be returned by hand. The
        // progress and previousTime have already advanced.
        releaseSlot();
        return;
    }

    // 12. Present and commit; the slot comes back when the GPU is done (or the commit failed).
    drawable->present(*command);
    // The handler owns the counter and the source: it stays valid if the renderer is destroyed
    // first, and the texture lives until the GPU has finished with it.
    command->addCompletedHandler([freeSlots = inFlight_, held = source](gpu::CommandBuffer&) { freeSlots->fetch_add(1); });
    if (onFrame) {
        // The callback is queued to the application object's thread instead of running inside the
        // GPU handler. The token is tested there, since the renderer may be destroyed between the
        // queueing and the call.
        command->addCompletedHandler([handler = onFrame, alive = std::weak_ptr<bool>(alive_)](gpu::CommandBuffer& done) {
            if (done.status() != gpu::CommandBufferStatus::Completed) return;
            auto* app = QCoreApplication::instance();
            if (!app) return;
            QMetaObject::invokeMethod(
                app,
                [handler, alive] {
                    auto token = alive.lock();
                    if (token && *token) handler();
                },
                Qt::QueuedConnection);
        });
    }
    command->commit();

    // 13. Pause once nothing moves.
    const bool swayMoving =
        style_.rawValue() == "Curtains V3" && liveClock_ && liveClock_->curtainSway().isMoving();
    if (foldrules::shouldPause(style_, {progress_, target, velocity, isSortingNumbers, swayMoving, live}))
        view_->setPaused(true);
}

void FoldRenderer::setStyle(const FoldStyle& style) {
    // Setting the same style again keeps the running clock; a different style must not inherit it.
    if (style.rawValue() == style_.rawValue()) return;
    style_ = style;
    liveClock_.reset();
    if (auto* catalog = engine_ ? engine_->catalog() : nullptr) catalog->prepareAssets(style_, std::nullopt);
}

void FoldRenderer::resume() {
    if (!view_->isPaused()) return;
    // Without this the first step would span the whole pause and be clamped to 0.05 s, a visible
    // jump.
    previousTime = clock_();
    view_->setPaused(false);
}

void FoldRenderer::replaceEngine(std::shared_ptr<EffectEngine> engine) {
    if (!engine) return;
    // The cache is built for one device, so it survives an engine change only when the device
    // stays the same.
    if (!engine_ || engine->device() != engine_->device()) cache_ = std::make_unique<FrameTextureCache>(engine->device());
    engine_ = std::move(engine);
    if (auto* catalog = engine_->catalog()) catalog->prepareAssets(style_, std::nullopt);
    resume();
}

// Setting all three values alike leaves the smoothing nothing to catch up on. lidMotion is cleared
// because liveGoal() would prefer it to target. The clock survives a continuous change or number
// sorting.
void FoldRenderer::setProgressImmediately(float value, bool continuous) {
    lidMotion.reset();
    if (!continuous && !isSortingNumbers) liveClock_.reset();
    progress_ = target = filteredTarget_ = value;
    resume();
}

// Stops the view before dropping what its draws use. Frames already committed hold their own copy
// of onFrame and may still call it.
void FoldRenderer::endCapture() {
    view_->setPaused(true);
    lidMotion.reset();
    liveClock_.reset();
    onFrame = nullptr;
    frames.reset();
    if (cache_) cache_->flush();
    if (engine_) engine_->releaseFrameTextures();
}

std::shared_ptr<gpu::Texture> FoldRenderer::makeTexture(gpu::Device& device, const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) throw RendererError::unavailable();
    const auto width = static_cast<std::uint32_t>(image.width());
    const auto height = static_cast<std::uint32_t>(image.height());
    if (width > device.maxTextureSize() || height > device.maxTextureSize()) throw RendererError::unavailable();
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (rgba.isNull()) throw RendererError::unavailable();
    auto texture = device.makeTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm, width, height, false));
    if (!texture) throw RendererError::unavailable();
    // Rows are packed to width * 4 bytes, whatever stride the QImage has, to match the row length
    // given to replaceRegion().
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(bytes.data() + std::size_t(y) * width * 4, rgba.constScanLine(int(y)), std::size_t(width) * 4);
    if (!texture->replaceRegion(gpu::Region{0, 0, width, height}, 0, bytes.data(), std::size_t(width) * 4))
        throw RendererError::unavailable();
    return texture;
}

}  // namespace snoozle
