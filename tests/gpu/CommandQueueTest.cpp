/*
 * Checks how command queues hand out, complete and recycle command buffers: slot limits, handler
 * order, failed commits, and a queue released before or after a commit. The tests share the
 * device, queue and helpers of GpuTest, but those that count slots or release a queue make their
 * own. A buffer is taken from the queue, gets its encoder opened, recorded and ended, and is then
 * committed and waited for. The misuse cases look for the failure at commit, which returns false,
 * and not at the recording call.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "tests/gpu/GpuTest.h"

namespace snoozle::test {
namespace {

using namespace snoozle::gpu;

using CommandQueueTest = GpuTest;

TEST_F(CommandQueueTest, FullRingGivesNoCommandBufferUntilASlotCompletes) {
    auto small = device->makeCommandQueue(2);
    ASSERT_EQ(small->maxCommandBufferCount(), 2u);
    auto first = small->commandBuffer();
    auto second = small->commandBuffer();
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(small->commandBuffer());  // returns at once: the caller skips the frame
    first->commit();
    first->waitUntilCompleted();
    // This buffer is a temporary, dropped uncommitted at the end of the statement, so its slot is
    // free again at once. With the slot that second gives back, third and fourth can both succeed.
    EXPECT_TRUE(small->commandBuffer());
    // A buffer dropped without a commit gives its slot back too.
    second.reset();
    auto third = small->commandBuffer();
    auto fourth = small->commandBuffer();
    EXPECT_TRUE(third && fourth);
}

TEST_F(CommandQueueTest, CompletedHandlersRunInOrderOffTheCallingThread) {
    std::mutex mutex;
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
    std::vector<std::shared_ptr<CommandBuffer>> buffers;
    for (int i = 0; i < 3; ++i) {
        auto command = queue->commandBuffer();
        ASSERT_TRUE(command);
        for (const char* part : {"a", "b"}) {
            // i and part are captured by value because both loops move on before the handler runs.
            // The rest is captured by reference and must outlive the handlers. A "!" marks a
            // buffer that did not complete, so the order check covers the status too.
            command->addCompletedHandler([&, i, part](CommandBuffer& done) {
                std::lock_guard lock(mutex);
                order.push_back(std::to_string(i) + part + (done.status() == CommandBufferStatus::Completed ? "" : "!"));
                threads.push_back(std::this_thread::get_id());
            });
        }
        buffers.push_back(command);
    }
    for (auto& command : buffers) ASSERT_TRUE(command->commit());
    // Only the last buffer is waited for. The comparison below needs all six entries, so the
    // handlers of the earlier buffers must have run by then as well.
    buffers.back()->waitUntilCompleted();
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<std::string>{"0a", "0b", "1a", "1b", "2a", "2b"}));
    for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(CommandQueueTest, InlineBytesBeyondTheRingFailTheCommitAndStillRunHandlers) {
    auto target = makeTarget(4, 4);
    auto draw = pipeline("probeFullScreenVertex", "probeBytes");
    std::vector<float> payload(maxInlineBytes / 4, 0.5f);
    auto command = queue->commandBuffer();
    auto encoder = command->makeRenderCommandEncoder(clearPass(target));
    encoder->setRenderPipeline(draw);
    // The bound is inclusive, so the loop asks for one payload more than fits: with a ring of four
    // payloads it would make five calls. Each payload has exactly maxInlineBytes, so no call is
    // oversize by itself.
    for (std::size_t used = 0; used <= inlineBytesPerCommandBuffer; used += maxInlineBytes) {
        encoder->setFragmentBytes(payload.data(), maxInlineBytes, 0);
        encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    }
    encoder->endEncoding();
    bool handled = false;
    CommandBufferStatus seen = CommandBufferStatus::NotEnqueued;
    // Added after the ring has overflowed, so this checks that a failed commit still calls
    // handlers and that they already see the Error status.
    command->addCompletedHandler([&](CommandBuffer& done) {
        handled = true;
        seen = done.status();
    });
    EXPECT_FALSE(command->commit());
    command->waitUntilCompleted();
    EXPECT_TRUE(handled);
    EXPECT_EQ(seen, CommandBufferStatus::Error);
    EXPECT_NE(command->error().find("ring is full"), std::string::npos);

    // The slot is reusable: the next frame draws.
    auto next = queue->commandBuffer();
    ASSERT_TRUE(next);
    const float color[4] = {0, 1, 0, 1};
    encoder = next->makeRenderCommandEncoder(clearPass(target));
    encoder->setRenderPipeline(draw);
    encoder->setFragmentBytes(color, 16, 0);
    encoder->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    encoder->endEncoding();
    commitAndWait(*next);
    EXPECT_EQ(pixels(*target)[1], 255);
}

TEST_F(CommandQueueTest, BadCallsFailTheCommit) {
    auto target = makeTarget(4, 4);
    const float color[4] = {1, 1, 1, 1};
    std::vector<uint8_t> big(maxInlineBytes + 4);
    // The indices used are the slot counts themselves, one past the last slot. The oversize data
    // exceeds the limit by four bytes, and offset 16 into a 16-byte buffer leaves nothing to read.
    const struct Case {
        const char* name;
        std::function<void(RenderEncoder&)> call;
    } cases[] = {
        {"draw without pipeline", [](RenderEncoder& e) { e.drawPrimitives(PrimitiveType::Triangle, 0, 3); }},
        {"buffer index", [&](RenderEncoder& e) { e.setFragmentBytes(color, 16, binding::bufferSlots); }},
        {"texture index", [&](RenderEncoder& e) { e.setFragmentTexture(target, binding::textureSlots); }},
        {"oversize bytes", [&](RenderEncoder& e) { e.setFragmentBytes(big.data(), big.size(), 0); }},
        {"offset past the end", [&](RenderEncoder& e) { e.setFragmentBuffer(device->makeBuffer(16), 16, 0); }},
    };
    for (const auto& c : cases) {
        auto other = makeTarget(4, 4);
        // Each case gets its own target and command buffer, so an error from one cannot make the
        // next one pass.
        auto command = queue->commandBuffer();
        auto encoder = command->makeRenderCommandEncoder(clearPass(other));
        c.call(*encoder);
        encoder->endEncoding();
        EXPECT_FALSE(command->commit()) << c.name;
        command->waitUntilCompleted();
        EXPECT_EQ(command->status(), CommandBufferStatus::Error) << c.name;
    }
    // An encoder left open at commit.
    auto command = queue->commandBuffer();
    auto encoder = command->makeRenderCommandEncoder(clearPass(target));
    EXPECT_FALSE(command->commit());
    command->waitUntilCompleted();
}

TEST_F(CommandQueueTest, QueueReleasedWithWorkInFlightFinishesIt) {
    auto local = device->makeCommandQueue(3);
    auto target = makeTarget(4, 4);
    bool done = false;
    {
        auto command = local->commandBuffer();
        auto encoder = command->makeRenderCommandEncoder(clearPass(target, {1, 0, 0, 1}));
        encoder->endEncoding();
        command->addCompletedHandler([&](CommandBuffer&) { done = true; });
        ASSERT_TRUE(command->commit());
    }
    // The test holds no other reference to the committed buffer and never waits for it. Releasing
    // the queue therefore has to finish the work and run the handler before it returns, since done
    // is read straight afterwards.
    local.reset();
    EXPECT_TRUE(done);
    EXPECT_EQ(pixels(*target)[0], 255);
}

TEST_F(CommandQueueTest, EncoderOfAFinishedBufferRecordsNothingIntoItsReusedSlot) {
    // With a single slot, second can only get the slot that first has just given up.
    auto single = device->makeCommandQueue(1);
    auto target = makeTarget(4, 4);
    auto draw = pipeline("probeFullScreenVertex", "probeBytes");
    auto first = single->commandBuffer();
    auto stale = first->makeRenderCommandEncoder(clearPass(target));
    EXPECT_FALSE(first->commit());  // encoder still open
    first->waitUntilCompleted();
    auto second = single->commandBuffer();  // the same slot
    ASSERT_TRUE(second);
    const float red[4] = {1, 0, 0, 1};
    // These calls go through the encoder of first, whose commit has already failed. They must
    // leave no trace in second, which now records into that slot.
    stale->setRenderPipeline(draw);
    stale->setFragmentBytes(red, 16, 0);
    stale->drawPrimitives(PrimitiveType::Triangle, 0, 3);
    stale->endEncoding();
    auto encoder = second->makeRenderCommandEncoder(clearPass(target, {0, 0, 1, 1}));
    ASSERT_TRUE(encoder);
    encoder->endEncoding();
    commitAndWait(*second);
    const auto out = pixels(*target);
    // The pixel is the blue that second clears to, with none of the red that the stale encoder
    // asked for.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[2], 255);
}

TEST_F(CommandQueueTest, BufferCommittedAfterItsQueueWasReleasedStillCompletes) {
    auto local = device->makeCommandQueue(1);
    auto command = local->commandBuffer();
    // The buffer has to keep alive whatever it needs from the queue, because encoding, commit and
    // completion all happen after this release.
    local.reset();
    auto target = makeTarget(4, 4);
    auto encoder = command->makeRenderCommandEncoder(clearPass(target, {0, 1, 0, 1}));
    encoder->endEncoding();
    bool done = false;
    command->addCompletedHandler([&](CommandBuffer&) { done = true; });
    commitAndWait(*command);
    EXPECT_TRUE(done);
    EXPECT_EQ(pixels(*target)[1], 255);
}

}  // namespace
}  // namespace snoozle::test
