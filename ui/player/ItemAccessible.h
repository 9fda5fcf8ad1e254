/*
 * Supplies the structural and geometric half of an accessibility interface for a painted item,
 * leaving role, state, texts and actions to the subclass. The tree position comes from walking the
 * item's visual ancestors, and the rectangle is worked out from the item's current size on each
 * query.
 */
#pragma once

#include <QAccessible>
#include <QAccessibleObject>
#include <QQuickItem>
#include <QQuickWindow>

namespace snoozle::ui {

// A painted Qt Quick item for assistive technologies: one element without children, placed
// under the nearest accessible ancestor. Subclasses give its role, texts and interfaces.
template <typename Item>
class ItemAccessible : public QAccessibleObject {
public:
    explicit ItemAccessible(Item* item) : QAccessibleObject(item) {}

    Item* item() const { return static_cast<Item*>(object()); }

    QWindow* window() const override { return item()->window(); }
    QAccessibleInterface* parent() const override {
        // Ancestors without an interface are skipped. If none has one, the window becomes the
        // parent, and an item outside a window has no parent.
        for (QQuickItem* p = item()->parentItem(); p; p = p->parentItem()) {
            if (QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(p)) return iface;
        }
        return item()->window() ? QAccessible::queryAccessibleInterface(item()->window()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QRect rect() const override {
        // Scene coordinates are relative to the window, so its global origin is added to get
        // screen coordinates.
        const QRectF scene = item()->mapRectToScene(QRectF(0, 0, item()->width(), item()->height()));
        QPoint origin;
        if (item()->window()) origin = item()->window()->mapToGlobal(QPoint(0, 0));
        return scene.toRect().translated(origin);
    }
};

}  // namespace snoozle::ui
