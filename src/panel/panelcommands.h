#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QAction;
class QWidget;

namespace tidelark {

class Clock;
class MainPanel;
class ScheduleDatabase;
class SettingsStore;
class TrayIcon;

// The commands that show and hide the main panel and end the program: from the
// tray icon and its menu, the panel's menu and title strip, and any feature that
// steps the panel aside. It keeps the "显示主窗口"/"隐藏主窗口" items true to the
// panel and connects the panel's and the tray's own items itself.
class PanelCommands : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        MainPanel& panel;
        TrayIcon& tray;
        ScheduleDatabase& table; // keeps the "总在最前" choice
        const SettingsStore& settings;
        const Clock& clock;
        std::function<bool()> trayAvailable; // empty: ask the desktop whether it has a tray
        std::function<void()> endProgram;    // empty: leave the event loop with code 0
    };
    explicit PanelCommands(Inputs inputs, QObject* parent = nullptr);

    // Another menu item that names the panel's state (the floating window's).
    void addCaptionItem(QAction* item);
    // The window that comes forward at a second launch in place of the panel while it is open.
    void setFrontWindow(QWidget* window);

    void setCaptions(bool panelShown);
    void showAnimated();
    void hideAnimated();
    void togglePanelByVisibility();
    void togglePanelByCaption();
    // A second launch: the panel is shown and raised, as a click on the tray icon would show it.
    void bringForward();
    void hidePanel();
    void toggleAlwaysOnTop();
    void closeButtonPressed();
    void endProgram();
    // The floating window's "退出" and "结束": no closing effect.
    void endProgramAtOnce();
    bool hasTray() const;

private:
    Inputs in_;
    QList<QPointer<QAction>> captionItems_;
    QPointer<QWidget> front_;
};

} // namespace tidelark
