/*
 * Drives the fold renderer against a real Vulkan device and checks its frame pacing, uploads,
 * clock, callbacks and presented pixels. Time comes from a number the tests advance by hand, and a
 * gate can block GPU completions, so a test decides when a frame counts as finished. A draw asks
 * the view for a drawable, encodes through the engine and commits; the completion then frees the
 * slot and leads to onFrame on the main thread, which is why tests pump the event loop before
 * checking results. Later fixtures swap in a private X display or a recording catalog, keeping the
 * same device, engine and clock.
 */
#include <gtest/gtest.h>

#include "tests/platform/XvfbServer.h"
#include "tests/support/XTestTools.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <xcb/shape.h>
#include <xcb/xcb.h>


#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <mutex>
#include <thread>

#include "gpu/Gpu.h"
#include "gpu/Validation.h"
#include "platform/x11/OwnWindows.h"
#include "render/DisplayView.h"
#include "render/EffectEngine.h"
#include "render/FoldRenderer.h"
#include "render/OffscreenView.h"
#include "render/RendererError.h"

namespace snoozle {
namespace {

// Runs the main loop until `done` holds; false after a generous bound (a hang, not a timing).
bool pumpUntil(const std::function<bool()>& done) {
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give) return false;
        // Calls posted from the completion thread run here, on the calling thread; without this a
        // wait on onFrame would never end.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Holds the GPU completion thread (and with it every later command buffer) until opened.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    // Starts open, so tests that never touch the gate are not held up by it.
    bool open = true;
    void close() {
        std::lock_guard lock(mutex);
        open = false;
    }
    void release() {
        {
            // The lock is dropped before notifying, so a woken waiter does not at once block on
            // the mutex again.
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate covers a release that came before the wait, as well as spurious wakeups.
        // Once released, the gate lets later waiters straight through until it is closed again.
        changed.wait(lock, [&] { return open; });
    }
};

// Offscreen drawables that count what the renderer asks of them.
class TestView final : public FoldView {
public:
    TestView(std::shared_ptr<gpu::Device> device, std::shared_ptr<Gate> gate) : device_(std::move(device)), gate_(std::move(gate)) {}

    class TestDrawable final : public Drawable {
    public:
        TestDrawable(TestView& view, std::shared_ptr<gpu::Texture> texture) : view_(view), texture_(std::move(texture)) {}
        const std::shared_ptr<gpu::Texture>& texture() const override { return texture_; }
        void present(gpu::CommandBuffer& command) override {
            // Counts attempts, so a present that is about to fail is included as well.
            ++view_.presents;
            if (view_.failPresent) {
                // An out-of-range copy fails the buffer at commit.
                auto blit = command.makeBlitCommandEncoder();
                auto buffer = view_.device_->makeBuffer(16);
                blit->copyFromTexture(texture_, gpu::Region{0, 0, 4096, 4096}, 0, buffer, 0, 4096 * 4);
                blit->endEncoding();
            }
            // The handler holds the gate by shared pointer and not through the view, because the
            // renderer and its view may be gone by the time the completion runs.
            command.addCompletedHandler([gate = view_.gate_](gpu::CommandBuffer&) { gate->wait(); });
        }

    private:
        // A plain reference: present() must be called while the view is alive.
        TestView& view_;
        std::shared_ptr<gpu::Texture> texture_;
    };

    std::shared_ptr<Drawable> currentDrawable() override {
        // Counted before anything is created, so a test can tell a frame skipped early from one
        // that got as far as asking for a drawable.
        ++requests;
        auto descriptor = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, width, height, false);
        descriptor.usage = gpu::TextureUsageRenderTarget | gpu::TextureUsageShaderRead;
        // Each request gets a fresh texture, so frames in flight never share a target and a
        // changed width or height applies from the next request.
        return std::make_shared<TestDrawable>(*this, device_->makeTexture(descriptor));
    }
    std::uint32_t drawableWidth() const override { return width; }
    std::uint32_t drawableHeight() const override { return height; }

    std::uint32_t width = 64, height = 40;
    int requests = 0;
    int presents = 0;
    bool failPresent = false;

private:
    std::shared_ptr<gpu::Device> device_;
    std::shared_ptr<Gate> gate_;
};

QImage solid(int width, int height, QRgb colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

Frame solidFrame(int width, int height, std::uint32_t bgraWord) {
    std::uint8_t* pixels = nullptr;
    Frame frame = Frame::allocate(width, height, &pixels);
    auto* words = reinterpret_cast<std::uint32_t*>(pixels);
    // The word reads 0xAARRGGBB, which little-endian memory stores as B, G, R, A: 0xFF204080
    // becomes the bytes 80 40 20 FF.
    for (int i = 0; i < width * height; ++i) words[i] = bgraWord;
    return frame;
}

// A frame in page-aligned memory, as the capture's shared memory is.
Frame pageAlignedFrame(int width, int height, std::uint32_t bgraWord) {
    // Rounded up to whole pages, since aligned_alloc expects a size that is a multiple of the
    // alignment. A 64 by 40 frame needs 10240 bytes and gets 12288.
    const std::size_t bytes = (std::size_t(width) * height * 4 + 4095) / 4096 * 4096;
    auto* memory = static_cast<std::uint32_t*>(std::aligned_alloc(4096, bytes));
    for (int i = 0; i < width * height; ++i) memory[i] = bgraWord;
    // The memory came from aligned_alloc, so the deleter must use free; the default delete would
    // not match it.
    std::shared_ptr<const std::uint8_t> pixels(reinterpret_cast<const std::uint8_t*>(memory),
                                               [](const std::uint8_t* p) { std::free(const_cast<std::uint8_t*>(p)); });
    return Frame(std::move(pixels), width, height, std::size_t(width) * 4);
}

class FoldRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = gpu::Device::systemDefault();
        // Skipping here keeps the test body from running, but TearDown still runs, so it has to
        // cope with a null device.
        if (!device) GTEST_SKIP() << "no Vulkan device";
        try {
            engine = std::make_shared<EffectEngine>(device, std::nullopt, nullptr, std::nullopt);
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no engine: " << error.what();
        }
        // Messages left from creating the engine or from an earlier test must not count against
        // this one.
        gpu::validation::clear();
    }
    void TearDown() override {
        if (!device) return;
        // The fixture lets go of its engine before the messages are read, so complaints raised
        // while the engine is destroyed are caught too.
        engine.reset();
        if (std::getenv("VK_INSTANCE_LAYERS")) {
            // If a layer was requested but did not load, the message check below would be skipped
            // and the test would pass without having checked anything.
            EXPECT_TRUE(gpu::validation::layerActive());
        }
        if (gpu::validation::layerActive()) {
            const auto messages = gpu::validation::messages();
            // front() is evaluated only when the expectation fails, that is when the list is not
            // empty.
            EXPECT_TRUE(messages.empty()) << messages.front();
        }
    }

    std::unique_ptr<FoldRenderer> makeRenderer(TestView*& view) {
        auto owned = std::make_unique<TestView>(device, gate);
        // The renderer owns the view; the raw pointer handed back is for inspection and dies with
        // the renderer.
        view = owned.get();
        // The clock reads the fixture's field on each call, so raising now between draws is what
        // moves time for the renderer.
        auto renderer = std::make_unique<FoldRenderer>(std::move(owned), engine, [this] { return now; });
        // Same size as the test view's default drawable.
        renderer->previewTexture = FoldRenderer::makeTexture(*device, solid(64, 40, qRgb(200, 60, 30)));
        return renderer;
    }

    std::shared_ptr<gpu::Device> device;
    std::shared_ptr<EffectEngine> engine;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // Starts well above zero and is changed by the tests alone, which makes each step exact.
    double now = 100.0;
};

TEST_F(FoldRendererTest, EveryDrawnFrameCallsOnFrameOnTheMainThread) {
    TestView* view = nullptr;
    auto renderer = makeRenderer(view);
    int frames = 0;
    bool elsewhere = false;
    renderer->onFrame = [&] {
        ++frames;
        if (QThread::currentThread() != QCoreApplication::instance()->thread()) elsewhere = true;
    };
    renderer->target = 1;
    renderer->resume();
    constexpr int draws = 5;
    for (int i = 0; i < draws; ++i) {
        now += 1.0 / 60;
        renderer->draw();
        // Waiting after each draw keeps one frame in flight at most, so none of the five is
        // dropped by the in-flight limit.
        ASSERT_TRUE(pumpUntil([&] { return frames == i + 1; }));
    }
    EXPECT_EQ(frames, draws);
    EXPECT_EQ(view->presents, draws);
    EXPECT_FALSE(elsewhere);
    EXPECT_GT(renderer->progress(), 0.0f);
    // Five steps of 1/60 second ease towards 1 without reaching it, which shows that progress is
    // smoothed and not set.
    EXPECT_LT(renderer->progress(), 1.0f);
}

TEST_F(FoldRendererTest, AFourthDrawWithThreeInFlightIsSkipped) {
    TestView* view = nullptr;
    auto renderer = makeRenderer(view);
    renderer->target = 1;
    renderer->resume();
    // From here completions block, so each draw keeps its slot.
    gate->close();
    for (int i = 0; i < 3; ++i) {
        now += 0.01;
        renderer->draw();
    }
    EXPECT_EQ(renderer->framesInFlight(), 3);
    // Taken after the third draw. A skipped draw must change neither value; if it moved
    // previousTime, the next step would lose the skipped interval.
    const double before = renderer->previousTime;
    const float progress = renderer->progress();
    now += 0.01;
    renderer->draw();
    EXPECT_EQ(view->requests, 3);  // skipped before asking for a drawable
    EXPECT_EQ(renderer->previousTime, before);
    EXPECT_EQ(renderer->progress(), progress);
    gate->release();
    ASSERT_TRUE(pumpUntil([&] { return renderer->framesInFlight() == 0; }));
    // The next frame's step covers the gap, capped.
    now += 1.0;
    renderer->draw();
    // The recorded time is the real one even though the step is capped, so the excess of the
    // one-second gap is not carried into later frames.
    EXPECT_EQ(renderer->previousTime, now);
    ASSERT_TRUE(pumpUntil([&] { return renderer->framesInFlight() == 0; }));
}

TEST_F(FoldRendererTest, ADeclinedStyleOrAFailedSubmitPresentsNothingAndFreesTheSlot) {
    TestView* view = nullptr;
    auto renderer = makeRenderer(view);
    int frames = 0;
    renderer->onFrame = [&] { ++frames; };
    // The fixture's engine has no collection, so this published style cannot be drawn.
    renderer->setStyle(FoldStyle::published("no-such-effect"));
    renderer->target = 1;
    renderer->resume();
    renderer->draw();
    EXPECT_EQ(view->presents, 0);
    // Checked without pumping: a declined frame gives its slot back inside draw(), as no
    // completion will come to do it.
    EXPECT_EQ(renderer->framesInFlight(), 0);

    renderer->setStyle(FoldStyle::Case::duo);
    view->failPresent = true;
    gpu::validation::clear();
    renderer->draw();
    ASSERT_TRUE(pumpUntil([&] { return renderer->framesInFlight() == 0; }));
    // Gives a wrongly posted onFrame call the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(frames, 0);
}

TEST_F(FoldRendererTest, NoSourceSkipsTheFrame) {
    TestView* view = nullptr;
    auto renderer = makeRenderer(view);
    // With the preview gone and no mailbox set there is nothing to draw from, and the renderer
    // must notice before taking a drawable.
    renderer->previewTexture.reset();
    renderer->resume();
    renderer->draw();
    EXPECT_EQ(view->requests, 0);
    EXPECT_EQ(renderer->framesInFlight(), 0);
}

TEST_F(FoldRendererTest, LiveFramesUploadOncePerNewFrameAndEndCaptureFreesThem) {
    TestView* view = nullptr;
    auto renderer = makeRenderer(view);
    auto mailbox = std::make_shared<FrameMailbox>();
    const Frame first = solidFrame(64, 40, 0xFF204080);
    // A weak pointer watches the pixels without adding to the use count checked below.
    std::weak_ptr<const std::uint8_t> firstPixels = first.pixels();
    mailbox->put(first);
    renderer->frames = mailbox;
    // Empty on purpose: it is there so that endCapture can be seen to clear it.
    renderer->onFrame = [] {};
    renderer->target = 1;
    renderer->resume();
    // Three draws of the same mailbox frame must share one upload and one blur pyramid.
    for (int i = 0; i < 3; ++i) {
        now += 0.016;
        renderer->draw();
        ASSERT_TRUE(pumpUntil([&] { return renderer->framesInFlight() == 0; }));
    }
    EXPECT_EQ(renderer->frameCache()->uploads(), 1u);
    EXPECT_EQ(renderer->engine()->pyramidBuilds(), 1u) << "the blur pyramid is made once per desktop picture";
    // Replaces the first frame in the mailbox, which leaves the renderer's cache as the other
    // possible holder of the old pixels.
    mailbox->put(solidFrame(64, 40, 0xFF802040));
    now += 0.016;
    renderer->draw();
    ASSERT_TRUE(pumpUntil([&] { return renderer->framesInFlight() == 0; }));
    EXPECT_EQ(renderer->frameCache()->uploads(), 2u);
    EXPECT_EQ(renderer->engine()->pyramidBuilds(), 2u);
    // The capture reuses a picture's memory once nobody holds it: the cache keeps no old frame.
    EXPECT_EQ(firstPixels.use_count(), 1) << "only the test's own copy";
    // Direct uploads are compared with this baseline because the earlier frames are not required
    // to have taken either route.
    const std::size_t direct = renderer->frameCache()->directUploads();

    // Page-aligned memory is copied by the GPU in place and held only until that copy is done.
    std::weak_ptr<const std::uint8_t> shared;
    {
        // The inner scope drops the local frame, so it does not add to the use count checked after
        // the draw.
        const Frame aligned = pageAlignedFrame(64, 40, 0xFF40A020);
        shared = aligned.pixels();
        mailbox->put(aligned);
    }
    now += 0.016;
    renderer->draw();
    ASSERT_TRUE(pumpUntil([&] { return renderer->framesInFlight() == 0; }));
    EXPECT_EQ(renderer->frameCache()->uploads(), 3u);
    EXPECT_EQ(renderer->frameCache()->directUploads(), direct + 1);
    EXPECT_EQ(shared.use_count(), 1) << "only the mailbox holds it once the copy is done";
    EXPECT_FALSE(renderer->view().isPaused());  // live with a target above 0

    // Ending the capture pauses the view and drops the mailbox, the callback, the lid motion and
    // the cached textures together.
    renderer->endCapture();
    EXPECT_TRUE(renderer->view().isPaused());
    EXPECT_FALSE(renderer->frames);
    EXPECT_FALSE(renderer->onFrame);
    EXPECT_FALSE(renderer->lidMotion);
    EXPECT_TRUE(renderer->frameCache()->empty());
}

TEST_F(FoldRendererTest, ClockLivesWhileWantedAndSetProgressImmediatelyKeepsItWhenContinuous) {
    TestView* view = nullptr;
    auto renderer = makeRenderer(view);
    renderer->setStyle(FoldStyle::Case::garland);
    renderer->target = 0.6f;
    renderer->resume();
    now += 0.016;
    // The garland wants a clock by itself, so one draw at a progress above 0 is enough to create
    // it.
    renderer->draw();
    ASSERT_TRUE(pumpUntil([&] { return renderer->framesInFlight() == 0; }));
    ASSERT_NE(renderer->liveClock(), nullptr);
    renderer->setProgressImmediately(0.5f, true);
    EXPECT_NE(renderer->liveClock(), nullptr);
    EXPECT_EQ(renderer->progress(), 0.5f);
    // Same progress as before; the second argument alone decides that the clock is dropped.
    renderer->setProgressImmediately(0.5f, false);
    EXPECT_EQ(renderer->liveClock(), nullptr);

    // At progress 0 the clock goes even for the garland.
    renderer->setProgressImmediately(0.0f, false);
    now += 0.016;
    renderer->draw();
    EXPECT_EQ(renderer->liveClock(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return renderer->framesInFlight() == 0; }));

    // A preview that reached its target stops its view.
    renderer->setStyle(FoldStyle::Case::duo);
    renderer->setProgressImmediately(0.3f, false);
    // Setting progress wakes the view so that the new value gets drawn; the draw below then finds
    // progress and target both at 0.3 and pauses it.
    EXPECT_FALSE(renderer->view().isPaused());
    now += 0.016;
    renderer->draw();
    EXPECT_TRUE(renderer->view().isPaused());
    ASSERT_TRUE(pumpUntil([&] { return renderer->framesInFlight() == 0; }));
}

TEST_F(FoldRendererTest, ARendererDestroyedWithFramesInFlightIsSafe) {
    TestView* view = nullptr;
    auto renderer = makeRenderer(view);
    int frames = 0;
    renderer->onFrame = [&] { ++frames; };
    renderer->target = 1;
    renderer->resume();
    gate->close();
    for (int i = 0; i < 3; ++i) renderer->draw();
    // Must come before the gate opens, so the three completions run when the renderer and its view
    // no longer exist.
    renderer.reset();
    gate->release();
    // Let the completions and the posted calls run.
    auto probe = device->makeCommandQueue(1)->commandBuffer();
    probe->commit();
    probe->waitUntilCompleted();
    engine->commands()->commandBuffer();  // the engine's queue is drained in order
    // Any onFrame call posted by those completions would be delivered in these passes, and the
    // count must still be 0.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(frames, 0);
}

TEST_F(FoldRendererTest, TheOffscreenViewDeliversTheDrawnPicture) {
    auto owned = std::make_unique<OffscreenView>(device, 48, 30);
    auto* view = owned.get();
    // Declared before the renderer, so it is destroyed after it and the handler's reference stays
    // valid.
    QImage delivered;
    view->setFrameHandler([&](const QImage& image) { delivered = image; });
    FoldRenderer renderer(std::move(owned), engine, [this] { return now; });
    renderer.previewTexture = FoldRenderer::makeTexture(*device, solid(48, 30, qRgb(30, 160, 90)));
    // Progress 0 shows the source picture unfolded, so the centre pixel can be compared with the
    // fill colour, within 6 levels per channel.
    renderer.setProgressImmediately(0, false);
    renderer.draw();
    ASSERT_TRUE(pumpUntil([&] { return !delivered.isNull(); }));
    EXPECT_EQ(delivered.size(), QSize(48, 30));
    const QRgb centre = delivered.pixel(24, 15);
    EXPECT_NEAR(qRed(centre), 30, 6);
    EXPECT_NEAR(qGreen(centre), 160, 6);
    EXPECT_NEAR(qBlue(centre), 90, 6);
    // The picture may arrive before the slot is freed, so the test waits for both before the
    // renderer goes out of scope.
    ASSERT_TRUE(pumpUntil([&] { return renderer.framesInFlight() == 0; }));
}

TEST_F(FoldRendererTest, MakeTextureRefusesOversizeImages) {
    const auto limit = int(device->maxTextureSize());
    // Just the width is over the limit, by one pixel; the height of 1 keeps the image small.
    EXPECT_THROW(FoldRenderer::makeTexture(*device, QImage(limit + 1, 1, QImage::Format_ARGB32)), RendererError);
    // A null image is refused with the same error type.
    EXPECT_THROW(FoldRenderer::makeTexture(*device, QImage()), RendererError);
    auto texture = FoldRenderer::makeTexture(*device, solid(5, 3, qRgb(1, 2, 3)));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 5u);
    // The source image is ARGB32, so the upload has to reorder its channels.
    EXPECT_EQ(texture->pixelFormat(), gpu::PixelFormat::RGBA8Unorm);
}

TEST_F(FoldRendererTest, AnOverlayViewIsAClickThroughOverrideRedirectArgbWindowOnTheCpuPath) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    DisplayView::Options options;
    options.width = 32;
    options.height = 20;
    options.argb = true;
    options.overlay = true;
    DisplayView view(device, options);
    EXPECT_EQ(view.path(), DisplayView::PresentPath::Cpu);  // Vulkan shows nothing in 32-bit windows here
    EXPECT_EQ(view.depth(), 32);
    auto* c = view.connection();
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, view.window()), nullptr);
    ASSERT_TRUE(attributes);
    // With this set, the window manager neither places nor decorates the window.
    EXPECT_TRUE(attributes->override_redirect);
    // XCB hands replies over as malloc'd memory that the caller must free.
    std::free(attributes);
    auto* input = xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, view.window(), XCB_SHAPE_SK_INPUT), nullptr);
    ASSERT_TRUE(input);
    // An empty input shape means no point of the window takes the pointer, so clicks go to
    // whatever lies beneath.
    EXPECT_EQ(xcb_shape_get_rectangles_rectangles_length(input), 0);
    std::free(input);
}


// A display of its own: on the suite's shared display other tests' windows may cover this one, and
// a covered window's pixels cannot be read back.
class FoldRendererDisplayTest : public FoldRendererTest, public ::testing::WithParamInterface<DisplayView::PresentPath> {
protected:
    // A member, so the display is constructed before SetUp asks for the device and destroyed after
    // TearDown.
    test::XvfbServer server_{320, 240};
};

// The queue is held by an earlier command buffer that cannot complete, as a slow GPU would hold
// it: the draw returns with its frame in flight, and the picture reaches the window only once the
// queue's own thread gets to it.
TEST_P(FoldRendererDisplayTest, PresentsTheDrawnPictureIntoTheWindowFromTheQueueThread) {
    if (!server_.running()) GTEST_SKIP() << "Xvfb unavailable";
    DisplayView::Options options;
    options.width = 80;
    options.height = 50;
    options.path = GetParam();
    // The CPU path is tested with a 32-bit window, the kind an overlay uses; the swapchain path
    // gets an ordinary one.
    options.argb = GetParam() == DisplayView::PresentPath::Cpu;
    std::unique_ptr<DisplayView> owned;
    try {
        owned = std::make_unique<DisplayView>(device, options);
    } catch (const RendererError&) {
        // A path the device does not support is a skip, not a failure; other exception types still
        // fail the test.
        GTEST_SKIP() << "this device cannot present to the window";
    }
    auto* view = owned.get();
    ASSERT_EQ(view->path(), GetParam());
    EXPECT_TRUE(platform::isRegisteredOwnWindow(view->window()));
    view->show();
    FoldRenderer renderer(std::move(owned), engine, [this] { return now; });
    renderer.previewTexture = FoldRenderer::makeTexture(*device, solid(80, 50, qRgb(220, 40, 120)));
    int frames = 0;
    renderer.onFrame = [&] { ++frames; };
    renderer.setProgressImmediately(0, false);
    gate->close();
    // Taken from the engine's own queue and committed first, so the renderer's frame has to line
    // up behind it.
    auto holder = engine->commands()->commandBuffer();
    ASSERT_TRUE(holder);
    holder->addCompletedHandler([gate = gate](gpu::CommandBuffer&) { gate->wait(); });
    ASSERT_TRUE(holder->commit());
    renderer.draw();
    EXPECT_EQ(renderer.framesInFlight(), 1) << "draw returned with its frame in flight";
    EXPECT_EQ(view->cpuPresents(), 0u);
    const auto before = test::grabWindow(view->connection(), view->window(), 80, 50);
    ASSERT_FALSE(before.empty());
    // Index 25 * 80 + 40 = 2040 is the centre of the 80 by 50 window. The mask drops the top byte,
    // which is not part of the colour.
    EXPECT_EQ(before[25 * 80 + 40] & 0xFFFFFFu, 0u) << "nothing presented while the queue is held";
    // Gives an early onFrame the chance to show up while the queue is still held.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    EXPECT_EQ(frames, 0);
    gate->release();
    ASSERT_TRUE(pumpUntil([&] { return frames == 1; }));
    if (GetParam() == DisplayView::PresentPath::Cpu) {
        // The CPU present is counted separately from onFrame and may come later, so it gets its
        // own wait.
        ASSERT_TRUE(pumpUntil([&] { return view->cpuPresents() == 1; }));
    }
    // The present reaches the server after the GPU is done; wait for the pixels to arrive.
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(pumpUntil([&] {
        pixels = test::grabWindow(view->connection(), view->window(), 80, 50);
        // An empty grab or a centre that is still black means the picture has not arrived, and the
        // grab is repeated.
        return !pixels.empty() && (pixels[25 * 80 + 40] & 0xFFFFFFu) != 0;
    }));
    const std::uint32_t centre = pixels[25 * 80 + 40];
    // The grabbed word is 0xRRGGBB below its top byte, so red is taken from bits 16 to 23.
    EXPECT_NEAR(int((centre >> 16) & 0xFF), 220, 6);
    EXPECT_NEAR(int((centre >> 8) & 0xFF), 40, 6);
    EXPECT_NEAR(int(centre & 0xFF), 120, 6);
    ASSERT_TRUE(pumpUntil([&] { return renderer.framesInFlight() == 0; }));
}

INSTANTIATE_TEST_SUITE_P(BothPaths, FoldRendererDisplayTest,
                         ::testing::Values(DisplayView::PresentPath::Swapchain, DisplayView::PresentPath::Cpu),
                         [](const auto& info) {
                             // Gives the two runs readable names in place of parameter indexes.
                             return info.param == DisplayView::PresentPath::Swapchain ? "Swapchain" : "Cpu";
                         });


// A catalog renderer that declines every frame and remembers what the renderer asked of it.
class RecordingCatalog final : public EffectEngine::CatalogRenderer {
public:
    bool encode(gpu::CommandBuffer&, const std::shared_ptr<gpu::Texture>&, const gpu::RenderPassDescriptor&,
                const FoldStyle&, float, float, float, LiveEffectClock*, bool) override {
        // Declining keeps these tests free of real drawing; what matters is which calls came
        // before.
        return false;
    }
    void releaseTextures() override {}
    bool prepareAssets(const FoldStyle& style, const std::optional<FoldStyle>& surface) override {
        // Records the surface as well when there is one, in the form "style on surface"; without
        // one the entry is the bare style name.
        prepared.push_back(std::string(style.rawValue()) + (surface ? " on " + std::string(surface->rawValue()) : ""));
        return true;
    }
    // Claims each style it is asked about, so none is turned away for being unknown.
    bool contains(const FoldStyle&) const override { return true; }
    bool exactPlates() const override { return exact; }
    void setExactPlates(bool value) override { exact = value; }
    const RefinementScene* refinement() const override { return nullptr; }
    void sourceContentsChanged(const gpu::Texture&) override {}

    std::vector<std::string> prepared;
    // Public so that a test can preset it and see whether a draw changes it.
    bool exact = true;
};

class FoldRendererCatalogTest : public FoldRendererTest {
protected:
    std::shared_ptr<EffectEngine> catalogEngine(RecordingCatalog*& catalog) {
        EffectEngine::CatalogRenderers renderers;
        // The factory writes through the caller's pointer, so that pointer must still exist when
        // the factory runs. The engine owns the catalog; the pointer is valid as long as that
        // engine lives.
        renderers.catalog = [&catalog](const std::shared_ptr<gpu::Device>&, const std::shared_ptr<gpu::Library>&,
                                       gpu::PixelFormat, const std::filesystem::path&) {
            auto made = std::make_unique<RecordingCatalog>();
            catalog = made.get();
            return std::unique_ptr<EffectEngine::CatalogRenderer>(std::move(made));
        };
        return std::make_shared<EffectEngine>(device, std::filesystem::path(SNOOZLE_TEST_COLLECTION), nullptr,
                                              std::nullopt, renderers);
    }
};

TEST_F(FoldRendererCatalogTest, StyleChangesAndNewEnginesPrepareTheStyleOnce) {
    RecordingCatalog* first = nullptr;
    // Replaces the fixture's engine before makeRenderer, which passes on whatever engine is set at
    // that moment.
    engine = catalogEngine(first);
    ASSERT_TRUE(first);
    TestView* view = nullptr;
    auto renderer = makeRenderer(view);
    renderer->setStyle(FoldStyle::Case::spruceV2);
    // Setting the same style again must not prepare it twice.
    renderer->setStyle(FoldStyle::Case::spruceV2);
    renderer->setStyle(FoldStyle::Case::beer);
    EXPECT_EQ(first->prepared, (std::vector<std::string>{"Spruce V2", "Beer"}));

    RecordingCatalog* second = nullptr;
    // A new engine has prepared nothing yet, so it is given the current style, Beer, and not the
    // earlier Spruce V2.
    renderer->replaceEngine(catalogEngine(second));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->prepared, std::vector<std::string>{"Beer"});
    // The old catalog can still be read because the fixture keeps its engine alive.
    EXPECT_EQ(first->prepared.size(), 2u);
}

TEST_F(FoldRendererCatalogTest, PlatesAreExactOnlyForTheRestingSpruce) {
    RecordingCatalog* catalog = nullptr;
    engine = catalogEngine(catalog);
    ASSERT_TRUE(catalog);
    TestView* view = nullptr;
    auto renderer = makeRenderer(view);
    struct Case {
        FoldStyle style;
        float progress, target;
        bool exact;
    };
    const Case cases[] = {{FoldStyle::Case::spruceV2, 0.5f, 0.5f, true},
                          {FoldStyle::Case::spruceV2, 0.2f, 0.9f, false},
                          {FoldStyle::Case::spruce, 0.5f, 0.5f, false},
                          {FoldStyle::Case::sandstormV3, 1.0f, 1.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.style.rawValue()) + " " + std::to_string(c.progress));
        renderer->setStyle(c.style);
        renderer->setProgressImmediately(c.progress, false);
        // Must follow setProgressImmediately, which also moves the target to the new progress. In
        // the second row this leaves 0.2 heading for 0.9, so the fold is not at rest.
        renderer->target = c.target;
        // Preset to the opposite of the expected value, so a draw that never sets the flag fails
        // the check.
        catalog->exact = !c.exact;
        // The catalog declines the frame, so no slot stays taken and the loop needs no wait
        // between rows.
        renderer->draw();
        EXPECT_EQ(catalog->exact, c.exact);
    }
}

}  // namespace
}  // namespace snoozle
