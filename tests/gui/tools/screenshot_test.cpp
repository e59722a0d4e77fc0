// Runs under Xvfb with the xcb platform: the screenshot needs a display server that really captures.

#include "gui/support/fakescreencapture.h"

#include "support/fakeclock.h"
#include "support/tempdir.h"
#include "tools/screenshot.h"
#include "ui/dialogs.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

const QString kName = QStringLiteral("2026年12月14日9时5分7秒.jpg");
const QColor kMagenta(255, 0, 255);

QString qpath(const std::filesystem::path& p) {
    return QString::fromStdU16String(p.u16string());
}

// Stands in for the floating window: a small always-on-top window in a colour no desktop has.
std::unique_ptr<QWidget> floatingWindow() {
    auto w = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    w->setGeometry(100, 100, 126, 80);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, kMagenta);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
    w->show();
    return w;
}

bool isMagenta(QColor c) {
    return c.red() > 200 && c.green() < 60 && c.blue() > 200;
}

struct Shot {
    TempDir dir;
    FakeClock clock;
    Dialogs dialogs;
    std::unique_ptr<QWidget> floating = floatingWindow();

    Shot() {
        dialogs.setUnattended(true);
        clock.setDate(2026, 12, 14, 1);
        clock.setTime(9, 5, 7);
    }
};

} // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void realCaptureOnTheDesktopWithoutTheFloatingWindow();
    void replacesAFileOfTheSameName();
    void failureIsToldAndTheWindowComesBack_data();
    void failureIsToldAndTheWindowComesBack();
    void waitsWhileTheScreenStillShowsTheWindow_data();
    void waitsWhileTheScreenStillShowsTheWindow();
    void askedOfTheDesktop_data();
    void askedOfTheDesktop();
};

void ScreenshotTest::realCaptureOnTheDesktopWithoutTheFloatingWindow() {
    Shot s;
    // A user whose desktop folder is called 桌面 and does not exist yet.
    const std::filesystem::path home = s.dir / "home";
    std::filesystem::create_directories(home / ".config");
    QFile dirs(qpath(home / ".config" / "user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DESKTOP_DIR=\"$HOME/\xe6\xa1\x8c\xe9\x9d\xa2\"\n");
    dirs.close();
    qputenv("HOME", home.c_str());
    qputenv("XDG_CONFIG_HOME", (home / ".config").c_str());

    QVERIFY(QTest::qWaitForWindowExposed(s.floating.get()));
    // An X11 session: the screen is read from the X server itself.
    qputenv("XDG_SESSION_TYPE", "x11");
    qunsetenv("WAYLAND_DISPLAY");
    std::unique_ptr<ScreenCapture> real = makeScreenCapture();
    QCOMPARE(real->source(), ScreenCapture::Source::Display);
    // The window is on the screen before the shot ...
    QTRY_VERIFY2(isMagenta(real->capturePrimaryScreen().pixelColor(s.floating->geometry().center())),
                 qPrintable(QStringLiteral("window at %1,%2, colour there %3")
                                .arg(s.floating->geometry().center().x())
                                .arg(s.floating->geometry().center().y())
                                .arg(real->capturePrimaryScreen().pixelColor(s.floating->geometry().center()).name())));
    const QPoint centre = s.floating->geometry().center();

    std::vector<bool> shownAtCapture;
    WatchedScreenCapture watched(std::move(real), [&] { shownAtCapture.push_back(s.floating->isVisible()); });
    Screenshot shot(*s.floating, s.clock, watched, s.dialogs);
    const QString saved = shot.take();

    QCOMPARE(saved, qpath(home / "桌面") + QLatin1Char('/') + kName);
    // One look at the screen with the window up (to know when it has gone), then pictures
    // without it until its place has settled: never one with it.
    QVERIFY(shownAtCapture.size() >= 3);
    QVERIFY(shownAtCapture.front());
    QVERIFY(std::none_of(shownAtCapture.begin() + 1, shownAtCapture.end(), [](bool shown) { return shown; }));
    QVERIFY(s.floating->isVisible());
    QVERIFY(s.dialogs.asked().isEmpty());

    QImageReader reader(saved);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage picture = reader.read();
    const QScreen* screen = QGuiApplication::primaryScreen();
    QCOMPARE(picture.size(), screen->geometry().size() * screen->devicePixelRatio());
    // ... and not in the picture.
    QVERIFY(!isMagenta(picture.pixelColor(centre)));
}

void ScreenshotTest::replacesAFileOfTheSameName() {
    Shot s;
    const std::filesystem::path desktop = s.dir / "Desktop";
    std::filesystem::create_directories(desktop);
    QFile old(qpath(desktop) + QLatin1Char('/') + kName);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an earlier shot in the same second");
    old.close();

    FakeScreenCapture capture;
    Screenshot shot(*s.floating, s.clock, capture, s.dialogs, desktop);
    QCOMPARE(shot.take(), old.fileName());
    QImageReader reader(old.fileName());
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), capture.size);
    QCOMPARE(QDir(qpath(desktop)).entryList(QDir::Files), QStringList({kName}));
}

void ScreenshotTest::failureIsToldAndTheWindowComesBack_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("told");
    QTest::newRow("the display refuses") << "refuse"
                                         << "无法截取屏幕画面";
    QTest::newRow("the desktop is a file") << "desktop file"
                                           << "屏幕快照无法保存到";
    QTest::newRow("a folder has the name") << "folder"
                                           << "屏幕快照无法保存到";
}

void ScreenshotTest::failureIsToldAndTheWindowComesBack() {
    QFETCH(QString, fault);
    QFETCH(QString, told);
    Shot s;
    const std::filesystem::path desktop = s.dir / "Desktop";
    FakeScreenCapture capture;
    std::vector<bool> shownAtCapture;
    capture.onCapture = [&] {
        shownAtCapture.push_back(s.floating->isVisible());
    };
    if (fault == QStringLiteral("refuse")) {
        capture.refuse = true;
    } else if (fault == QStringLiteral("desktop file")) {
        QFile file(qpath(desktop));
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else {
        QVERIFY(QDir().mkpath(qpath(desktop) + QLatin1Char('/') + kName));
    }

    Screenshot shot(*s.floating, s.clock, capture, s.dialogs, desktop);
    QCOMPARE(shot.take(), QString());
    // One look at the screen with the window up (to know when it has gone), then pictures
    // without it until its place has settled; a screen that cannot be captured is not waited on.
    const std::vector<bool> expected =
        fault == QStringLiteral("refuse") ? std::vector<bool>{true, false} : std::vector<bool>{true, false, false};
    QCOMPARE(shownAtCapture, expected);
    QVERIFY(s.floating->isVisible());
    QCOMPARE(s.dialogs.asked().size(), 1);
    QCOMPARE(s.dialogs.asked().front().title, QStringLiteral("提示"));
    QVERIFY2(s.dialogs.asked().front().text.contains(told), qPrintable(s.dialogs.asked().front().text));
    // Nothing half written is left on the desktop.
    if (std::filesystem::is_directory(desktop)) {
        QCOMPARE(QDir(qpath(desktop)).entryList(QDir::Files), QStringList());
    }
}

void ScreenshotTest::waitsWhileTheScreenStillShowsTheWindow_data() {
    // How much of the window the screen shows as the screenshot starts, how much each
    // capture after the first still shows; after the list, nothing.
    QTest::addColumn<qreal>("shownAtStart");
    QTest::addColumn<QList<qreal>>("seen");
    QTest::addColumn<bool>("staysUp");
    QTest::addColumn<int>("calls");
    // The look with the window up, two with it lingering, one without and one more that
    // shows the place settled.
    QTest::newRow("a window manager that takes its time") << 1.0 << QList<qreal>{1, 1} << false << 5;
    // A compositor fading the window out: each frame differs from the last until it is gone.
    QTest::newRow("a compositor fading it out") << 1.0 << QList<qreal>{0.75, 0.5, 0.25} << false << 6;
    // A compositor on a busy machine had not finished fading the window in: the screen
    // showed neither the window nor the desktop, and the fading out is waited for all the same.
    QTest::newRow("still fading in") << 0.2 << QList<qreal>{0.1} << false << 4;
    // It never goes: after three seconds of short pauses the picture is taken as it is.
    QTest::newRow("never goes") << 1.0 << QList<qreal>{} << true << 32;
}

void ScreenshotTest::waitsWhileTheScreenStillShowsTheWindow() {
    QFETCH(qreal, shownAtStart);
    QFETCH(QList<qreal>, seen);
    QFETCH(bool, staysUp);
    QFETCH(int, calls);
    Shot s;
    QVERIFY(QTest::qWaitForWindowExposed(s.floating.get()));
    const QRect place = s.floating->geometry();
    const QImage face = s.floating->grab().toImage();
    FakeScreenCapture capture;
    capture.size = QGuiApplication::primaryScreen()->geometry().size();
    const QColor desktop = capture.capturePrimaryScreen().pixelColor(place.center());
    capture.calls = 0;
    capture.paint = [&](QImage& screen) {
        const qsizetype after = capture.calls - 2; // the first capture shows the window up
        const qreal opacity = staysUp ? 1.0 : after < 0 ? shownAtStart : after < seen.size() ? seen[after] : 0.0;
        if (opacity > 0) {
            QPainter painter(&screen);
            painter.setOpacity(opacity);
            painter.drawImage(place.topLeft(), face);
        }
    };
    Screenshot shot(*s.floating, s.clock, capture, s.dialogs, s.dir / "Desktop");
    const QImage saved(shot.take());
    QVERIFY(!saved.isNull());
    QCOMPARE(capture.calls, calls);
    const QColor kept = saved.pixelColor(place.center());
    if (staysUp) {
        QVERIFY(isMagenta(kept));
    } else {
        // The desktop as it is without the window (within what JPEG changes).
        QVERIFY2(qAbs(kept.red() - desktop.red()) + qAbs(kept.green() - desktop.green()) +
                         qAbs(kept.blue() - desktop.blue()) <
                     12,
                 qPrintable(kept.name()));
    }
}

void ScreenshotTest::askedOfTheDesktop_data() {
    // What the desktop hands back, asked for the screen in a Wayland session.
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("asked");
    QTest::addColumn<bool>("saved");
    QTest::newRow("its picture") << "picture" << 1 << true;
    // GNOME's X server: the size of the screen, and black.
    QTest::newRow("all black") << "black" << 1 << false;
    QTest::newRow("black but for a pixel") << "one pixel" << 1 << true;
    QTest::newRow("a refusal") << "refuse" << 1 << false;
    // A schedule scan showed the window while the desktop was answering: asked again without it.
    QTest::newRow("the window came back meanwhile") << "window back" << 2 << true;
}

void ScreenshotTest::askedOfTheDesktop() {
    QFETCH(QString, answer);
    QFETCH(int, asked);
    QFETCH(bool, saved);
    Shot s;
    s.clock.setTime(9, 5, 0);
    const std::filesystem::path desktop = s.dir / "Desktop";
    FakeScreenCapture capture;
    capture.from = ScreenCapture::Source::Desktop;
    capture.refuse = answer == QStringLiteral("refuse");
    capture.colour =
        answer == QStringLiteral("picture") || answer == QStringLiteral("window back") ? capture.colour : Qt::black;
    if (answer == QStringLiteral("one pixel")) {
        capture.paint = [](QImage& screen) {
            screen.setPixelColor(7, 3, QColor(0, 0, 1));
        };
    }
    std::vector<bool> shownAtCapture;
    capture.onCapture = [&] {
        shownAtCapture.push_back(s.floating->isVisible());
        if (answer == QStringLiteral("window back") && capture.calls == 1) {
            s.floating->show();
        }
    };

    Screenshot shot(*s.floating, s.clock, capture, s.dialogs, desktop);
    QVERIFY(shot.asksTheDesktop());
    const QString path = shot.take();
    // The desktop is asked only once the window has gone, and no look is taken with it up.
    QCOMPARE(shownAtCapture, std::vector<bool>(static_cast<size_t>(asked), false));
    QVERIFY(s.floating->isVisible());
    if (!saved) {
        QCOMPARE(path, QString());
        QCOMPARE(s.dialogs.asked().size(), 1);
        QCOMPARE(s.dialogs.asked().front().title, QStringLiteral("提示"));
        QVERIFY2(s.dialogs.asked().front().text.contains(QStringLiteral("屏幕快照在这里无法使用")),
                 qPrintable(s.dialogs.asked().front().text));
        QVERIFY(!std::filesystem::exists(desktop) || std::filesystem::is_empty(desktop));
        return;
    }
    QCOMPARE(path, qpath(desktop) + QStringLiteral("/2026年12月14日9时5分.jpg"));
    QVERIFY(s.dialogs.asked().isEmpty());
    QImageReader reader(path);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), capture.size);
}

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
