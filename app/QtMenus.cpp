/*
 * Mirrors the application's menu models as Qt menus and carries out the standard menu actions.
 * Each mirrored menu rebuilds itself when its model's item list changes, while a change to a
 * single item updates just its action. A click travels the other way: the action triggers the
 * item, then takes its state from the item again. The menu system attaches these menus to the main
 * window, owns the status item, and sends edit commands to whatever has the focus.
 */
#include "app/QtMenus.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QWidget>
#include <QWindow>

#include "app/AppEnvironment.h"
#include "app/MenuModel.h"
#include "app/QtMainWindow.h"
#include "app/StatusItem.h"

namespace snoozle {

MirroredMenu::MirroredMenu(Menu& menu, QWidget* parent) : QMenu(menu.title(), parent), model_(&menu) {
    connect(&menu, &Menu::itemsChanged, this, &MirroredMenu::rebuild);
    // The model hears of the opening before the menu appears, so it can still update its items.
    connect(this, &QMenu::aboutToShow, this, [this] {
        if (model_) model_->aboutToOpen();
    });
    rebuild();
}

void MirroredMenu::apply(QAction* action, const MenuItem& item) {
    // Titles are plain text: an ampersand (a catalog card's name may hold one) is no mnemonic.
    QString text = item.title();
    // "Cut & Paste" becomes "Cut && Paste", which Qt draws with a single ampersand.
    action->setText(text.replace(QLatin1Char('&'), QStringLiteral("&&")));
    action->setShortcut(QKeySequence(item.shortcut(), QKeySequence::PortableText));
    action->setEnabled(item.isEnabled());
    action->setCheckable(item.isCheckable());
    action->setChecked(item.isChecked());
}

void MirroredMenu::rebuild() {
    // Shortcuts of a menu bar's menus work while its window is active.
    for (QAction* action : actions()) {
        removeAction(action);
        // Deletion is deferred because a rebuild can start inside this action's own triggered
        // handler, which still uses the action after the item's trigger returns.
        action->deleteLater();
    }
    if (!model_) return;
    for (MenuItem* item : model_->items()) {
        if (item->isSeparator()) {
            addSeparator();
            continue;
        }
        auto* action = new QAction(this);
        // Stored as a plain QObject pointer so that actionFor can find the action by its item;
        // separators carry no such property.
        action->setProperty("snoozleItem", QVariant::fromValue(static_cast<QObject*>(item)));
        apply(action, *item);
        QPointer<MenuItem> weak(item);
        // The action is the connection's context, so the connection ends with it and the captured
        // raw pointer cannot dangle.
        connect(item, &MenuItem::changed, action, [action, weak] {
            if (weak) apply(action, *weak);
        });
        connect(action, &QAction::triggered, this, [action, weak] {
            if (!weak) return;
            weak->trigger();
            // A checkable action flips itself; the item says what it shows.
            if (weak) apply(action, *weak);
        });
        addAction(action);
    }
}

QAction* MirroredMenu::actionFor(const MenuItem* item) const {
    for (QAction* action : actions()) {
        if (action->property("snoozleItem").value<QObject*>() == item) return action;
    }
    return nullptr;
}

void mirrorMenus(QMenuBar& bar, const std::vector<Menu*>& menus) {
    bar.clear();
    // The menu bar is the parent and so owns the mirrored menus.
    for (Menu* menu : menus) bar.addMenu(new MirroredMenu(*menu, &bar));
}

// ---- QtMenuSystem ----------------------------------------------------------------------------

QtMenuSystem::QtMenuSystem() = default;
QtMenuSystem::~QtMenuSystem() = default;

void QtMenuSystem::installMainMenu(MainWindow& window, const std::vector<Menu*>& menus) {
    // The pointer form of the cast gives null for another kind of window, which then simply gets
    // no menu bar.
    auto* qtWindow = dynamic_cast<QtMainWindow*>(&window);
    if (!qtWindow) return;
    mirrorMenus(*qtWindow->widget().menuBar(), menus);
}

void QtMenuSystem::installStatusItem(Menu& menu, const std::string& accessibilityDescription) {
    statusItem_ = std::make_unique<StatusItem>(menu, QString::fromStdString(accessibilityDescription));
    // A tool tip set before the status item existed was kept and is applied now.
    if (!toolTip_.empty()) statusItem_->setToolTip(QString::fromStdString(toolTip_));
    statusItem_->show();
}

void QtMenuSystem::setStatusToolTip(const std::string& text) {
    toolTip_ = text;
    if (statusItem_) statusItem_->setToolTip(QString::fromStdString(text));
}

QString QtMenuSystem::aboutText(const nlohmann::json& informationList) {
    QString text = QStringLiteral("<b>Snoozle</b>");
    const auto version = AppEnvironment::info(informationList, "CFBundleShortVersionString");
    const auto build = AppEnvironment::info(informationList, "CFBundleVersion");
    if (version) {
        // The text is shown as HTML, so values are escaped. Version 1.2 with build 34 reads
        // "Version 1.2 (34)"; a build without a version is left out.
        text += QStringLiteral("<p>Version %1").arg(QString::fromStdString(*version).toHtmlEscaped());
        if (build) text += QStringLiteral(" (%1)").arg(QString::fromStdString(*build).toHtmlEscaped());
        text += QStringLiteral("</p>");
    }
    return text;
}

void QtMenuSystem::showAbout() {
    // This is null when no window of the application is active, and the box then has no parent.
    QWidget* parent = QApplication::activeWindow();
    QMessageBox::about(parent, QStringLiteral("About Snoozle"), aboutText(AppEnvironment::informationList()));
}

namespace {

// The edit actions go to the focused widget (or Qt Quick item) as their standard keys.
void sendKeys(const QKeySequence& sequence) {
    QObject* target = QGuiApplication::focusObject();
    // A standard key can have no binding on the platform, and reading its first combination would
    // then be out of range.
    if (!target || sequence.isEmpty()) return;
    const QKeyCombination combination = sequence[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    // sendEvent delivers at once and does not take ownership, so the events can live on the stack.
    QCoreApplication::sendEvent(target, &press);
    QCoreApplication::sendEvent(target, &release);
}

}  // namespace

void QtMenuSystem::perform(StandardAction action) {
    switch (action) {
    case StandardAction::hide:
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Open menus are top-level widgets too and are left alone.
            if (widget->isWindow() && widget->isVisible() && !qobject_cast<QMenu*>(widget)) widget->hide();
        }
        break;
    case StandardAction::cut: sendKeys(QKeySequence::Cut); break;
    case StandardAction::copy: sendKeys(QKeySequence::Copy); break;
    case StandardAction::paste: sendKeys(QKeySequence::Paste); break;
    case StandardAction::selectAll: sendKeys(QKeySequence::SelectAll); break;
    case StandardAction::minimize:
        // With no active window there is nothing to act on, and the command does nothing.
        if (QWidget* window = QApplication::activeWindow()) window->showMinimized();
        break;
    case StandardAction::close:
        // close() passes through the window's closeEvent, so the main window can still refuse.
        if (QWidget* window = QApplication::activeWindow()) window->close();
        break;
    case StandardAction::bringAllToFront:
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // Hidden windows are skipped, so this restacks what is on screen and shows nothing
            // new.
            if (widget->isWindow() && widget->isVisible() && !qobject_cast<QMenu*>(widget)) widget->raise();
        }
        break;
    }
}

}  // namespace snoozle
