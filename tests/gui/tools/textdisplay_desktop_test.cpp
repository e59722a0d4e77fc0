// Runs on a real desktop (Xvfb with openbox, see tests/support/on-desktop.sh): the frameless
// strip under a window manager that frames and places windows.

#include "tools/textdisplaywindow.h"
#include "ui/dialogs.h"

#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace tidelark;

class TextDisplayDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void stripUnderAWindowManager();
};

void TextDisplayDesktopTest::initTestCase() {
    // On a busy machine the window manager may still be starting: wait until it has announced itself.
    const auto windowManagerUp = [] {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        return xprop.waitForFinished(10000) && xprop.readAllStandardOutput().contains("window id");
    };
    QTRY_VERIFY_WITH_TIMEOUT(windowManagerUp(), 60000);
}

void TextDisplayDesktopTest::stripUnderAWindowManager() {
    Dialogs dialogs;
    dialogs.setUnattended(true);
    QPointer<TextDisplayWindow> w = new TextDisplayWindow(dialogs);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.data()));
    // The window manager frames the input window around its designed size.
    QCOMPARE(w->size(), QSize(471, 305));
    QVERIFY(w->frameGeometry().height() > 305);

    w->editBox->setPlainText(QString(60, QChar(0x8BFE)));
    w->okButton->click();
    QVERIFY(QTest::qWaitForWindowExposed(w.data()));
    const int screenWidth = QGuiApplication::primaryScreen()->geometry().width();
    // The strip has no frame and lies where it was put, at the very top.
    QTRY_COMPARE(w->geometry(), QRect(20, 0, screenWidth - 40, 70));

    // Dragged by its face and dropped 2 pixels below the top: it snaps back up.
    QTest::mousePress(w.data(), Qt::LeftButton, {}, QPoint(300, 35));
    QTest::mouseMove(w.data(), QPoint(400, 37));
    QTest::mouseRelease(w.data(), Qt::LeftButton, {}, QPoint(400, 37));
    QTRY_COMPARE(w->geometry().topLeft(), QPoint(120, 0));
    delete w.data();
}

QTEST_MAIN(TextDisplayDesktopTest)
#include "textdisplay_desktop_test.moc"
