#include "app/programmain.h"

#include "app/application.h"
#include "platform/displayplatform.h"
#include "ui/artwork.h"

#include <QApplication>

#include <utility>

namespace tidelark {

int runProgram(int argc, char* argv[], const std::function<void(Application&)>& started) {
    // Decided before Qt picks a platform by itself: on Wayland's own platform the
    // toast, the docking and always-on-top would silently go wrong.
    choosePlatformBeforeStart();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tidelark"));
    app.setQuitOnLastWindowClosed(false); // the program lives in the tray
    // The desktop shows the windows under the menu entry's name and icon.
    app.setDesktopFileName(QStringLiteral("Tidelark3.1104"));
    app.setWindowIcon(artwork::trayIcon());

    AppEnvironment environment;
    // The school's servers, as its IT set them in the system configuration.
    environment.endpoints = Endpoints::configured();
    Application program{std::move(environment)};
    if (!program.start()) {
        return 0;
    }
    if (started) {
        started(program);
    }
    return app.exec();
}

} // namespace tidelark
