#include "panel/windoweffects.h"
#include "program/programstate.h"
#include "reminder/floatingstatuswindow.h"
#include "schedule/schedulelist.h"
#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "support/tempdir.h"
#include "text/gbk.h"
#include "ui/edgesnap.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tidelark;

namespace {

// The schedule as the window sees it: a table holding one class, 16班 on
// Monday at 9:05 in slot 1, the schedule list loaded from it, and the
// reminder state the scan would leave: that class next, 0 h 25 min away.
struct Schedule {
    testing::TempDir dir;
    ScheduleDatabase table;
    ScheduleList rows{table};
    ProgramState state;

    Schedule() {
        table.open(dir / "Tidelark.edb");
        table.goToRecord(1);
        table.writeText(1, ScheduleEntryLine::build(1, gbk("早上"), gbk("第1节"), gbk("16班"), 9, 5, 1));
        rows.loadScheduleList();
        state.nextTaskRow = 0;
        state.hoursToNextClass = 0;
        state.minutesToNextClass = 25;
    }
};

int screenWidth() {
    return QGuiApplication::primaryScreen()->geometry().width();
}

// Menu items as captions, a separator as "-", a submenu as its title followed by its items in brackets.
QStringList captions(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            out << QStringLiteral("-");
        } else if (a->menu() != nullptr) {
            out << a->text() + QStringLiteral("[") + captions(a->menu()).join(QLatin1Char(',')) + QStringLiteral("]");
        } else {
            out << a->text();
        }
    }
    return out;
}

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kPurple(144, 0, 255);
const QColor kOrange(255, 128, 0);

} // namespace

class FloatingStatusWindowTest : public QObject {
    Q_OBJECT

private slots:
    void createdAtTopRightHalfTransparent();
    void firstShowSaysCollecting();
    void pagesCycleThroughClassTimeAndTimeLeft();
    void withoutNextClassEveryTickSaysNoneLeft();
    void nextClassGoneMidCycle();
    void reappearingShowsCurrentValues();
    void pageTimerPeriodFromOutside();
    void dockingRule_data();
    void dockingRule();
    void movingSnapsOnlyBetweenLessons();
    void keepInsideRule_data();
    void keepInsideRule();
    void lessonCountdownStaysWhollyOnTheScreen();
    void lessonLookKeepsPlaceAndOpacity();
    void idleFrameGoesForALessonAndComesBack();
    void leftClickOnPictureAsksForPanel();
    void menusInOrder();
    void rightButtonOpensMenuOfTheLook();
    void hideFromEitherMenuStopsPages();
};

void FloatingStatusWindowTest::createdAtTopRightHalfTransparent() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    QCOMPARE(w.size(), QSize(126, 80));
    QCOMPARE(w.pos(), QPoint(screenWidth() - 140, 30));
    QCOMPARE(windowOpacityByte(&w), 200);
    QVERIFY(w.windowTitle().isEmpty());
    QVERIFY(!w.isLessonRunning());
    QCOMPARE(w.pagePeriod(), 0);
    QCOMPARE(w.findChild<QLabel*>(QStringLiteral("气球提示框1"))->parentWidget(), w.picture);
}

void FloatingStatusWindowTest::firstShowSaysCollecting() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    QCOMPARE(w.upperLabel->text(), QStringLiteral("上课情况"));
    QCOMPARE(w.lowerLabel->text(), QStringLiteral("正在上课"));
    w.show();
    QCOMPARE(w.upperLabel->text(), QStringLiteral("收集信息中"));
    QCOMPARE(FloatingStatusWindow::textColour(w.upperLabel), kBlue);
    QVERIFY(w.lowerLabel->text().isEmpty());

    // Only the first showing: a page shown meanwhile survives hide and show.
    w.showNextPage();
    w.hide();
    w.show();
    QCOMPARE(w.upperLabel->text(), QStringLiteral("下节上课班级"));
    QCOMPARE(w.lowerLabel->text(), QStringLiteral("16班"));
}

void FloatingStatusWindowTest::pagesCycleThroughClassTimeAndTimeLeft() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    w.show();
    struct Page {
        const char* upper;
        const char* lower;
    };
    const Page pages[] = {{"下节上课班级", "16班"},
                          {"上课时间", "上课时间：9时5分"},
                          {"离下节上课时间", "0时25分"},
                          {"下节上课班级", "16班"}};
    for (const Page& page : pages) {
        w.showNextPage();
        QCOMPARE(w.upperLabel->text(), QString::fromUtf8(page.upper));
        QCOMPARE(w.lowerLabel->text(), QString::fromUtf8(page.lower));
        QCOMPARE(FloatingStatusWindow::textColour(w.upperLabel), kBlue);
        QCOMPARE(FloatingStatusWindow::textColour(w.lowerLabel), kRed);
    }
    QCOMPARE(w.floatingPage(), 1);

    // The time left is read afresh at each tick, as the last scan left it.
    s.state.hoursToNextClass = 2;
    s.state.minutesToNextClass = 7;
    w.showNextPage();
    w.showNextPage();
    QCOMPARE(w.lowerLabel->text(), QStringLiteral("2时7分"));
}

void FloatingStatusWindowTest::withoutNextClassEveryTickSaysNoneLeft() {
    Schedule s;
    s.state.nextTaskRow = -1;
    FloatingStatusWindow w(s.state, s.rows);
    w.show();
    w.lowerLabel->setText(QStringLiteral("16班"));
    for (int tick = 0; tick < 4; ++tick) {
        w.showNextPage();
        QCOMPARE(w.upperLabel->text(), QStringLiteral("今日已无上课班级"));
        QCOMPARE(FloatingStatusWindow::textColour(w.upperLabel), kBlue);
        QVERIFY(w.lowerLabel->text().isEmpty());
        QCOMPARE(w.floatingPage(), 0);
    }
}

void FloatingStatusWindowTest::nextClassGoneMidCycle() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    w.show();
    w.showNextPage(); // the class page, with a class to come
    s.state.nextTaskRow = -1;

    w.showNextPage();
    QCOMPARE(w.upperLabel->text(), QStringLiteral("上课时间"));
    QCOMPARE(w.lowerLabel->text(), QStringLiteral("无"));
    QCOMPARE(FloatingStatusWindow::textColour(w.upperLabel), kPurple);
    QCOMPARE(FloatingStatusWindow::textColour(w.lowerLabel), kOrange);

    // The time-left page has nothing to say: the lower line stays as it was.
    w.showNextPage();
    QCOMPARE(w.upperLabel->text(), QStringLiteral("离下节上课时间"));
    QCOMPARE(w.lowerLabel->text(), QStringLiteral("无"));
    QCOMPARE(FloatingStatusWindow::textColour(w.lowerLabel), kOrange);

    w.showNextPage();
    QCOMPARE(w.upperLabel->text(), QStringLiteral("今日已无上课班级"));
    QVERIFY(w.lowerLabel->text().isEmpty());
}

void FloatingStatusWindowTest::reappearingShowsCurrentValues() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    w.show();
    w.showNextPage();
    w.showNextPage();
    w.showNextPage(); // the time-left page: 0时25分
    w.hide();

    // Twenty minutes later the window comes back: the page it left off on shows
    // the time left now, and the cycle goes on with the class page.
    s.state.minutesToNextClass = 5;
    w.show();
    QCOMPARE(w.upperLabel->text(), QStringLiteral("离下节上课时间"));
    QCOMPARE(w.lowerLabel->text(), QStringLiteral("0时5分"));
    QCOMPARE(w.floatingPage(), 0);
    w.showNextPage();
    QCOMPARE(w.upperLabel->text(), QStringLiteral("下节上课班级"));

    // Left on the class page when the day's classes ran out: it says so at once and stays there.
    w.hide();
    s.state.nextTaskRow = -1;
    w.show();
    QCOMPARE(w.upperLabel->text(), QStringLiteral("今日已无上课班级"));
    QVERIFY(w.lowerLabel->text().isEmpty());
    QCOMPARE(w.floatingPage(), 0);

    // A lesson's countdown is never overwritten by a page.
    w.hide();
    w.setLessonLook(true);
    w.upperLabel->setText(QStringLiteral("距离下课还有"));
    w.show();
    QCOMPARE(w.upperLabel->text(), QStringLiteral("距离下课还有"));
}

void FloatingStatusWindowTest::pageTimerPeriodFromOutside() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    w.show();
    w.setPagePeriod(6000);
    QCOMPARE(w.pagePeriod(), 6000);
    QCOMPARE(w.pageTimer->interval(), 6000);
    w.setPagePeriod(0);
    QCOMPARE(w.pagePeriod(), 0);
    QVERIFY(!w.pageTimer->isActive());

    // A running timer turns the pages by itself.
    w.setPagePeriod(5);
    QTRY_COMPARE(w.lowerLabel->text(), QStringLiteral("0时25分"));
}

void FloatingStatusWindowTest::dockingRule_data() {
    QTest::addColumn<QPoint>("dropped");
    QTest::addColumn<QPoint>("rests");
    // Screen 1000 wide, window 126 wide: the right edge snaps for left 864..874.
    QTest::newRow("top 5 snaps") << QPoint(300, 5) << QPoint(300, 0);
    QTest::newRow("top 8 snaps") << QPoint(300, 8) << QPoint(300, 0);
    QTest::newRow("top 9 stays") << QPoint(300, 9) << QPoint(300, 9);
    QTest::newRow("left 8 snaps") << QPoint(8, 200) << QPoint(0, 200);
    QTest::newRow("left 9 stays") << QPoint(9, 200) << QPoint(9, 200);
    QTest::newRow("top left corner") << QPoint(3, 4) << QPoint(0, 0);
    QTest::newRow("right edge 10 inside snaps") << QPoint(864, 200) << QPoint(874, 200);
    QTest::newRow("right edge 11 inside stays") << QPoint(863, 200) << QPoint(863, 200);
    QTest::newRow("right edge on the screen edge") << QPoint(874, 200) << QPoint(874, 200);
    QTest::newRow("top right corner") << QPoint(866, 2) << QPoint(874, 0);
    QTest::newRow("beyond the right edge stays") << QPoint(875, 200) << QPoint(875, 200);
    QTest::newRow("above the screen stays") << QPoint(300, -3) << QPoint(300, -3);
    QTest::newRow("left of the screen stays") << QPoint(-5, 200) << QPoint(-5, 200);
    QTest::newRow("negative left, top snaps") << QPoint(-5, 3) << QPoint(-5, 0);
    QTest::newRow("no bottom docking") << QPoint(300, 990) << QPoint(300, 990);
}

void FloatingStatusWindowTest::dockingRule() {
    QFETCH(QPoint, dropped);
    QFETCH(QPoint, rests);
    QCOMPARE(dockedPosition(dropped, 126, 1000), rests);
}

void FloatingStatusWindowTest::movingSnapsOnlyBetweenLessons() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const int width = w.frameGeometry().width();
    const int right = screenWidth() - width;

    w.move(200, 5);
    QTRY_COMPARE(w.pos(), QPoint(200, 0));
    w.move(right - 10, 120);
    QTRY_COMPARE(w.pos(), QPoint(right, 120));
    w.move(right - 11, 120);
    QCoreApplication::processEvents();
    QCOMPARE(w.pos(), QPoint(right - 11, 120));

    w.setLessonLook(true);
    // The frame has gone once the window has been placed anew.
    w.move(300, 300);
    QTRY_COMPARE(w.frameGeometry(), w.geometry());
    w.move(4, 5);
    QCoreApplication::processEvents();
    QCOMPARE(w.pos(), QPoint(4, 5));
}

void FloatingStatusWindowTest::keepInsideRule_data() {
    QTest::addColumn<QPoint>("put");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QPoint>("rests");
    const QSize window(126, 80);
    // A screen 1000 x 700 whose bottom 40 pixels belong to the desktop's panel.
    const QRect screen(0, 0, 1000, 660);
    QTest::newRow("whole on the screen stays") << QPoint(300, 300) << window << screen << QPoint(300, 300);
    QTest::newRow("touching every edge stays") << QPoint(874, 580) << window << screen << QPoint(874, 580);
    QTest::newRow("half off the right") << QPoint(940, 300) << window << screen << QPoint(874, 300);
    QTest::newRow("off the left") << QPoint(-60, 300) << window << screen << QPoint(0, 300);
    QTest::newRow("off the top") << QPoint(300, -30) << window << screen << QPoint(300, 0);
    QTest::newRow("over the panel") << QPoint(300, 620) << window << screen << QPoint(300, 580);
    QTest::newRow("off two edges") << QPoint(-10, 700) << window << screen << QPoint(0, 580);
    // A second screen to the right of the first, its panel at the top.
    QTest::newRow("second screen") << QPoint(1750, 10) << window << QRect(1000, 30, 800, 570) << QPoint(1674, 30);
    QTest::newRow("larger than the area") << QPoint(40, 40) << QSize(1200, 80) << screen << QPoint(0, 40);
}

void FloatingStatusWindowTest::keepInsideRule() {
    QFETCH(QPoint, put);
    QFETCH(QSize, size);
    QFETCH(QRect, area);
    QFETCH(QPoint, rests);
    QCOMPARE(keepInside(put, size, area), rests);
}

// Dragged or moved during a lesson, the countdown never loses a digit off the screen's edge.
void FloatingStatusWindowTest::lessonCountdownStaysWhollyOnTheScreen() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect area = w.screen()->availableGeometry();
    const QPoint lastPlace(area.x() + area.width() - w.width(), area.y() + area.height() - w.height());

    // Between lessons a window partly off the screen is left there ...
    w.move(-50, 200);
    QCoreApplication::processEvents();
    QCOMPARE(w.pos(), QPoint(-50, 200));
    // ... but the countdown comes wholly onto the screen.
    w.setLessonLook(true);
    QTRY_COMPARE(w.pos(), QPoint(area.x(), 200));

    // Dragged by its face past the right and the bottom edges.
    w.move(300, 300);
    QTRY_COMPARE(w.pos(), QPoint(300, 300));
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(60, 20));
    QTest::mouseMove(&w, QPoint(60 + area.width(), 20 + area.height()));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(60, 20));
    QTRY_COMPARE(w.pos(), lastPlace);

    // Moved off the top left corner by other means (the window manager, say).
    w.move(area.x() - 40, area.y() - 30);
    QTRY_COMPARE(w.pos(), area.topLeft());
    // Near an edge, but whole: no docking during a lesson.
    w.move(area.x() + 4, area.y() + 5);
    QCoreApplication::processEvents();
    QCOMPARE(w.pos(), QPoint(area.x() + 4, area.y() + 5));
}

void FloatingStatusWindowTest::lessonLookKeepsPlaceAndOpacity() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A spot docking would move: a change of look must not.
    w.setLessonLook(true);
    w.move(5, 4);
    QTRY_COMPARE(w.pos(), QPoint(5, 4));

    QVERIFY(w.isLessonRunning());
    QVERIFY(w.isVisible());
    QVERIFY(w.windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(w.palette().color(QPalette::Window), QColor(255, 255, 255));
    QCOMPARE(windowOpacityByte(&w), 200);

    w.setLessonLook(false);
    QCoreApplication::processEvents();
    QVERIFY(!w.isLessonRunning());
    QVERIFY(w.isVisible());
    // The idle frame is drawn inside the window: 126 x 80 whatever the desktop's frames.
    QCOMPARE(w.frameGeometry().size(), QSize(126, 80));
    QVERIFY(w.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(w.pos(), QPoint(5, 4));
    QCOMPARE(windowOpacityByte(&w), 200);

    // A hidden window changes its look and stays hidden; the lesson still reads from the picture.
    w.hide();
    w.setLessonLook(true);
    QVERIFY(w.isHidden());
    QVERIFY(w.isLessonRunning());
}

void FloatingStatusWindowTest::idleFrameGoesForALessonAndComesBack() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The idle look's thin frame is drawn on all four edges; the lesson look is plain white to the edge.
    const QColor frame(118, 146, 178);
    const auto edges = [&w] {
        const QImage face = w.grab().toImage();
        return QList<QColor>{face.pixelColor(0, 40), face.pixelColor(125, 40), face.pixelColor(60, 0),
                             face.pixelColor(60, 79)};
    };
    for (const QColor& c : edges()) {
        QCOMPARE(c, frame);
    }
    w.setLessonLook(true);
    for (const QColor& c : edges()) {
        QCOMPARE(c, QColor(255, 255, 255));
    }
    w.setLessonLook(false);
    for (const QColor& c : edges()) {
        QCOMPARE(c, frame);
    }
}

void FloatingStatusWindowTest::leftClickOnPictureAsksForPanel() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QSignalSpy clicked(&w, &FloatingStatusWindow::pictureClicked);

    // Over the upper line, which lies on the picture.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(60, 20));
    QCOMPARE(clicked.count(), 1);
    // The picture covers the whole idle window, to its last pixel at the right and bottom.
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(124, 40));
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(60, 78));
    QCOMPARE(clicked.count(), 3);
    QTest::mouseClick(&w, Qt::RightButton, {}, QPoint(125, 79));
    QTRY_VERIFY(w.idleMenu->isVisible());
    QVERIFY(!w.lessonMenu->isVisible());
    w.idleMenu->hide();
    QCOMPARE(clicked.count(), 3);

    // Dragging the window by its face moves it and is no click.
    w.move(300, 300);
    QTRY_COMPARE(w.pos(), QPoint(300, 300));
    QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(60, 20));
    QTest::mouseMove(&w, QPoint(90, 40));
    QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(60, 20));
    QTRY_COMPARE(w.pos(), QPoint(330, 320));
    QCOMPARE(clicked.count(), 3);

    w.setLessonLook(true);
    QTest::mouseClick(&w, Qt::LeftButton, {}, QPoint(60, 20));
    QCOMPARE(clicked.count(), 3);
}

void FloatingStatusWindowTest::menusInOrder() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    QCOMPARE(captions(w.idleMenu), QStringList({"隐藏主窗口", "隐藏悬浮窗", "-", "开始上课", "-", "退出"}));
    QCOMPARE(captions(w.lessonMenu),
             QStringList({"显示窗口", "隐藏", "-", "功能[屏幕快照,文本显示]", "-", "结束上课", "-", "结束"}));
    // The owner finds each item by its first caption.
    const QAction* panelItem = w.findChild<QAction*>(QStringLiteral("隐藏主窗口"));
    QCOMPARE(panelItem, w.panelAction);
    QCOMPARE(w.findChild<QAction*>(QStringLiteral("文本显示")), w.textDisplayAction);
}

void FloatingStatusWindowTest::rightButtonOpensMenuOfTheLook() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QTest::mouseClick(&w, Qt::RightButton, {}, QPoint(30, 50));
    QTRY_VERIFY(w.idleMenu->isVisible());
    QVERIFY(!w.lessonMenu->isVisible());
    w.idleMenu->hide();

    w.setLessonLook(true);
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::mouseClick(&w, Qt::RightButton, {}, QPoint(30, 50));
    QTRY_VERIFY(w.lessonMenu->isVisible());
    QVERIFY(!w.idleMenu->isVisible());
    w.lessonMenu->hide();
}

void FloatingStatusWindowTest::hideFromEitherMenuStopsPages() {
    Schedule s;
    FloatingStatusWindow w(s.state, s.rows);
    QSignalSpy hidden(&w, &FloatingStatusWindow::hiddenFromMenu);
    for (QAction* item : {w.hideSelfAction, w.hideAction}) {
        w.show();
        w.setPagePeriod(6000);
        item->trigger();
        QVERIFY(w.isHidden());
        QCOMPARE(w.pagePeriod(), 0);
    }
    QCOMPARE(hidden.count(), 2);
}

QTEST_MAIN(FloatingStatusWindowTest)
#include "floatingstatuswindow_test.moc"
