#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "ui/window/PreviewTransport.h"

namespace snoozle {
class PreviewRenderer;
}

namespace snoozle::ui {

class RendererHost;

// The main window's one preview as its hosts share it: the renderer, the way its frames reach
// the scene graph, and the host that shows it (the one that claimed it last). Main thread only.
class PreviewSurface final : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<double()>;  // media clock, seconds

    // Without a renderer the hosts show nothing.
    PreviewSurface(PreviewRenderer* renderer, std::unique_ptr<PreviewTransport> transport, Clock clock,
                   QObject* parent = nullptr);
    ~PreviewSurface() override;

    PreviewRenderer* renderer() const { return renderer_; }
    PreviewTransport& transport() { return *transport_; }
    RendererHost* holder() const;

    // Makes `host` the one that shows the preview; the previous holder lets go of it.
    void setHolder(RendererHost* host);
    // Sets the renderer's previous-frame time to now and un-pauses it, when it is paused.
    void resumeIfPaused();

signals:
    void holderChanged();

private:
    PreviewRenderer* renderer_;
    std::unique_ptr<PreviewTransport> transport_;
    Clock clock_;
    QPointer<RendererHost> holder_;
};

}  // namespace snoozle::ui
