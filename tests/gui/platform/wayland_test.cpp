// Runs inside a headless Weston compositor (tests/support/on-weston.sh), as in the
// Wayland sessions of GNOME and KDE: the program's own start picks the platform,
// exactly as its main() does.

#include "gui/support/apphost.h"
#include "gui/support/toastonscreen.h"

#include "panel/mainpanel.h"
#include "platform/displayplatform.h"
#include "reminder/floatingstatuswindow.h"
#include "reminder/notificationtoast.h"
#include "tools/classroomtools.h"

#include <QAction>
#include <QApplication>
#include <QScreen>
#include <QTest>

#include <string>

using namespace tidelark;
using namespace tidelark::testing;

class WaylandTest : public QObject {
    Q_OBJECT
public:
    explicit WaylandTest(std::string chosen) : chosen_(std::move(chosen)) {}

private slots:
    void sessionWithAnXServerRunsOnX11();
    void sessionWithoutAnXServerSaysWhatItCannotDo();
    void sessionWhoseXServerLetsNobodyInRunsOnWayland();

private:
    std::string chosen_;
};

// GNOME or KDE on Wayland, with XWayland: the program asks for X11 itself, and
// there its toast rests in the screen's bottom right corner as on any X11 desktop.
void WaylandTest::sessionWithAnXServerRunsOnX11() {
    QCOMPARE(QString::fromStdString(chosen_), QStringLiteral("xcb"));
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY(displayPlacesOwnWindows());

    const QPoint resting = toastRestingPlace(QGuiApplication::primaryScreen()->availableGeometry());
    const QRect seen = toastAtRest(resting).first;
    QCOMPARE(seen, QRect(resting, QSize(NotificationToast::kWidth, NotificationToast::kHeight)));
}

// Wayland alone: the program starts there; a screenshot that would read the display
// tells the teacher it cannot work on this desktop instead of saving a blank picture
// (the desktop's portal is tried first: see the portal's own test), and so does the strip.
void WaylandTest::sessionWithoutAnXServerSaysWhatItCannotDo() {
    QCOMPARE(QString::fromStdString(chosen_), QStringLiteral("wayland"));
    QVERIFY2(QGuiApplication::platformName().startsWith(QStringLiteral("wayland")),
             qPrintable(QGuiApplication::platformName()));
    QVERIFY(!displayPlacesOwnWindows());

    AppHost host;
    host.displayAllows.reset(); // the display's own answer
    Application& app = host.start(9, 5);
    FloatingStatusWindow& f = app.floating();
    f.show();
    f.screenshotAction->trigger();
    QCOMPARE(host.capture->calls, 0);
    QCOMPARE(host.dialogs.asked().size(), 1);
    QCOMPARE(host.dialogs.asked().first().title, QStringLiteral("提示"));
    QVERIFY(host.dialogs.asked().first().text.contains(QStringLiteral("屏幕快照")));
    QVERIFY(f.isVisible());

    f.textDisplayAction->trigger();
    QCOMPARE(app.tools().textDisplay(), nullptr);
    QCOMPARE(host.dialogs.asked().size(), 2);
    QVERIFY(host.dialogs.asked().last().text.contains(QStringLiteral("文本显示")));
}

// GNOME on Wayland with the program started where XAUTHORITY is not set (here: an X
// server that is not there at all). Qt itself would try X11 on GNOME and abort: the
// program asks for Wayland instead, and starts.
void WaylandTest::sessionWhoseXServerLetsNobodyInRunsOnWayland() {
    QVERIFY(qEnvironmentVariableIsSet("DISPLAY"));
    QCOMPARE(qgetenv("XDG_CURRENT_DESKTOP"), QByteArray("GNOME"));
    QCOMPARE(QString::fromStdString(chosen_), QStringLiteral("wayland"));
    QVERIFY2(QGuiApplication::platformName().startsWith(QStringLiteral("wayland")),
             qPrintable(QGuiApplication::platformName()));

    AppHost host;
    host.displayAllows.reset(); // the display's own answer
    Application& app = host.start(20, 0);
    QTRY_VERIFY(app.panel().isVisible()); // no class left today: the panel stays up
}

int main(int argc, char* argv[]) {
    const std::string chosen = choosePlatformBeforeStart();
    QApplication app(argc, argv);
    WaylandTest test(chosen);
    return QTest::qExec(&test, argc, argv);
}

#include "wayland_test.moc"
