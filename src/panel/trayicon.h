#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace tidelark {

// The program's notification-area icon. It works the same with or without a
// system tray (where there is none, nothing shows, the program stays usable),
// and keeps what it was last told so the state can be read back.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    struct Balloon {
        QString title;
        QString text;
        int msecs = 0;
    };

    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;

    void setContextMenu(QMenu* menu);
    void setToolTip(const QString& tip);
    QString toolTip() const { return tip_; }
    // A balloon with the information icon. Until the notification area has taken
    // the icon in (at most kPlacingWaitMs), the balloon waits, so that it points at the icon.
    void showBalloon(const QString& title, const QString& text, int msecs);
    static constexpr int kPlacingWaitMs = 3000;
    // Whether a balloon is being held back until the icon has its place.
    bool isBalloonWaiting() const;
    // The most recent balloons, oldest first.
    const QList<Balloon>& balloons() const { return balloons_; }
    static constexpr qsizetype kBalloonsKept = 50;

    bool isTrayAvailable() const;
    QSystemTrayIcon* systemTrayIcon() const { return icon_; }

signals:
    // Left button released over the icon.
    void clicked();

private:
    bool iconPlaced() const;
    void showWhenPlaced();

    QSystemTrayIcon* icon_;
    QTimer* placing_ = nullptr; // runs while a balloon waits for the icon
    int placingWaited_ = 0;
    Balloon waiting_;
    QString tip_;
    QList<Balloon> balloons_;
};

} // namespace tidelark
