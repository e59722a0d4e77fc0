#pragma once

#include "tools/screenshot.h"

#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>

class QWidget;

namespace tidelark {

class Clock;
class Dialogs;
class ScreenCapture;
class TextDisplayWindow;

// The floating window's "功能": the screenshot and the text strip.
class ClassroomTools : public QObject {
    Q_OBJECT
public:
    // `displayAllows` tells whether the display lets the program read the screen and lay
    // its own strip over other windows; empty: ask the display.
    ClassroomTools(QWidget& floatingWindow, const Clock& clock, ScreenCapture& capture, Dialogs& dialogs,
                   std::filesystem::path desktop = {}, std::function<bool()> displayAllows = {});
    ~ClassroomTools() override;

    // "屏幕快照"; where neither the display nor the desktop hands the screen over, the
    // teacher is told instead.
    void takeScreenshot();
    // "文本显示": a new window in input mode; while one is open, that one comes forward.
    // On a display that does not let the strip lie across the top, the teacher is told instead.
    void openTextDisplay();

    // The open text window, if any.
    TextDisplayWindow* textDisplay() const;
    Screenshot& screenshot() { return screenshot_; }

    // "屏幕快照已保存到桌面：" and the file's name: where the teacher finds the picture.
    static QString savedNotice(const QString& path);

signals:
    // A screenshot was written to `path`.
    void screenshotSaved(const QString& path);

private:
    bool displayAllows() const;
    void tellUnavailable(const QString& text);

    QWidget& floating_;
    Dialogs& dialogs_;
    std::function<bool()> displayAllows_;
    Screenshot screenshot_;
    QPointer<TextDisplayWindow> textDisplay_;
};

} // namespace tidelark
