#pragma once

#include <nlohmann/json.hpp>

#include <QMenu>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "app/AppServices.h"
#include "app/MenuModel.h"

class QMenuBar;

namespace snoozle {

class StatusItem;

// A QMenu that mirrors one Menu: its items become QActions with their titles, shortcuts, enabled
// and check states, rebuilt when the menu's items change; choosing an action triggers its item,
// and the menu's willOpen runs before it shows.
class MirroredMenu final : public QMenu {
    Q_OBJECT

public:
    MirroredMenu(Menu& menu, QWidget* parent = nullptr);

    Menu* model() const { return model_; }
    // The action that shows `item`, or null.
    QAction* actionFor(const MenuItem* item) const;

private:
    void rebuild();
    static void apply(QAction* action, const MenuItem& item);

    QPointer<Menu> model_;
};

// Fills `bar` with one mirrored menu per Menu, in order.
void mirrorMenus(QMenuBar& bar, const std::vector<Menu*>& menus);

// Menus and status item with Qt widgets: the main window's menu bar and a tray icon.
class QtMenuSystem final : public MenuSystem {
public:
    QtMenuSystem();
    ~QtMenuSystem() override;

    void installMainMenu(MainWindow& window, const std::vector<Menu*>& menus) override;
    void installStatusItem(Menu& menu, const std::string& accessibilityDescription) override;
    void setStatusToolTip(const std::string& text) override;
    void showAbout() override;
    void perform(StandardAction action) override;

    // The About box's text: the name, then the version and build from the information list.
    static QString aboutText(const nlohmann::json& informationList);

    StatusItem* statusItem() const { return statusItem_.get(); }

private:
    std::unique_ptr<StatusItem> statusItem_;
    std::string toolTip_;
};

}  // namespace snoozle
