// The floor of the start-up comparison: the least a Qt program doing the
// panel's job can cost. A 590 x 433 Widgets window with a tray icon and one
// Chinese label in the interface's CJK font, painted once, then the end.

#include "firstpaint.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(13);
    QApplication::setFont(font);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tidelark3.1105"));
    window.setFixedSize(590, 433);
    auto* label = new QLabel(QStringLiteral("下节上课班级"), &window);
    label->setGeometry(15, 96, 559, 24);

    QPixmap picture(16, 16);
    picture.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(picture)};
    tray.show();

    tidelark::bench::QuitAfterFirstPaint quit(&window);
    window.show();
    return app.exec();
}
