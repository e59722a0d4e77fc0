// Runs on a real desktop (Xvfb with openbox and trayer, see tests/support/on-desktop.sh):
// what a window manager and an X11 notification area do to the program's windows.

#include "panel/trayicon.h"
#include "reminder/notificationtoast.h"
#include "toastonscreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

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
    void trayIconTogglesOnReleaseAndIgnoresADoubleClick();
};

void DesktopTest::toastRestsAtTheBottomRightEveryTime() {
    // The main panel is up and active, as when a teacher works in it.
    QWidget panel(nullptr, Qt::Window | Qt::FramelessWindowHint);
    panel.resize(590, 433);
    panel.show();
    panel.activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint resting(toastLeft(screen.width()), toastRestingTop(screen.height()));
    // A class toast that times out comes back at the next scan: every repeat rests
    // in the same corner, undecorated.
    for (int repeat = 0; repeat < 3; ++repeat) {
        ToastOptions options;
        options.message = QStringLiteral("快去【16班】上课吧");
        options.displayMs = 600000; // sent away below once seen at rest, however busy the machine
        QRect seen;
        QRect seenFrame;
        QTimer poll;
        QElapsedTimer waiting;
        waiting.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            NotificationToast* toast = toastOnScreen();
            if (toast == nullptr) {
                return;
            }
            const bool atRest = toast->pos() == resting;
            if (atRest) {
                seen = toast->geometry();
                seenFrame = toast->frameGeometry();
            }
            if (atRest || waiting.hasExpired(60000)) {
                poll.stop();
                toast->findChild<QTimer*>(QStringLiteral("时钟1"))->start(0);
            }
        });
        poll.start(10);
        NotificationToast::open(options);
        QCOMPARE(seen, QRect(resting, QSize(NotificationToast::kWidth, NotificationToast::kHeight)));
        QCOMPARE(seenFrame, seen);
    }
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
