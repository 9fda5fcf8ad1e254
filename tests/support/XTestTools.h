#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace snoozle::test {

// The window's pixels as the X server holds them (0xAARRGGBB words); empty when it cannot be read.
inline std::vector<std::uint32_t> grabWindow(xcb_connection_t* c, xcb_window_t window, int width, int height) {
    auto* reply = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, std::uint16_t(width), std::uint16_t(height), ~0u),
        nullptr);
    std::vector<std::uint32_t> pixels;
    if (!reply) return pixels;
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
    pixels.assign(data, data + std::size_t(width) * height);
    std::free(reply);
    return pixels;
}

// Runs the event loop until `done` or a generous deadline (the X server answers in microseconds;
// the deadline only ends a broken test).
inline bool waitFor(const std::function<bool()>& done) {
    QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

// Presses keys through the XTEST extension of the current display.
inline void pressKeys(const std::string& keys) {
    const std::string command = "xdotool key " + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

}  // namespace snoozle::test
