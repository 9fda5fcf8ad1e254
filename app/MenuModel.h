#pragma once

#include <QObject>
#include <QString>

#include <cstddef>
#include <functional>
#include <vector>

namespace snoozle {

// One item of a menu, as the controller sees it: the views (a menu bar, the tray menu) mirror it
// and call `trigger()`. Main thread only.
class MenuItem final : public QObject {
    Q_OBJECT

public:
    // `shortcut` is in QKeySequence's portable text form ("Ctrl+R"); empty: none.
    MenuItem(QString title, std::function<void()> action, QString shortcut = {}, QObject* parent = nullptr);
    static MenuItem* separator(QObject* parent = nullptr);

    bool isSeparator() const { return separator_; }
    const QString& title() const { return title_; }
    void setTitle(const QString& title);
    const QString& shortcut() const { return shortcut_; }
    bool hasAction() const { return static_cast<bool>(action_); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    // Items with an on/off state show a check mark while on.
    bool isCheckable() const { return checkable_; }
    void setCheckable(bool checkable);
    bool isChecked() const { return checked_; }
    void setChecked(bool checked);
    // The string the controller maps a chosen item back with.
    const QString& representedObject() const { return represented_; }
    void setRepresentedObject(const QString& value) { represented_ = value; }

    // Runs the action when the item is enabled; false when nothing ran.
    bool trigger();

signals:
    void changed();

private:
    QString title_;
    std::function<void()> action_;
    QString shortcut_;
    QString represented_;
    bool separator_ = false;
    bool enabled_ = true;
    bool checkable_ = false;
    bool checked_ = false;
};

// A menu: a title and its items in order. It owns its items.
class Menu final : public QObject {
    Q_OBJECT

public:
    explicit Menu(QString title, QObject* parent = nullptr);

    const QString& title() const { return title_; }
    const std::vector<MenuItem*>& items() const { return items_; }

    // Takes the item; an index past the end appends.
    MenuItem* insertItem(std::size_t index, MenuItem* item);
    MenuItem* addItem(MenuItem* item) { return insertItem(items_.size(), item); }
    MenuItem* addItem(QString title, std::function<void()> action, QString shortcut = {});
    void addSeparator();
    // Deletes the item when it is one of this menu's.
    void removeItem(MenuItem* item);
    // The first item with that title, or null.
    MenuItem* find(const QString& title) const;

    // Runs before the menu is shown (the views call it).
    std::function<void(Menu&)> willOpen;
    void aboutToOpen();

signals:
    void itemsChanged();

private:
    QString title_;
    std::vector<MenuItem*> items_;
};

}  // namespace snoozle
