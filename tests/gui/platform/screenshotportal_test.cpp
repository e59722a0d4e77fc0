// The screenshot in a Wayland session (GNOME, KDE), where the picture is asked of
// the desktop's screenshot portal. Runs on a private session bus (dbus-run-session)
// with a portal of its own (tests/support/screenshot-portal.py) in the desktop's place.

#include "gui/support/apphost.h"
#include "gui/support/stubchannel.h"

#include "panel/trayicon.h"
#include "platform/screencapture.h"
#include "reminder/floatingstatuswindow.h"

#include <QAction>
#include <QDir>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTest>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

// Generous: the portal and the program share a loaded machine.
constexpr int kPortalWaitMs = 60000;

// The hour and minute in the name match host.start(9, 5) below.
const QString kSaved = QStringLiteral("2026年12月14日9时5分.jpg");

// Sums the absolute differences of the three channels. For example, (20, 60, 200) against (25, 58,
// 210) gives 5 + 2 + 10 = 17, which is near.
bool near(QColor a, QColor b) {
    // Within what JPEG changes.
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) < 30;
}

} // namespace

class ScreenshotPortalTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void waylandSessionsAskTheDesktop_data();
    void waylandSessionsAskTheDesktop();
    void theDesktopsAnswer_data();
    void theDesktopsAnswer();

private:
    QByteArray ask(const QByteArray& command);
    QByteArray answer();

    // The stub portal runs as a child process; stubAsk and stubAnswer exchange one line at a time
    // with it.
    QProcess portal_;
    // Holds the two images the stub hands back as its screenshot.
    TempDir pictures_;
};

// The stub must answer "ready" before any row gives it a command; the images are written once and
// shared by every row.
void ScreenshotPortalTest::initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run on a private session bus");
    portal_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    portal_.start(QStringLiteral(TIDELARK_SCREENSHOT_PORTAL), {});
    QVERIFY(portal_.waitForStarted(kPortalWaitMs));
    QCOMPARE(answer(), QByteArray("ready"));

    // What the desktop would save: a screen with a blue left half and an orange right half,
    // and the all-black screen GNOME's X server hands back.
    QImage screen(640, 360, QImage::Format_RGB32);
    screen.fill(QColor(20, 60, 200));
    QPainter(&screen).fillRect(320, 0, 320, 360, QColor(240, 140, 20));
    QVERIFY(screen.save(QString::fromStdString((pictures_ / "screen.png").string())));
    QImage black(640, 360, QImage::Format_RGB32);
    black.fill(Qt::black);
    QVERIFY(black.save(QString::fromStdString((pictures_ / "black.png").string())));
}

void ScreenshotPortalTest::cleanupTestCase() {
    // Ends the stub started in initTestCase.
    stubClose(portal_, kPortalWaitMs);
}

QByteArray ScreenshotPortalTest::ask(const QByteArray& command) {
    return stubAsk(portal_, command, kPortalWaitMs);
}

QByteArray ScreenshotPortalTest::answer() {
    return stubAnswer(portal_, kPortalWaitMs);
}

void ScreenshotPortalTest::waylandSessionsAskTheDesktop_data() {
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<QByteArray>("waylandDisplay");
    QTest::addColumn<bool>("desktop");
    QTest::newRow("GNOME on Wayland") << QByteArray("wayland") << QByteArray("wayland-0") << true;
    QTest::newRow("a compositor's socket only") << QByteArray() << QByteArray("wayland-0") << true;
    QTest::newRow("an X11 session") << QByteArray("x11") << QByteArray() << false;
    QTest::newRow("nothing said") << QByteArray() << QByteArray() << false;
}

// Rows with an empty QByteArray set the variable to an empty value rather than removing it, so the
// factory must treat empty as unset.
void ScreenshotPortalTest::waylandSessionsAskTheDesktop() {
    QFETCH(QByteArray, sessionType);
    QFETCH(QByteArray, waylandDisplay);
    QFETCH(bool, desktop);
    qputenv("XDG_SESSION_TYPE", sessionType);
    qputenv("WAYLAND_DISPLAY", waylandDisplay);
    // Across these four rows the source is Desktop exactly when WAYLAND_DISPLAY is non-empty,
    // whatever XDG_SESSION_TYPE says.
    QCOMPARE(makeScreenCapture()->source(), desktop ? ScreenCapture::Source::Desktop : ScreenCapture::Source::Display);
}

void ScreenshotPortalTest::theDesktopsAnswer_data() {
    QTest::addColumn<QByteArray>("portal");
    // The portal column is a command to the stub: a verb, then the picture file for the verbs that
    // take one.
    QTest::addColumn<bool>("xServer"); // false: Wayland itself, no X server to read from
    QTest::addColumn<bool>("saved");
    QTest::newRow("the desktop hands its picture over") << QByteArray("picture screen.png") << true << true;
    QTest::newRow("on Wayland itself too") << QByteArray("picture screen.png") << false << true;
    QTest::newRow("the teacher says no") << QByteArray("refuse screen.png") << true << false;
    QTest::newRow("the picture is all black") << QByteArray("picture black.png") << true << false;
    QTest::newRow("no portal on this desktop") << QByteArray("absent") << true << false;
}

// Through the floating window's "屏幕快照", as the teacher takes it.
void ScreenshotPortalTest::theDesktopsAnswer() {
    QFETCH(QByteArray, portal);
    QFETCH(bool, xServer);
    QFETCH(bool, saved);
    qputenv("XDG_SESSION_TYPE", "wayland");
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    const QByteArray picture = QByteArray::fromStdString(pictures_.path().string()) + '/';
    // Turns "picture screen.png" into "picture <dir>/screen.png". "absent" has no space and goes
    // to the stub unchanged; either way the stub answers "ok".
    QCOMPARE(ask(QByteArray(portal).replace(" ", " " + picture)), QByteArray("ok"));

    AppHost host;
    // The real capture path is taken, so the picture comes from the stub portal.
    host.realCapture = true;
    // Rows with xServer false give the program no X display to fall back to.
    host.displayAllows = xServer;
    Application& app = host.start(9, 5);
    FloatingStatusWindow& f = app.floating();
    f.show();
    f.screenshotAction->trigger();
    QVERIFY(f.isVisible());

    // With "absent" the stub receives no request, so there is nothing to read.
    if (portal != "absent") {
        // One request, for the whole screen without a dialog, named so its answer cannot be missed.
        const QByteArray asked = answer();
        QVERIFY2(asked.startsWith("asked "), asked.constData());
        const QJsonObject options =
            QJsonDocument::fromJson(asked.mid(6)).object()[QStringLiteral("options")].toObject();
        QCOMPARE(options[QStringLiteral("interactive")], QJsonValue(false));
        QVERIFY(!options[QStringLiteral("handle_token")].toString().isEmpty());
    }
    const QDir desktop(QString::fromStdString((host.dir / "Desktop").string()));
    // Every failing row ends the same way: one 提示 dialog and no file on the Desktop, whether or
    // not the directory was created.
    if (!saved) {
        QCOMPARE(host.dialogs.asked().size(), 1);
        QCOMPARE(host.dialogs.asked().first().title, QStringLiteral("提示"));
        QVERIFY2(host.dialogs.asked().first().text.contains(QStringLiteral("屏幕快照在这里无法使用")),
                 qPrintable(host.dialogs.asked().first().text));
        QVERIFY(!desktop.exists() || desktop.entryList(QDir::Files).isEmpty());
        return;
    }
    QVERIFY(host.dialogs.asked().isEmpty());
    QCOMPARE(desktop.entryList(QDir::Files), QStringList({kSaved}));
    QImageReader reader(desktop.filePath(kSaved));
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage kept = reader.read();
    QCOMPARE(kept.size(), QSize(640, 360));
    // x = 100 falls in the blue left half and x = 500 in the orange half, which starts at 320.
    // This shows the saved JPEG is the portal's picture, turned the right way round.
    QVERIFY2(near(kept.pixelColor(100, 180), QColor(20, 60, 200)), qPrintable(kept.pixelColor(100, 180).name()));
    QVERIFY2(near(kept.pixelColor(500, 180), QColor(240, 140, 20)), qPrintable(kept.pixelColor(500, 180).name()));
    // The tray balloon names the same file that was found on the Desktop.
    QCOMPARE(app.tray().balloons().last().text, QStringLiteral("屏幕快照已保存到桌面：") + kSaved);
}

QTEST_MAIN(ScreenshotPortalTest)
#include "screenshotportal_test.moc"
