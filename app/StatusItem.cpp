#include "app/StatusItem.h"

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>

#include "app/QtMenus.h"

namespace snoozle {

StatusItem::StatusItem(Menu& menu, QString accessibilityDescription, QObject* parent)
    : QObject(parent), menu_(std::make_unique<MirroredMenu>(menu)), icon_(std::make_unique<QSystemTrayIcon>()) {
    // The desktop's laptop symbol, else the application's icon.
    QIcon image = QIcon::fromTheme(QStringLiteral("computer-laptop"), QApplication::windowIcon());
    if (image.isNull()) image = QIcon(QStringLiteral(":/snoozle/snoozle.png"));
    icon_->setIcon(image);
    icon_->setContextMenu(menu_.get());
    // Tray hosts show the tool tip as the item's title until the status sets one.
    icon_->setToolTip(accessibilityDescription);
}

StatusItem::~StatusItem() {
    icon_->setContextMenu(nullptr);
}

void StatusItem::show() { icon_->show(); }

void StatusItem::setToolTip(const QString& text) { icon_->setToolTip(text); }

QString StatusItem::toolTip() const { return icon_->toolTip(); }

}  // namespace snoozle
