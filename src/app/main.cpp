#include "app/application.h"

#include <QApplication>
#include <QFont>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Tidelark"));
    app.setQuitOnLastWindowClosed(false); // the program lives in the tray
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(13);
    app.setFont(font);

    tidelark::Application program{tidelark::AppEnvironment{}};
    if (!program.start()) {
        return 0;
    }
    return app.exec();
}
