// Runs on a real desktop (Xvfb with openbox and trayer, see tests/support/on-desktop.sh):
// what a window manager and an X11 notification area do to the program's windows.

#include "gui/support/toastonscreen.h"
#include "panel/trayicon.h"
#include "reminder/notificationtoast.h"
#include "support/runprogram.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

QWidget* trayWidget() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->inherits("QSystemTrayIconSys")) {
            return w;
        }
    }
    return nullptr;
}

} // namespace

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    void toastRestsAtTheBottomRightEveryTime();
    void toastRestsAboveTheDesktopsBottomPanel();
    void trayIconTogglesOnReleaseAndIgnoresADoubleClick();
};

void DesktopTest::toastRestsAtTheBottomRightEveryTime() {
    // The main panel is up and active, as when a teacher works in it.
    QWidget panel(nullptr, Qt::Window | Qt::FramelessWindowHint);
    panel.resize(590, 433);
    panel.show();
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QPoint resting = toastRestingPlace(QGuiApplication::primaryScreen()->availableGeometry());
    // A class toast that times out comes back at the next scan: every repeat rests
    // in the same corner, undecorated.
    for (int repeat = 0; repeat < 3; ++repeat) {
        const auto [seen, seenFrame] = toastAtRest(resting);
        QCOMPARE(seen, QRect(resting, QSize(NotificationToast::kWidth, NotificationToast::kHeight)));
        QCOMPARE(seenFrame, seen);
    }
}

// A desktop with its panel at the bottom, as KDE, UKUI and Xfce have it (54 px
// here, reserved from the screen as those panels reserve it): the toast rests
// above the panel and leaves its tray and clock uncovered.
void DesktopTest::toastRestsAboveTheDesktopsBottomPanel() {
    constexpr int kPanelHeight = 54;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget panel(nullptr, Qt::Window | Qt::FramelessWindowHint);
    panel.setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    panel.setGeometry(screen.x(), screen.bottom() + 1 - kPanelHeight, screen.width(), kPanelHeight);
    panel.setStyleSheet(QStringLiteral("background: rgb(40, 44, 52);"));
    const QString strut = QStringLiteral("0,0,0,%1,0,0,0,0,0,0,%2,%3")
                              .arg(kPanelHeight)
                              .arg(screen.x())
                              .arg(screen.x() + screen.width() - 1);
    runProgram(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(panel.winId()), QStringLiteral("-f"),
                                         QStringLiteral("_NET_WM_STRUT_PARTIAL"), QStringLiteral("32c"),
                                         QStringLiteral("-set"), QStringLiteral("_NET_WM_STRUT_PARTIAL"), strut});
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()->availableGeometry().bottom(),
                              screen.bottom() - kPanelHeight, 60000);

    const QPoint resting(screen.right() + 1 - NotificationToast::kWidth - 16,
                         screen.bottom() + 1 - kPanelHeight - NotificationToast::kHeight - 24);
    const auto [seen, seenFrame] = toastAtRest(resting);
    QCOMPARE(seen.topLeft(), resting);
    QVERIFY(!seen.intersects(panel.geometry()));
}

void DesktopTest::trayIconTogglesOnReleaseAndIgnoresADoubleClick() {
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 120000);
    TrayIcon tray;
    QWidget* icon = trayWidget();
    QVERIFY2(icon != nullptr, "the notification area took no icon");
    QTRY_VERIFY(icon->isVisible());
    QSignalSpy clicked(&tray, &TrayIcon::clicked);
    const int settle = QApplication::doubleClickInterval() + 200;
    const QPoint centre = icon->rect().center();

    // The press alone is no click.
    QTest::mousePress(icon, Qt::LeftButton, {}, centre);
    QTest::qWait(settle);
    QCOMPARE(clicked.count(), 0);
    QTest::mouseRelease(icon, Qt::LeftButton, {}, centre);
    QTRY_COMPARE(clicked.count(), 1);
    QTest::qWait(settle);

    // A double click does nothing at all.
    QTest::mouseDClick(icon, Qt::LeftButton, {}, centre);
    QTest::qWait(settle);
    QCOMPARE(clicked.count(), 1);

    // The right button opens the menu, never the panel.
    QTest::mouseClick(icon, Qt::RightButton, {}, centre);
    QTest::qWait(settle);
    QCOMPARE(clicked.count(), 1);
}

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
