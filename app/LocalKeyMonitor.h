#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

namespace snoozle {

// An application-wide key-down monitor: it sees every key press that reaches the application
// before shortcuts and widgets do. A handler that returns true swallows the press (and keeps it
// from triggering a shortcut). Installs itself on the application object.
class LocalKeyMonitor final : public QObject {
    Q_OBJECT

public:
    explicit LocalKeyMonitor(std::function<bool(const QKeyEvent&)> handler, QObject* parent = nullptr);
    ~LocalKeyMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(const QKeyEvent&)> handler_;
    // The last press seen: one press reaches the filter several times (the shortcut check, the
    // press, its propagation to parents and into Qt Quick), all with the press's time stamp.
    int lastKey_ = 0;
    quint64 lastTimestamp_ = 0;
    bool lastTaken_ = false;
};

}  // namespace snoozle
