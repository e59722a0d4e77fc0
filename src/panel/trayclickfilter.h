#pragma once

#include <QObject>

class QTimer;

namespace tidelark {

// Tells a single left click on the tray icon from a double click. A click counts
// when the button is released and no second press follows within the double-click
// interval; a double click does nothing. The X11 notification area reports a
// press as a click, so the icon's own widget is watched through this filter.
class TrayClickFilter : public QObject {
    Q_OBJECT
public:
    explicit TrayClickFilter(int doubleClickIntervalMs, QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    void clicked();

private:
    QTimer* pending_;
    bool inDoubleClick_ = false;
};

} // namespace tidelark
