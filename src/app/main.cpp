#include "app/application.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tidelark"));
    app.setQuitOnLastWindowClosed(false); // the program lives in the tray

    tidelark::Application program{tidelark::AppEnvironment{}};
    if (!program.start()) {
        return 0;
    }
    return app.exec();
}
