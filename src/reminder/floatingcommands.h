#pragma once

#include "program/programparts.h"

#include <QObject>

namespace tidelark {

// The floating window's own commands and the tray's "显示悬浮窗"/"隐藏悬浮窗": a
// click on the picture shows or hides the panel at once, its menu shows or hides
// the panel with the effect, and its "退出"/"结束" end the program.
class FloatingWindowCommands : public QObject {
    Q_OBJECT
public:
    explicit FloatingWindowCommands(const ProgramParts& parts, QObject* parent = nullptr);

    // The tray menu's item: the floating window comes up with its pages, or goes.
    void toggleFloatingWindow();

private:
    ProgramParts parts_;
};

} // namespace tidelark
