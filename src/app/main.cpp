#include "app/application.h"
#include "platform/displayplatform.h"
#include "ui/artwork.h"

#include <QApplication>

#include <utility>

#ifdef TIDELARK_QUIT_AFTER_FIRST_PAINT
#include "firstpaint.h"
#include "panel/mainpanel.h"
#endif

int main(int argc, char* argv[]) {
    // Decided before Qt picks a platform by itself: on Wayland's own platform the
    // toast, the docking and always-on-top would silently go wrong.
    tidelark::choosePlatformBeforeStart();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tidelark"));
    app.setQuitOnLastWindowClosed(false); // the program lives in the tray
    // The desktop shows the windows under the menu entry's name and icon.
    app.setDesktopFileName(QStringLiteral("Tidelark3.1104"));
    app.setWindowIcon(tidelark::artwork::trayIcon());

    tidelark::AppEnvironment environment;
    // The school's servers, as its IT set them in the system configuration.
    environment.endpoints = tidelark::Endpoints::configured();
    tidelark::Application program{std::move(environment)};
    if (!program.start()) {
        return 0;
    }
#ifdef TIDELARK_QUIT_AFTER_FIRST_PAINT
    // The start-up benchmark's build ends here, once the panel has been painted.
    tidelark::bench::QuitAfterFirstPaint quit(&program.panel());
#endif
    return app.exec();
}
