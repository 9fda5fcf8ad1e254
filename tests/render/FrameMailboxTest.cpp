/*
 * Checks the value type for pixel frames and the one-slot mailbox that passes them between
 * threads. A frame is allocated together with a writable byte pointer, filled through it, and from
 * then on shared by reference count, so copies and mailbox readers look at the same pixels. The
 * mailbox tests follow one frame from being put, through repeated reads, to its replacement or
 * clearing, and then run a writer thread against a reader.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "render/FrameMailbox.h"

namespace snoozle {
namespace {

// A width x height frame whose every byte is `value`.
Frame filled(int width, int height, std::uint8_t value) {
    std::uint8_t* bytes = nullptr;
    Frame frame = Frame::allocate(width, height, &bytes);
    std::memset(bytes, value, frame.stride() * static_cast<std::size_t>(height));
    return frame;
}

TEST(Frame, RejectsInconsistentShapes) {
    auto bytes = std::shared_ptr<const std::uint8_t>(new std::uint8_t[64](), std::default_delete<std::uint8_t[]>());
    EXPECT_THROW(Frame(bytes, -1, 2, 16), std::invalid_argument);
    // Four BGRA pixels need 4 * 4 = 16 bytes a row, so a stride of 15 is one byte short.
    EXPECT_THROW(Frame(bytes, 4, 2, 15), std::invalid_argument);
    EXPECT_THROW(Frame(nullptr, 4, 2, 16), std::invalid_argument);
    EXPECT_TRUE(Frame(nullptr, 0, 0, 0).empty());
    EXPECT_FALSE(Frame(bytes, 4, 2, 16).empty());
}

TEST(Frame, ReadsBgraPixelsWithItsStride) {
    std::uint8_t* bytes = nullptr;
    const Frame frame = Frame::allocate(3, 2, &bytes);
    EXPECT_EQ(frame.stride(), 12u);
    const std::uint8_t bgra[4] = {0x11, 0x22, 0x33, 0xff};
    // Row 1 starts at byte 12 and pixel 2 lies 8 bytes further, so this fills bytes 20 to 23, the
    // last of the 24.
    std::memcpy(bytes + frame.stride() + 2 * 4, bgra, 4);
    EXPECT_EQ(frame.pixel(2, 1), 0xff332211u);
    EXPECT_EQ(frame.pixel(0, 0), 0u);
    EXPECT_THROW(frame.pixel(3, 0), std::out_of_range);
    EXPECT_THROW(frame.pixel(0, 2), std::out_of_range);

    const Frame copy = frame;
    EXPECT_TRUE(copy.sharesPixels(frame));
    EXPECT_FALSE(copy.sharesPixels(filled(3, 2, 0)));
}

TEST(FrameMailbox, KeepsTheNewestFrameUntilReplaced) {
    FrameMailbox mailbox;
    EXPECT_FALSE(mailbox.newest());

    const Frame first = filled(2, 2, 1);
    mailbox.put(first);
    // A reader leaves the frame in place: it is drawn again until a newer one comes.
    ASSERT_TRUE(mailbox.newest());
    EXPECT_TRUE(mailbox.newest()->sharesPixels(first));
    EXPECT_TRUE(mailbox.newest()->sharesPixels(first));

    // A weak pointer watches the pixels without owning them, and the block below ends the local
    // handle, so only the mailbox could still keep them alive.
    std::weak_ptr<const std::uint8_t> released;
    {
        const Frame second = filled(2, 2, 2);
        released = second.pixels();
        mailbox.put(second);
        mailbox.put(filled(4, 4, 3));
    }
    EXPECT_TRUE(released.expired()) << "a replaced frame is let go";
    EXPECT_EQ(mailbox.newest()->width(), 4);

    mailbox.clear();
    EXPECT_FALSE(mailbox.newest());
}

TEST(FrameMailbox, ReadersAlwaysSeeOneWholeFrame) {
    FrameMailbox mailbox;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) mailbox.put(filled(8, 8, static_cast<std::uint8_t>(i)));
        done = true;
    });
    int torn = 0;
    while (!done) {
        const auto frame = mailbox.newest();
        if (!frame) continue;
        // The writer gives all bytes of a frame one value, so a byte that differs from the first
        // means two frames were mixed.
        const std::uint8_t first = frame->data()[0];
        for (std::size_t b = 0; b < frame->stride() * 8; ++b) torn += frame->data()[b] != first;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace snoozle
