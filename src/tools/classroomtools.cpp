#include "tools/classroomtools.h"

#include "platform/displayplatform.h"
#include "tools/textdisplaywindow.h"
#include "ui/dialogs.h"

#include <QFileInfo>

namespace tidelark {

ClassroomTools::ClassroomTools(QWidget& floatingWindow, const Clock& clock, ScreenCapture& capture, Dialogs& dialogs,
                               std::filesystem::path desktop, std::function<bool()> displayAllows)
    : floating_(floatingWindow), dialogs_(dialogs), displayAllows_(std::move(displayAllows)),
      screenshot_(floatingWindow, clock, capture, dialogs, std::move(desktop)) {}

ClassroomTools::~ClassroomTools() {
    // A strip still up when the program ends goes with it.
    delete textDisplay_.data();
}

bool ClassroomTools::displayAllows() const {
    return displayAllows_ ? displayAllows_() : displayPlacesOwnWindows();
}

void ClassroomTools::tellUnavailable(const QString& text) {
    dialogs_.message(&floating_, QStringLiteral("提示"), text, Dialogs::Buttons::Ok, Dialogs::Icon::Information);
}

void ClassroomTools::takeScreenshot() {
    if (!displayAllows() && !screenshot_.asksTheDesktop()) {
        // A Wayland display hands programs no picture of the screen: better said than a blank file.
        tellUnavailable(QStringLiteral("当前桌面（Wayland）不允许程序读取屏幕画面，屏幕快照在这里无法使用。\n"
                                       "请在登录时选择 X11（Xorg）会话，或使用桌面自带的截图工具。"));
        return;
    }
    // A failure has told the teacher why; a picture saved says where it went.
    const QString path = screenshot_.take();
    if (!path.isEmpty()) {
        emit screenshotSaved(path);
    }
}

QString ClassroomTools::savedNotice(const QString& path) {
    return QStringLiteral("屏幕快照已保存到桌面：") + QFileInfo(path).fileName();
}

void ClassroomTools::openTextDisplay() {
    if (!displayAllows()) {
        // There the strip could neither lie across the top of the screen nor stay above the lesson.
        tellUnavailable(QStringLiteral("当前桌面（Wayland）不允许程序把文字条固定在屏幕顶部，文本显示在这里无法使用。\n"
                                       "请在登录时选择 X11（Xorg）会话。"));
        return;
    }
    if (TextDisplayWindow* open = textDisplay()) {
        // One strip at a time: two would lie on top of each other at the top of the screen.
        showInFront(open);
        return;
    }
    textDisplay_ = new TextDisplayWindow(dialogs_);
    connect(textDisplay_.data(), &TextDisplayWindow::reenterRequested, this, &ClassroomTools::openTextDisplay);
    showInFront(textDisplay_);
}

TextDisplayWindow* ClassroomTools::textDisplay() const {
    // A window that has closed is on its way out, even before it is deleted.
    return textDisplay_ && textDisplay_->isVisible() ? textDisplay_.data() : nullptr;
}

} // namespace tidelark
