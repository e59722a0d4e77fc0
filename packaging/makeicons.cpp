// Writes the program's icon files for the desktop's menus from the same drawing
// as the tray icon: <out>/scalable/apps/tidelark.svg and <out>/<n>x<n>/apps/tidelark.png,
// laid out as the hicolor theme wants them.
#include "ui/artwork.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <array>
#include <cstdio>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen"); // a build machine has no screen
    }
    QGuiApplication app(argc, argv);
    const QDir out(QString::fromLocal8Bit(argv[1]));

    for (int size : std::array{16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        tidelark::artwork::paintTrayIcon(painter, size);
        painter.end();
        if (!out.mkpath(folder) || !image.save(out.filePath(folder + QStringLiteral("/tidelark.png")))) {
            std::fprintf(stderr, "cannot write the %dx%d icon\n", size, size);
            return 1;
        }
    }

    QFile svg(out.filePath(QStringLiteral("scalable/apps/tidelark.svg")));
    if (!out.mkpath(QStringLiteral("scalable/apps")) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        svg.write(tidelark::artwork::trayIconSvg(64).toUtf8()) < 0) {
        std::fprintf(stderr, "cannot write the scalable icon\n");
        return 1;
    }
    return 0;
}
