#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <functional>

namespace snoozle {

// Runs `work` on the main thread's event loop, after the current event. Safe from any thread.
inline void postToMainThread(std::function<void()> work) {
    if (auto* app = QCoreApplication::instance()) QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

}  // namespace snoozle
