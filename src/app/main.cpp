#include "app/application.h"
#include "ui/artwork.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tidelark"));
    app.setQuitOnLastWindowClosed(false); // the program lives in the tray
    // The desktop shows the windows under the menu entry's name and icon.
    app.setDesktopFileName(QStringLiteral("Tidelark3.1104"));
    app.setWindowIcon(tidelark::artwork::trayIcon());

    tidelark::Application program{tidelark::AppEnvironment{}};
    if (!program.start()) {
        return 0;
    }
    return app.exec();
}
