#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QSystemTrayIcon;

namespace snoozle {

class Menu;
class MirroredMenu;

// The status item: a tray icon (StatusNotifierItem where the desktop offers it) with the
// status menu. It exists without being shown, so its menu can be built without a tray host.
class StatusItem final : public QObject {
    Q_OBJECT

public:
    StatusItem(Menu& menu, QString accessibilityDescription, QObject* parent = nullptr);
    ~StatusItem() override;

    void show();
    void setToolTip(const QString& text);
    QString toolTip() const;
    MirroredMenu& menu() const { return *menu_; }
    QSystemTrayIcon& icon() const { return *icon_; }

private:
    std::unique_ptr<MirroredMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

}  // namespace snoozle
