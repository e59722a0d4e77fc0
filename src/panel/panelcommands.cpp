/*
 * Turns the tray icon, the tray and panel menus and the panel's title buttons into showing, hiding
 * and ending the program. Every show and hide goes through the animated effect functions, which
 * hand the new state back to setCaptions; that rewrites the tray's panel item and every registered
 * caption item to match. The tray item's text doubles as state: togglePanelByCaption reads it,
 * while togglePanelByVisibility asks the panel itself. Ending always hides first, so the closing
 * effect runs before the event loop is left.
 */
#include "panel/panelcommands.h"

#include "panel/mainpanel.h"
#include "panel/panelrules.h"
#include "panel/trayicon.h"
#include "panel/windoweffects.h"
#include "store/scheduledatabase.h"
#include "store/settingsstore.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QToolButton>

namespace tidelark {

// The panel's actions and buttons are connected here, so they must exist before the commands are
// built.
PanelCommands::PanelCommands(Inputs inputs, QObject* parent) : QObject(parent), in_(std::move(inputs)) {
    MainPanel& p = in_.panel;
    connect(&in_.tray, &TrayIcon::clicked, this, &PanelCommands::togglePanelByVisibility);
    connect(p.trayPanelAction, &QAction::triggered, this, &PanelCommands::togglePanelByCaption);
    connect(p.trayExitAction, &QAction::triggered, this, &PanelCommands::endProgram);
    connect(p.alwaysOnTopAction, &QAction::triggered, this, &PanelCommands::toggleAlwaysOnTop);
    connect(p.hideWindowAction, &QAction::triggered, this, [this] {
        hidePanel();
        setCaptions(false);
    });
    connect(p.endAction, &QAction::triggered, this, &PanelCommands::endProgram);
    connect(p.minimiseButton, &QAbstractButton::clicked, this, &PanelCommands::hidePanel);
    connect(p.closeButton, &QAbstractButton::clicked, this, &PanelCommands::closeButtonPressed);
    connect(&p, &MainPanel::closeRefused, this, [this] { setCaptions(false); });
}

void PanelCommands::addCaptionItem(QAction* item) {
    captionItems_.append(item);
}

void PanelCommands::setFrontWindow(QWidget* window) {
    front_ = window;
}

void PanelCommands::setCaptions(bool panelShown) {
    const QString caption = panelShown ? QStringLiteral("隐藏主窗口") : QStringLiteral("显示主窗口");
    in_.panel.trayPanelAction->setText(caption);
    for (const auto& item : captionItems_) {
        // Items are held through QPointer: one deleted elsewhere stays in the list as null and is
        // skipped.
        if (item) {
            item->setText(caption);
        }
    }
}

void PanelCommands::showAnimated() {
    MainPanel& panel = in_.panel;
    if (panel.isMinimized()) {
        // Only the minimised flag is cleared, so a maximised or full-screen state survives.
        panel.setWindowState(panel.windowState() & ~Qt::WindowMinimized);
    }
    showMainPanelAnimated(&panel, in_.settings, in_.clock, [this](bool shown) { setCaptions(shown); });
}

void PanelCommands::hideAnimated() {
    hideMainPanelAnimated(&in_.panel, in_.settings, in_.clock, [this](bool shown) { setCaptions(shown); });
}

bool PanelCommands::hasTray() const {
    return in_.trayAvailable ? in_.trayAvailable() : in_.tray.isTrayAvailable();
}

void PanelCommands::togglePanelByVisibility() {
    if (in_.panel.isVisible()) {
        hideAnimated();
    } else {
        showAnimated();
    }
}

void PanelCommands::bringForward() {
    // A window that keeps the panel hidden while it is open (settings) is what comes forward then.
    QWidget* panel = &in_.panel;
    // A front window that has been deleted reads as null, and the panel comes forward again.
    QWidget* front = front_ ? front_.data() : panel;
    // Only the panel itself is shown here; any other front window is only raised and activated as
    // it stands.
    if (front == panel && (!panel->isVisible() || panel->isMinimized())) {
        showAnimated();
    }
    front->raise();
    front->activateWindow();
}

void PanelCommands::togglePanelByCaption() {
    // Any text but "隐藏主窗口" counts as hidden, so an item not yet captioned shows the panel.
    if (in_.panel.trayPanelAction->text() != QStringLiteral("隐藏主窗口")) {
        showAnimated();
    } else {
        hideAnimated();
    }
}

void PanelCommands::hidePanel() {
    if (!hasTray()) {
        // Without a notification area a hidden panel could not be brought back:
        // it goes to the task bar instead.
        in_.panel.showMinimized();
        setCaptions(false);
        return;
    }
    hideAnimated();
}

void PanelCommands::toggleAlwaysOnTop() {
    // The menu item has already flipped its tick.
    const bool onTop = in_.panel.alwaysOnTopAction->isChecked();
    in_.panel.setAlwaysOnTop(onTop);
    // Record 1 of the table holds the choice: 2 for on top, 1 for not.
    in_.table.goToRecord(1);
    in_.table.writeNumber(ScheduleDatabase::kOnTopField, onTop ? 2 : 1);
}

void PanelCommands::closeButtonPressed() {
    switch (closeBehaviourFor(in_.settings.readSettingText(SettingsStore::kCloseBehaviourFile))) {
    case CloseBehaviour::HideOnly:
        hidePanel();
        break;
    case CloseBehaviour::HideAndExit:
        endProgram();
        break;
    case CloseBehaviour::Nothing:
        break;
    }
}

void PanelCommands::endProgram() {
    // The animated hide runs to its end, serving events, before the exit is asked for.
    hidePanel();
    endProgramAtOnce();
}

void PanelCommands::endProgramAtOnce() {
    if (in_.endProgram) {
        in_.endProgram();
    } else {
        QCoreApplication::exit(0);
    }
}

} // namespace tidelark
