/*
 * Holds menus as data that views mirror and call back into. The title, enabled and check setters
 * emit changed only when the value differs, so repeating a value causes no update. Additions all
 * end in insertItem(), which makes the menu the item's QObject parent, so remaining items are
 * deleted with the menu.
 */
#include "app/MenuModel.h"

#include <algorithm>

namespace snoozle {

MenuItem::MenuItem(QString title, std::function<void()> action, QString shortcut, QObject* parent)
    : QObject(parent), title_(std::move(title)), action_(std::move(action)), shortcut_(std::move(shortcut)) {}

MenuItem* MenuItem::separator(QObject* parent) {
    auto* item = new MenuItem(QString(), nullptr, QString(), parent);
    item->separator_ = true;
    return item;
}

void MenuItem::setTitle(const QString& title) {
    if (title_ == title) return;
    title_ = title;
    emit changed();
}

void MenuItem::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    emit changed();
}

void MenuItem::setCheckable(bool checkable) {
    if (checkable_ == checkable) return;
    checkable_ = checkable;
    emit changed();
}

void MenuItem::setChecked(bool checked) {
    if (checked_ == checked) return;
    checked_ = checked;
    emit changed();
}

bool MenuItem::trigger() {
    if (separator_ || !enabled_ || !action_) return false;
    // The action may rebuild the menu that holds this item.
    const auto action = action_;
    // Runs the local copy and reads no member afterwards, so the call may outlive this item.
    action();
    return true;
}

Menu::Menu(QString title, QObject* parent) : QObject(parent), title_(std::move(title)) {}

MenuItem* Menu::insertItem(std::size_t index, MenuItem* item) {
    item->setParent(this);
    // The index is clamped: 9 in a menu of 3 items inserts at 3, the end.
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(std::min(index, items_.size())), item);
    emit itemsChanged();
    return item;
}

MenuItem* Menu::addItem(QString title, std::function<void()> action, QString shortcut) {
    return addItem(new MenuItem(std::move(title), std::move(action), std::move(shortcut)));
}

void Menu::addSeparator() { addItem(MenuItem::separator()); }

void Menu::removeItem(MenuItem* item) {
    const auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    items_.erase(it);
    emit itemsChanged();
    // Deletion waits for the event loop, so an item can be removed from within its own action.
    item->deleteLater();
}

MenuItem* Menu::find(const QString& title) const {
    for (auto* item : items_) {
        // Separators have an empty title, so without the first test an empty search text would
        // match one.
        if (!item->isSeparator() && item->title() == title) return item;
    }
    return nullptr;
}

void Menu::aboutToOpen() {
    if (willOpen) willOpen(*this);
}

}  // namespace snoozle
