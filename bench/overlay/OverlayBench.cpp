// The live overlay path at 2560x1600 on a private Xvfb: desktop grab -> upload -> "Duo" ->
// swapchain present, against a bare grab -> upload -> blit into the drawable -> present of the
// same frames, both with three frames in flight. Prints frames per second and their ratio.

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "gpu/Drawable.h"
#include "platform/x11/ShmSegment.h"
#include "platform/x11/XConnection.h"
#include "render/DisplayView.h"
#include "render/EffectEngine.h"
#include "render/FoldRenderer.h"
#include "tests/platform/XTestWindows.h"
#include "tests/platform/XvfbServer.h"

namespace {

using namespace snoozle;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 2560;
constexpr int kHeight = 1600;
constexpr int kFrames = 90;

// A root MIT-SHM grab copied into a new frame, as the capture hands them out.
class Grabber {
public:
    Grabber() : segment_(x_, std::size_t(kWidth) * kHeight * 4) {}
    Frame grab() {
        xcb_connection_t* c = x_.get();
        platform::XReply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, x_.root(), 0, 0, kWidth, kHeight, ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, segment_.id(), 0),
            nullptr));
        std::uint8_t* pixels = nullptr;
        Frame frame = Frame::allocate(kWidth, kHeight, &pixels);
        std::memcpy(pixels, segment_.data(), std::size_t(kWidth) * kHeight * 4);
        return frame;
    }

private:
    platform::XConnection x_;
    platform::ShmSegment segment_;
};

void pump() { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); }

double livePath(const std::shared_ptr<EffectEngine>& engine, Grabber& grabber, float progress) {
    DisplayView::Options options;
    options.width = kWidth;
    options.height = kHeight;
    options.path = DisplayView::PresentPath::Swapchain;
    auto view = std::make_unique<DisplayView>(engine->device(), options);
    view->show();
    FoldRenderer renderer(std::move(view), engine);
    auto mailbox = std::make_shared<FrameMailbox>();
    renderer.frames = mailbox;
    int done = 0;
    renderer.onFrame = [&] { ++done; };
    renderer.setProgressImmediately(progress, false);
    int started = 0;
    const auto begin = Clock::now();
    while (done < kFrames) {
        if (started < kFrames && renderer.framesInFlight() < FoldRenderer::maxFramesInFlight) {
            mailbox->put(grabber.grab());
            const int before = renderer.framesInFlight();
            renderer.draw();
            if (renderer.framesInFlight() > before) ++started;
        }
        pump();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return kFrames / seconds;
}

double barePath(const std::shared_ptr<gpu::Device>& device, Grabber& grabber) {
    DisplayView::Options options;
    options.width = kWidth;
    options.height = kHeight;
    options.path = DisplayView::PresentPath::Swapchain;
    DisplayView view(device, options);
    view.show();
    auto queue = device->makeCommandQueue(4);
    std::vector<std::shared_ptr<gpu::Buffer>> staging;
    for (int i = 0; i < 3; ++i) staging.push_back(device->makeBuffer(std::size_t(kWidth) * kHeight * 4));
    auto inFlight = std::make_shared<std::atomic<int>>(0);
    auto done = std::make_shared<std::atomic<int>>(0);
    int started = 0;
    const auto begin = Clock::now();
    while (done->load() < kFrames) {
        if (started < kFrames && inFlight->load() < 3) {
            auto drawable = view.currentDrawable();
            auto command = drawable ? queue->commandBuffer() : nullptr;
            if (command) {
                const Frame frame = grabber.grab();
                // A staging buffer no command buffer holds.
                std::shared_ptr<gpu::Buffer> buffer;
                for (auto& candidate : staging)
                    if (candidate.use_count() == 1) buffer = candidate;
                if (buffer) {
                    std::memcpy(buffer->contents(), frame.data(), std::size_t(kWidth) * kHeight * 4);
                    auto blit = command->makeBlitCommandEncoder();
                    blit->copyFromBuffer(buffer, 0, std::size_t(kWidth) * 4, drawable->texture(),
                                         gpu::Region{0, 0, kWidth, kHeight}, 0);
                    blit->endEncoding();
                    drawable->present(*command);
                    ++*inFlight;
                    command->addCompletedHandler([inFlight, done](gpu::CommandBuffer&) {
                        --*inFlight;
                        ++*done;
                    });
                    command->commit();
                    ++started;
                }
            }
        }
        pump();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    return kFrames / seconds;
}

}  // namespace

int main(int argc, char** argv) {
    test::XvfbServer server(kWidth, kHeight);
    if (!server.running()) {
        std::fprintf(stderr, "Xvfb could not start\n");
        return 1;
    }
    QCoreApplication app(argc, argv);
    test::XTestWindows screen;
    screen.create(0, 0, kWidth, kHeight, 0x204060, {.pid = 1, .desktopType = true});
    screen.create(100, 80, 1400, 900, 0xd0d0d0, {.pid = 1});
    screen.create(900, 400, 1300, 1000, 0x3070b0, {.pid = 1});
    screen.sync();

    auto device = gpu::Device::systemDefault();
    if (!device) {
        std::fprintf(stderr, "no Vulkan device\n");
        return 1;
    }
    std::shared_ptr<EffectEngine> engine;
    try {
        engine = std::make_shared<EffectEngine>(device, std::nullopt, nullptr, std::nullopt);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "no engine: %s\n", error.what());
        return 1;
    }
    Grabber grabber;
    // Warm up both once (pipelines, swapchains), then measure.
    barePath(device, grabber);
    livePath(engine, grabber, 0.5f);
    const double bare = barePath(device, grabber);
    const double live = livePath(engine, grabber, 0.5f);
    const double rest = livePath(engine, grabber, 0.0f);
    std::printf("overlay at %dx%d: live (grab, upload, Duo, present) %.1f fps; bare (grab, upload, blit, present) "
                "%.1f fps; ratio %.2f (aim: at most 1.30)\n",
                kWidth, kHeight, live, bare, bare / live);
    std::printf("the same at progress 0 (no blur pyramid): %.1f fps; ratio %.2f\n", rest, bare / rest);
    return 0;
}
