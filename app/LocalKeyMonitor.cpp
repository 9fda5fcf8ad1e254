#include "app/LocalKeyMonitor.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace snoozle {

LocalKeyMonitor::LocalKeyMonitor(std::function<bool(const QKeyEvent&)> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    if (auto* app = QCoreApplication::instance()) app->installEventFilter(this);
}

LocalKeyMonitor::~LocalKeyMonitor() {
    if (auto* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

// A key press first reaches the focus object as a shortcut-override check, then (unless a
// shortcut took it) as the press itself. The handler runs once per press, at the first of them;
// presses without a time stamp are taken one by one.
bool LocalKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    bool taken;
    if (key->timestamp() != 0 && key->timestamp() == lastTimestamp_ && key->key() == lastKey_) {
        taken = lastTaken_;
    } else {
        taken = handler_ && handler_(*key);
        lastKey_ = key->key();
        lastTimestamp_ = key->timestamp();
        lastTaken_ = taken;
    }
    if (!taken) return false;
    // Accepted at the shortcut check: no shortcut fires.
    key->accept();
    return true;
}

}  // namespace snoozle
