// What the once-a-minute scan does to the floating window and the panel's
// always-on-top state: the end of each scan is what the teacher sees, and the
// windows are touched only when that changes or while a toast is up.

#include "gui/support/apphost.h"

#include "panel/mainpanel.h"
#include "panel/trayicon.h"
#include "reminder/floatingstatuswindow.h"
#include "reminder/schedulescan.h"

#include <QEvent>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <fstream>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

// Counts the show and hide events a window gets.
class VisibilityCounter : public QObject {
public:
    explicit VisibilityCounter(QWidget* window) { window->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++shows;
        } else if (event->type() == QEvent::Hide) {
            ++hides;
        }
        return QObject::eventFilter(watched, event);
    }
    int shows = 0;
    int hides = 0;
};

} // namespace

class ScanWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void floatingWindowChangesOnlyWithItsState_data();
    void floatingWindowChangesOnlyWithItsState();
    void underAToastTheWindowsAreAsTheScanLeftThemBefore();
    void aClassListedAfterALaterOneIsAnnounced();
};

void ScanWindowsTest::floatingWindowChangesOnlyWithItsState_data() {
    QTest::addColumn<bool>("keepFloating"); // "xfc.dll" says the teacher keeps the floating window
    QTest::addColumn<int>("shows");
    QTest::addColumn<int>("hides");
    QTest::newRow("gate closed") << false << 0 << 0;
    QTest::newRow("gate open") << true << 1 << 0;
}

void ScanWindowsTest::floatingWindowChangesOnlyWithItsState() {
    QFETCH(bool, keepFloating);
    QFETCH(int, shows);
    QFETCH(int, hides);
    AppHost host;
    host.storeClasses({classLine(1, "8班", 8, 0, 1), classLine(1, "9班", 9, 0, 2)});
    Application& app = host.start(6, 0);
    FloatingStatusWindow& floating = app.floating();
    floating.hide();
    floating.setPagePeriod(0);
    if (keepFloating) {
        std::ofstream(host.dir / "xfc.dll", std::ios::binary) << "1";
    }

    VisibilityCounter counter(&floating);
    for (int minute = 1; minute <= 5; ++minute) { // a class ahead all the while, no toast
        host.clock.setTime(6, minute);
        app.scan().onTimerTick();
        QCOMPARE(app.state().nextTaskRow, 0);
        QCOMPARE(floating.isVisible(), keepFloating);
        QCOMPARE(floating.pagePeriod(), keepFloating ? 6000 : 0);
        QVERIFY(app.panel().isAlwaysOnTop());
    }
    QCOMPARE(counter.shows, shows);
    QCOMPARE(counter.hides, hides);

    // The day's last class is over: the idle state hides the window whatever the gate says.
    host.clock.setTime(9, 1);
    app.scan().onTimerTick();
    QCOMPARE(app.state().nextTaskRow, -1);
    QVERIFY(!floating.isVisible());
    QCOMPARE(floating.pagePeriod(), 0);
    QCOMPARE(counter.hides, keepFloating ? 1 : 0);
}

void ScanWindowsTest::underAToastTheWindowsAreAsTheScanLeftThemBefore() {
    for (const bool keepFloating : {false, true}) {
        AppHost host;
        host.storeClasses({classLine(1, "8班", 8, 0, 1)});
        Application& app = host.start(7, 0);
        if (keepFloating) {
            std::ofstream(host.dir / "xfc.dll", std::ios::binary) << "1";
        }

        // 7:55: the five-minute toast. While it is up the floating window shows the
        // next class and the panel is below the toast; afterwards the gate decides.
        bool seenToast = false;
        bool floatingShownUnderToast = false;
        bool panelOnTopUnderToast = true;
        ToastLookout watch([&](NotificationToast&) {
            if (!seenToast) {
                seenToast = true;
                floatingShownUnderToast = app.floating().isVisible();
                panelOnTopUnderToast = app.panel().isAlwaysOnTop();
            }
        });
        host.clock.setTime(7, 55);
        app.scan().onTimerTick();
        watch.stop();

        QVERIFY(seenToast);
        QVERIFY(floatingShownUnderToast);
        QVERIFY(!panelOnTopUnderToast);
        QCOMPARE(app.floating().isVisible(), keepFloating);
        QCOMPARE(app.floating().pagePeriod(), keepFloating ? 6000 : 0);
        QVERIFY(app.panel().isAlwaysOnTop());
    }
}

// The 10:00 class was added before the 8:00 one, so it comes first in the list;
// from 7:00 on, both get their five-minute toast, their ring and their start.
void ScanWindowsTest::aClassListedAfterALaterOneIsAnnounced() {
    AppHost host;
    host.storeClasses({classLine(1, "10班", 10, 0, 1), classLine(1, "8班", 8, 0, 2)});
    Application& app = host.start(7, 0);
    MainPanel& panel = app.panel();
    QCOMPARE(app.state().nextTaskRow, 1);
    QCOMPARE(panel.promptLabel->text(), QStringLiteral("下节上课班级：8班   上课时间：8时0分"));
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上0节课，今日还有2节课"));

    panel.ringPathEdit->setText(QStringLiteral("/music/上课.mp3"));
    ToastClicker toasts;
    for (int minute = 7 * 60 + 1; minute <= 10 * 60 + 1; ++minute) {
        host.clock.setTime(minute / 60, minute % 60);
        app.scan().onTimerTick();
    }
    QCOMPARE(
        toasts.messages,
        (QStringList{QStringLiteral("5分钟后开始上课\n上课班级：【8班】"), QStringLiteral("快去【8班】上课吧"),
                     QStringLiteral("5分钟后开始上课\n上课班级：【10班】"), QStringLiteral("快去【10班】上课吧")}));
    QCOMPARE(host.ring->played.size(), 2);
    QCOMPARE(panel.counterLabel->text(), QStringLiteral("已上2节课，今日还有0节课"));
}

QTEST_MAIN(ScanWindowsTest)
#include "scanwindows_test.moc"
