#pragma once

#include <QPixmap>
#include <QString>

namespace tidelark::artwork {

// The settings window's pictures, drawn in the colours of the main panel's
// built-in tide so the two windows look like one program.

// The picture above the page buttons.
QPixmap settingsBanner(int width, int height);
// One page button's face: 0 skins, 1 health reminder, 2 ring, 3 other settings.
// The pressed face marks the page that is shown.
QPixmap pageButtonFace(int page, bool pressed, int width, int height);
// The column behind the page and command buttons.
QPixmap settingsColumn(int width, int height);
// A thin rule under a section heading.
QPixmap separatorLine(int width, int height);
// A skin's preview: the very background the main panel takes, scaled down.
QPixmap skinPreview(const QString& skinName, int width, int height);

} // namespace tidelark::artwork
