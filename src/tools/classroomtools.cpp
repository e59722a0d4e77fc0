#include "tools/classroomtools.h"

#include "tools/textdisplaywindow.h"

#include <QFileInfo>

namespace tidelark {

ClassroomTools::ClassroomTools(QWidget& floatingWindow, const Clock& clock, ScreenCapture& capture, Dialogs& dialogs,
                               std::filesystem::path desktop)
    : dialogs_(dialogs), screenshot_(floatingWindow, clock, capture, dialogs, std::move(desktop)) {}

ClassroomTools::~ClassroomTools() {
    // A strip still up when the program ends goes with it.
    delete textDisplay_.data();
}

void ClassroomTools::takeScreenshot() {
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
    if (TextDisplayWindow* open = textDisplay()) {
        // One strip at a time: two would lie on top of each other at the top of the screen.
        open->setWindowState(open->windowState() & ~Qt::WindowMinimized);
        open->raise();
        open->activateWindow();
        return;
    }
    textDisplay_ = new TextDisplayWindow(dialogs_);
    connect(textDisplay_.data(), &TextDisplayWindow::reenterRequested, this, &ClassroomTools::openTextDisplay);
    textDisplay_->show();
    textDisplay_->activateWindow();
}

TextDisplayWindow* ClassroomTools::textDisplay() const {
    // A window that has closed is on its way out, even before it is deleted.
    return textDisplay_ && textDisplay_->isVisible() ? textDisplay_.data() : nullptr;
}

} // namespace tidelark
