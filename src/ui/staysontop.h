#pragma once

class QWidget;

namespace tidelark {

// Switches a shown window's always-on-top state without re-creating (and so
// hiding) its native window; only the stacking hint changes.
void setStaysOnTop(QWidget* window, bool on);

} // namespace tidelark
