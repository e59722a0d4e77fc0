/*
 * Drives the notification toast through its public calls and checks what it does: where it comes
 * to rest for a given free desktop area, its window flags and named child widgets, the rise from
 * below the screen and the sink once its display timer fires, and the answer open() gives for a
 * timeout, a message click or the link button. It also checks that the ring is stopped when the
 * toast closes, and that a second open() made while a toast is up waits instead of showing
 * alongside it. open() blocks until its toast closes, so any action aimed at a shown toast is
 * queued on a timer beforehand and runs inside that wait.
 */
#include "platform/ringplayer.h"
#include "reminder/notificationtoast.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <optional>

using namespace tidelark;

// Registering ToastClose lets it serve as a QTest data column and be read back from the QVariant
// arguments that QSignalSpy records.
Q_DECLARE_METATYPE(tidelark::ToastClose)

namespace {

// Used as the screen in every toast built by classToast unless a test overrides it.
const QRect kScreen(0, 0, 1920, 1080);

// Notes what the toast asks of the ring.
class RecordingRing final : public RingPlayer {
public:
    void play(const QString& path) override { played << path; }
    void stop() override { ++stops; }
    // Stays empty throughout, because the toast is only ever asked to stop the ring and never to
    // play it.
    QStringList played;
    int stops = 0;
};

ToastOptions classToast(int displayMs) {
    ToastOptions o;
    o.message = QStringLiteral("快去【16班】上课吧");
    o.screen = kScreen;
    o.displayMs = displayMs;
    return o;
}

// Collects every top-level toast, whether shown or hidden, so tests can check that none outlive
// open().
QList<NotificationToast*> toastsAlive() {
    QList<NotificationToast*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* toast = qobject_cast<NotificationToast*>(w)) {
            out << toast;
        }
    }
    return out;
}

// The toast on screen, or null.
NotificationToast* toastUp() {
    for (NotificationToast* toast : toastsAlive()) {
        // Skips a toast that has already closed but is still visible while it sinks, so actions
        // only reach the live one.
        if (toast->isVisible() && !toast->hasClosed()) {
            return toast;
        }
    }
    return nullptr;
}

// Runs `action` on the toast once it is up, `afterMs` after the opening.
void whenToastUp(int afterMs, std::function<void(NotificationToast*)> action) {
    // Queued before open() is called; it fires during the wait that open() runs, while the toast
    // is on screen.
    QTimer::singleShot(afterMs, qApp, [action = std::move(action)] {
        NotificationToast* toast = toastUp();
        QVERIFY(toast != nullptr);
        action(toast);
    });
}

} // namespace

class ToastTest : public QObject {
    Q_OBJECT

private slots:
    // Its resting place is counted from the area the desktop leaves free, so a
    // desktop panel at the bottom (KDE's 54 px, UKUI's 46 px) keeps its tray and clock.
    void placement_data() {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("resting");
        // Each row fits x = left + width − 311 and y = top + height − 207. For example, 1920 − 311
        // = 1609 and 1080 − 207 = 873, which is the toast's 183 px height plus the 24 px gap.
        QTest::newRow("1920x1080, no panel") << QRect(0, 0, 1920, 1080) << QPoint(1609, 873);
        QTest::newRow("1366x768, no panel") << QRect(0, 0, 1366, 768) << QPoint(1055, 561);
        QTest::newRow("1366x768, 54 px panel at the bottom") << QRect(0, 0, 1366, 714) << QPoint(1055, 507);
        QTest::newRow("1024x600, 46 px panel at the right") << QRect(0, 0, 978, 600) << QPoint(667, 393);
        QTest::newRow("second screen, 48 px panel at the bottom") << QRect(1920, 0, 1366, 720) << QPoint(2975, 513);
    }
    void placement() {
        QFETCH(QRect, available);
        QFETCH(QPoint, resting);
        QCOMPARE(toastRestingPlace(available), resting);
    }

    void windowAndControls() {
        ToastOptions o = classToast(20000);
        o.message = QStringLiteral("5分钟后开始上课\r\n上课班级：【16班】");
        NotificationToast toast(o);

        QCOMPARE(toast.size(), QSize(295, 183));
        QVERIFY(toast.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(toast.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(toast.windowFlags().testFlag(Qt::Tool));
        // Its x is already the resting x; y = 1080 is kScreen.bottom() + 1, which puts it one row
        // below the screen.
        QCOMPARE(toast.pos(), QPoint(1609, 1080)); // just below the screen until it rises

        auto* background = toast.findChild<QLabel*>(QStringLiteral("标签1"));
        QVERIFY(background != nullptr);
        // The background label is one pixel larger than the 295×183 window in each direction.
        QCOMPARE(background->geometry(), QRect(0, 0, 296, 184));
        QVERIFY(!background->pixmap().isNull());

        auto* message = toast.findChild<QLabel*>(QStringLiteral("透明标签1"));
        QVERIFY(message != nullptr);
        QCOMPARE(message->geometry(), QRect(14, 14, 267, 157));
        // The "\r\n" in the options comes out as a plain "\n" in the label.
        QCOMPARE(message->text(), QStringLiteral("5分钟后开始上课\n上课班级：【16班】"));
        QVERIFY(message->wordWrap());

        auto* button = toast.findChild<QPushButton*>(QStringLiteral("按钮1"));
        QVERIFY(button != nullptr);
        QCOMPARE(button->geometry(), QRect(107, 112, 80, 32));
        QCOMPARE(button->text(), QStringLiteral("打开网页"));
        QVERIFY(button->isHidden()); // class mode

        auto* timer = toast.findChild<QTimer*>(QStringLiteral("时钟1"));
        QVERIFY(timer != nullptr);
        QVERIFY(timer->isActive()); // the display time runs from creation, the rise included
        QCOMPARE(timer->interval(), 20000);
    }

    // It rises to rest 24 px above the screen's bottom and sinks below the screen when its time is up.
    void risesToRestThenSinks_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QPoint>("resting");
        // With a null available rect, the resting place is the same as the one computed from the
        // whole screen (compare the placement rows).
        QTest::newRow("1920x1080") << QRect(0, 0, 1920, 1080) << QRect() << QPoint(1609, 873);
        QTest::newRow("primary screen right of another") << QRect(1920, 0, 1366, 768) << QRect() << QPoint(2975, 561);
        // From below the screen's edge, past the desktop's panel, to rest above it.
        QTest::newRow("54 px panel at the bottom")
            << QRect(0, 0, 1366, 768) << QRect(0, 0, 1366, 714) << QPoint(1055, 507);
    }
    void risesToRestThenSinks() {
        QFETCH(QRect, screen);
        QFETCH(QRect, available);
        QFETCH(QPoint, resting);
        RecordingRing ring;
        // A display time far above the rise, however busy the machine; once the toast
        // rests, its time is made to run out at once.
        ToastOptions o = classToast(600000);
        o.screen = screen;
        o.available = available;
        o.ring = &ring;
        NotificationToast toast(o);
        QSignalSpy closed(&toast, &NotificationToast::closed);
        // Before show(), the toast sits at the resting x, one row below the screen's bottom, for
        // the given screen.
        QCOMPARE(toast.pos(), QPoint(resting.x(), screen.bottom() + 1));
        toast.show();

        // The generous timeout only bounds the wait. The comparison passes as soon as the rise
        // ends.
        QTRY_COMPARE_WITH_TIMEOUT(toast.pos(), resting, 60000);
        QCOMPARE(ring.stops, 0);
        QCOMPARE(closed.count(), 0);
        // Restarting the display timer with a zero interval makes it fire on the next event-loop
        // pass, which ends the display time at once.
        toast.findChild<QTimer*>(QStringLiteral("时钟1"))->start(0);

        QTRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, 60000);
        QCOMPARE(closed.at(0).at(0).value<ToastClose>(), ToastClose::TimedOut);
        // Ending below its starting row shows that it sank past where it rose from.
        QVERIFY(toast.y() > screen.bottom() + 1);
        QVERIFY(toast.isHidden());
        QCOMPARE(ring.stops, 1); // the class ring ends with the toast
        QVERIFY(ring.played.isEmpty());
        QVERIFY(!NotificationToast::isToastUp());
    }

    void timesOut() {
        QCOMPARE(NotificationToast::open(classToast(300)), ToastClose::TimedOut);
        QVERIFY(toastsAlive().isEmpty()); // destroyed before open() returned
        QVERIFY(!NotificationToast::isToastUp());
    }

    void clickOnMessage_data() {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("afterMs");
        QTest::addColumn<ToastClose>("expected");
        QTest::newRow("left click at rest") << Qt::LeftButton << 250 << ToastClose::MessageClicked;
        // A 3 ms delay lands the click during the rise, before the toast rests.
        QTest::newRow("left click while rising") << Qt::LeftButton << 3 << ToastClose::MessageClicked;
        QTest::newRow("right click is no answer") << Qt::RightButton << 250 << ToastClose::TimedOut;
    }
    void clickOnMessage() {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, afterMs);
        QFETCH(ToastClose, expected);
        // Only a click ends it in time; otherwise it stays for the whole display time.
        const int displayMs = expected == ToastClose::TimedOut ? 800 : 60000;
        // The 60000 ms display time for click rows means a missing click would show up as a
        // timeout instead of passing by chance.
        whenToastUp(afterMs, [button](NotificationToast* toast) {
            QTest::mouseClick(toast->findChild<QLabel*>(QStringLiteral("透明标签1")), button);
        });
        // The click runs inside this call's wait, and the toast is gone by the time the answer
        // comes back.
        QCOMPARE(NotificationToast::open(classToast(displayMs)), expected);
        QVERIFY(toastsAlive().isEmpty());
    }

    void newsModeOpensLink() {
        ToastOptions o = classToast(60000);
        o.newsMode = true;
        o.message = QStringLiteral("今日要闻：全市中小学开展读书月活动");
        o.link = QStringLiteral("http://news.example/2026/12/14/reading.html");
        QStringList opened;
        // The toast opens links through this callback, so the test records the link instead of
        // launching a browser.
        o.openLink = [&opened](const QString& link) {
            opened << link;
        };
        whenToastUp(150, [](NotificationToast* toast) {
            auto* button = toast->findChild<QPushButton*>(QStringLiteral("按钮1"));
            QVERIFY(button->isVisible());
            QTest::mouseClick(button, Qt::LeftButton);
        });

        QCOMPARE(NotificationToast::open(o), ToastClose::LinkOpened);
        QCOMPARE(opened, QStringList{o.link});
    }

    void ringStopsWhenToastCloses() {
        RecordingRing ring;
        ToastOptions o = classToast(60000);
        o.ring = &ring;
        int stopsWhileUp = -1;
        whenToastUp(200, [&](NotificationToast* toast) {
            stopsWhileUp = ring.stops;
            QTest::mouseClick(toast->findChild<QLabel*>(QStringLiteral("透明标签1")), Qt::LeftButton);
        });

        QCOMPARE(NotificationToast::open(o), ToastClose::MessageClicked);
        QCOMPARE(stopsWhileUp, 0);
        QCOMPARE(ring.stops, 1);
    }

    // The news timer fires under a class toast: the news toast waits its turn.
    void secondOpeningWaitsForTheFirst() {
        int mostOnScreen = 0;
        QSet<NotificationToast*> seen;
        QTimer sampler;
        // Every 2 ms, counts the visible toasts and remembers each one seen. A peak of 1 together
        // with two distinct toasts proves they were shown one after the other.
        connect(&sampler, &QTimer::timeout, this, [&] {
            int onScreen = 0;
            for (NotificationToast* toast : toastsAlive()) {
                if (toast->isVisible()) {
                    ++onScreen;
                    seen.insert(toast);
                }
            }
            mostOnScreen = std::max(mostOnScreen, onScreen);
        });
        sampler.start(2);

        QList<QString> order;
        std::optional<ToastClose> second;
        // At 100 ms the first toast, with its 400 ms display time, is still up, so this open() is
        // made inside the first one's wait.
        QTimer::singleShot(100, this, [&] {
            QVERIFY(NotificationToast::isToastUp());
            order << QStringLiteral("second asked");
            ToastOptions news = classToast(300);
            news.newsMode = true;
            second = NotificationToast::open(news);
            order << QStringLiteral("second closed");
        });

        // This outer open() can only return after the nested one has, which is why "second closed"
        // precedes "first returned".
        const ToastClose first = NotificationToast::open(classToast(400));
        order << QStringLiteral("first returned");

        QCOMPARE(first, ToastClose::TimedOut);
        QVERIFY(second.has_value());
        QCOMPARE(*second, ToastClose::TimedOut);
        // The second toast was both asked for and finished inside the first call's wait.
        QCOMPARE(order, (QList<QString>{"second asked", "second closed", "first returned"}));
        QCOMPARE(mostOnScreen, 1);
        QCOMPARE(seen.size(), 2);
        QVERIFY(toastsAlive().isEmpty());
        QVERIFY(!NotificationToast::isToastUp());
    }
};

QTEST_MAIN(ToastTest)
#include "toast_test.moc"
