/*
 * Wires the floating window's picture click and menus, and the tray's floating-window item, to the
 * panel and the panel commands. The lambdas capture the panel and the commands by reference, which
 * relies on ProgramParts outliving every feature. Menu captions double as state: the panel item's
 * caption and the tray item's caption decide which way each toggle goes.
 */
#include "reminder/floatingcommands.h"

#include "panel/mainpanel.h"
#include "panel/panelcommands.h"
#include "panel/windoweffects.h"
#include "reminder/floatingstatuswindow.h"

#include <QAction>

namespace tidelark {

FloatingWindowCommands::FloatingWindowCommands(const ProgramParts& parts, QObject* parent)
    : QObject(parent), parts_(parts) {
    MainPanel& panel = parts_.panel;
    FloatingStatusWindow& f = parts_.floating;
    PanelCommands& commands = parts_.panelCommands;
    commands.addCaptionItem(f.panelAction);
    connect(panel.trayFloatingAction, &QAction::triggered, this, &FloatingWindowCommands::toggleFloatingWindow);
    connect(&f, &FloatingStatusWindow::pictureClicked, this, [&panel, &commands] {
        // A click on the floating window shows or hides the panel at once, without effect.
        if (panel.isVisible()) {
            panel.hide();
        } else {
            showMainPanelAtOnce(&panel);
        }
        // The captions follow the panel's visibility as it stands after the change.
        commands.setCaptions(panel.isVisible());
    });
    connect(f.panelAction, &QAction::triggered, this, [&f, &commands] {
        // The caption alone decides the direction: "隐藏主窗口" hides the panel with the effect, and
        // any other caption shows it.
        if (f.panelAction->text() == QStringLiteral("隐藏主窗口")) {
            commands.hideAnimated();
        } else {
            commands.showAnimated();
        }
    });
    connect(&f, &FloatingStatusWindow::hiddenFromMenu, this,
            [&panel] { panel.trayFloatingAction->setText(QStringLiteral("显示悬浮窗")); });
    // Both exit items end the program at once, with no effect.
    connect(f.exitAction, &QAction::triggered, &commands, &PanelCommands::endProgramAtOnce);
    connect(f.endAction, &QAction::triggered, &commands, &PanelCommands::endProgramAtOnce);
}

void FloatingWindowCommands::toggleFloatingWindow() {
    FloatingStatusWindow& floating = parts_.floating;
    QAction* item = parts_.panel.trayFloatingAction;
    // Any caption other than "隐藏悬浮窗" counts as hidden, so the item's first use shows the window.
    if (item->text() != QStringLiteral("隐藏悬浮窗")) {
        floating.show();
        if (!floating.isLessonRunning()) { // the pages would cover the lesson's countdown
            // A new page shows every 5 s.
            floating.setPagePeriod(5000);
        }
        item->setText(QStringLiteral("隐藏悬浮窗"));
    } else {
        floating.hide();
        // A period of 0 stops the page timer while the window is away.
        floating.setPagePeriod(0);
        item->setText(QStringLiteral("显示悬浮窗"));
    }
}

} // namespace tidelark
