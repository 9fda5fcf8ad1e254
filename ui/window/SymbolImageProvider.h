#pragma once

#include <QQuickImageProvider>

namespace snoozle::ui {

// The window's own symbols ("image://symbol/<name>/<rrggbb or aarrggbb>"): the SVG of the name
// drawn at the requested size (24 × 24 by default) and tinted with the colour.
class SymbolImageProvider final : public QQuickImageProvider {
public:
    static constexpr const char* providerId = "symbol";

    SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

    // The picture of a symbol: null for an unknown name or colour.
    static QImage render(const QString& name, const QColor& tint, QSize size);
};

}  // namespace snoozle::ui
