#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

class QPainter;

namespace tidelark::artwork {

// The program's pictures, drawn in code so they stay sharp and need no image
// files: the main panel's backgrounds, its title strip and buttons, the tray icon.

// A transparent picture of width x height logical pixels with as many pixels as the
// screen shows there: on 150 % and 200 % screens the pictures stay sharp instead of
// being scaled up. Painters on it work in logical pixels; at 150 % its last row and
// column of pixels reach a little past width x height, and a filled background
// covers them too, so that no seam shows between neighbouring pictures.
QPixmap canvas(int width, int height);
QPixmap canvas(QSize size);

// The background for a skin name ("白黑", "白绿", "橙黄", "白蓝", "白紫", "绿白青");
// any other name gives the built-in background.
QPixmap panelBackground(const QString& skinName, int width, int height);
// Whether text on that background should be dark.
bool isLightBackground(const QString& skinName);
QPixmap titleStrip(int width, int height);

enum class TitleButton { Settings, Minimise, Close };
QIcon titleButtonIcon(TitleButton which, int width, int height);

// The picture faces of the two big buttons.
QPixmap editScheduleFace(int width, int height);
QPixmap startLessonFace(int width, int height);

// The program's icon: in the tray, on its windows and, as files, in the desktop's
// menus. paintTrayIcon draws it into a size x size square; trayIconSvg writes the
// same drawing as an SVG document of that size.
QIcon trayIcon();
void paintTrayIcon(QPainter& painter, int size);
QString trayIconSvg(int size);

} // namespace tidelark::artwork
