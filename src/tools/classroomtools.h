#pragma once

#include "tools/screenshot.h"

#include <QObject>
#include <QPointer>

#include <filesystem>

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
    ClassroomTools(QWidget& floatingWindow, const Clock& clock, ScreenCapture& capture, Dialogs& dialogs,
                   std::filesystem::path desktop = {});
    ~ClassroomTools() override;

    // "屏幕快照".
    void takeScreenshot();
    // "文本显示": a new window in input mode; while one is open, that one comes forward.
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
    Dialogs& dialogs_;
    Screenshot screenshot_;
    QPointer<TextDisplayWindow> textDisplay_;
};

} // namespace tidelark
