#pragma once

#include <QImage>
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

    // Hides the floating window, takes the picture without it, writes it, replacing
    // a file of the same name, and shows the window again. Returns the file
    // written; empty when the picture could not be taken or saved, and the
    // teacher has been told. Read from the display, the screen is captured until the
    // window's place has settled; a desktop is asked once the window has gone, and
    // a picture all black from it counts as refused: nothing is saved then.
    QString take();

    // Whether the pictures are asked of the desktop (a Wayland session) rather than
    // read from the display.
    bool asksTheDesktop() const;

    // Where the pictures go: the XDG desktop directory on Linux.
    QString desktopDirectory() const;

private:
    // The screen without the floating window and the menus; null when refused.
    QImage pictureFromDisplay();
    QImage pictureFromDesktop();
    void tell(const QString& text);

    QWidget& floating_;
    const Clock& clock_;
    ScreenCapture& capture_;
    Dialogs& dialogs_;
    std::filesystem::path desktop_;
};

} // namespace tidelark
