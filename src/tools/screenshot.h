#pragma once

#include <QString>

#include <filesystem>

class QWidget;

namespace tidelark {

class Clock;
class Dialogs;
class ScreenCapture;

// "屏幕快照": a picture of the whole primary screen, saved as a JPEG file on
// the teacher's desktop under the date and time, without the floating window
// in it.
class Screenshot {
public:
    // `desktop` empty: the user's desktop directory, looked up at each shot.
    Screenshot(QWidget& floatingWindow, const Clock& clock, ScreenCapture& capture, Dialogs& dialogs,
               std::filesystem::path desktop = {});

    // Hides the floating window, captures the screen twice (the first gives the
    // screen time to repaint without it), writes the second picture, replacing a
    // file of the same name, and shows the window again. Returns the file
    // written; empty when the picture could not be taken or saved, and the
    // teacher has been told.
    QString take();

    // Where the pictures go: the XDG desktop directory on Linux.
    QString desktopDirectory() const;

private:
    void tell(const QString& text);

    QWidget& floating_;
    const Clock& clock_;
    ScreenCapture& capture_;
    Dialogs& dialogs_;
    std::filesystem::path desktop_;
};

} // namespace tidelark
