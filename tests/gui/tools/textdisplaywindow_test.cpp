/*
 * Drives the text display window through its two modes with QtTest: the input form, with an edit
 * box and three buttons, and the frameless white strip that shows the typed text and scrolls it
 * when it is wider than the strip. Each test builds a Window holder whose Dialogs runs unattended,
 * types text and clicks "确定", then checks geometry, the scroll timer's period and step, the
 * direction and the label's position. Scrolling is stepped by hand through scrollOnce after the
 * period is set to 0, so positions can be compared exactly. Colour answers are queued in Dialogs
 * before the chooser is opened.
 */
#include "gui/support/apphost.h"

#include "tools/textdisplaywindow.h"
#include "ui/dialogs.h"

#include <QAction>
#include <QCursor>
#include <QFontInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace tidelark;

namespace {

// The expected strip width, screenWidth()-40, and label width, screenWidth()-50, are both computed
// from this.
int screenWidth() {
    return QGuiApplication::primaryScreen()->geometry().width();
}

// Sixty Chinese characters: 120 GBK bytes, a label 2040 pixels wide, longer than any test screen.
QString longText() {
    return QString(60, QChar(0x8BFE)); // 课
}

// Owns one window per test. The QPointer turns null once the window is destroyed, as after "返回",
// and the destructor then deletes nothing. Dialogs is declared first, so it is built before the
// window that is given it.
struct Window {
    Dialogs dialogs;
    QPointer<TextDisplayWindow> window = new TextDisplayWindow(dialogs);

    Window() { dialogs.setUnattended(true); }
    ~Window() { delete window.data(); }
    // Lets a test write w->member as if w were the window pointer itself.
    TextDisplayWindow* operator->() const { return window.data(); }

    // Types the text and presses "确定".
    void display(const QString& text) {
        window->show();
        window->editBox->setPlainText(text);
        QTest::mouseClick(window->okButton, Qt::LeftButton);
    }
};

// Turns a menu into its action captions, with "-" for each separator, so a whole menu is compared
// as one QStringList.
QStringList captions(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) {
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    }
    return out;
}

} // namespace

class TextDisplayWindowTest : public QObject {
    Q_OBJECT

private slots:
    void inputModeAsDesigned();
    void textThatFitsStandsStill_data();
    void textThatFitsStandsStill();
    void longTextScrollsAndTurns();
    void sliderShowsByTheMousesHeight();
    void speedOnlyWhileScrolling();
    void resizeStopsOrRestartsTheScrolling();
    void draggedByItsFaceResizedByItsEdge();
    void snapsToTheTopLeftAndRightEdges_data();
    void snapsToTheTopLeftAndRightEdges();
    void jumpsTowardsTheStartAndTheEnd();
    void textColourFromTheChooser();
    void rightButtonOpensTheMenu();
};

void TextDisplayWindowTest::inputModeAsDesigned() {
    Window w;
    w->show();
    QVERIFY(QTest::qWaitForWindowActive(w.window));
    testing::saveShot(w.window, QStringLiteral("textdisplay-input"));

    QCOMPARE(w->size(), QSize(471, 305));
    QCOMPARE(w->windowTitle(), QStringLiteral("请键入欲显示的文本"));
    QVERIFY(w->isInputMode());
    QCOMPARE(QApplication::focusWidget(), w->editBox);
    struct Control {
        const char* name;
        QRect at;
        const char* text;
    };
    for (const Control& c :
         {Control{"编辑框1", {8, 8, 448, 208}, ""}, Control{"按钮确定", {80, 232, 80, 32}, "确定"},
          Control{"按钮清空", {184, 232, 80, 32}, "清空"}, Control{"按钮返回", {288, 232, 80, 32}, "返回"}}) {
        // Controls are found by their object names, so a renamed control fails here before its
        // geometry is checked.
        auto* control = w->findChild<QWidget*>(QString::fromUtf8(c.name));
        QVERIFY2(control != nullptr, c.name);
        QCOMPARE(control->geometry(), c.at);
        QVERIFY2(control->isVisible(), c.name);
        if (auto* b = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(b->text(), QString::fromUtf8(c.text));
        }
    }
    QCOMPARE(w->textLabel->objectName(), QStringLiteral("标签1"));
    QVERIFY(w->textLabel->isHidden());
    QCOMPARE(w->speedSlider->objectName(), QStringLiteral("滑块条1"));
    QCOMPARE(w->speedSlider->value(), 1);
    QCOMPARE(w->speedSlider->minimum(), 1);
    QCOMPARE(w->speedSlider->maximum(), 5);
    QCOMPARE(w->scrollPeriod(), 0);
    QCOMPARE(w->scrollStep(), 1);
    QCOMPARE(w->scrollDirection(), StripDirection::Left);
    QCOMPARE(captions(w->menu),
             QStringList({"开始", "停止", "向左", "向右", "-", "更改字体颜色", "重新输入文本", "-", "关闭"}));

    // The title comes back when the box is emptied, by hand or by "清空".
    w->setWindowTitle(QStringLiteral("别的标题"));
    QTest::keyClicks(w->editBox, QStringLiteral("ab"));
    QCOMPARE(w->windowTitle(), QStringLiteral("别的标题"));
    QTest::mouseClick(w->clearButton, Qt::LeftButton);
    QCOMPARE(w->editBox->toPlainText(), QString());
    QCOMPARE(w->windowTitle(), QStringLiteral("请键入欲显示的文本"));

    // "返回" leaves without a strip.
    QTest::mouseClick(w->returnButton, Qt::LeftButton);
    // The window is gone, which the QPointer reports as null; QTRY_ waits in case that happens
    // after the click has returned.
    QTRY_VERIFY(w.window.isNull());
}

void TextDisplayWindowTest::textThatFitsStandsStill_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("three Chinese characters") << QStringLiteral("上课啦");
    // Counted at 17 pixels per letter, so the text stays within the label width of
    // screenWidth()-50 checked below and does not scroll.
    QTest::newRow("just short of the strip") << QString((screenWidth() - 50) / 17, QLatin1Char('a'));
    QTest::newRow("two lines become one") << QStringLiteral("第一行\n第二行");
}

void TextDisplayWindowTest::textThatFitsStandsStill() {
    QFETCH(QString, text);
    Window w;
    w.display(text);
    QVERIFY(QTest::qWaitForWindowExposed(w.window));

    QVERIFY(!w->isInputMode());
    for (QWidget* hidden : {static_cast<QWidget*>(w->editBox), static_cast<QWidget*>(w->okButton),
                            static_cast<QWidget*>(w->clearButton), static_cast<QWidget*>(w->returnButton)}) {
        QVERIFY(hidden->isHidden());
    }
    // The strip sits 20 pixels in from each side at the top and is 70 high: on a 1024-wide screen
    // that is QRect(20, 0, 984, 70), with a label 974 wide.
    QCOMPARE(w->geometry(), QRect(20, 0, screenWidth() - 40, 70));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(w->palette().color(QPalette::Window), QColor(Qt::white));
    QVERIFY(w->textLabel->isVisible());
    QCOMPARE(w->textLabel->text(), QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    QCOMPARE(w->textLabel->pos(), QPoint(5, 5));
    QCOMPARE(w->textLabel->width(), screenWidth() - 50);
    QCOMPARE(w->scrollPeriod(), 0);

    const QFontInfo letters(w->textLabel->font());
    QCOMPARE(letters.family(), QStringLiteral("AR PL UKai CN"));
    QCOMPARE(letters.pixelSize(), 32);
    QVERIFY(letters.bold());

    // After 50 ms the label is still at (5, 5): text that fits is never moved by a timer.
    QTest::qWait(50);
    QCOMPARE(w->textLabel->pos(), QPoint(5, 5));
}

void TextDisplayWindowTest::longTextScrollsAndTurns() {
    Window w;
    w.display(longText());
    // The label is wider than the strip, so scrolling starts at once with a period of 10.
    QCOMPARE(w->textLabel->width(), 2040);
    QCOMPARE(w->scrollPeriod(), 10);
    testing::saveShot(w.window, QStringLiteral("textdisplay-strip"));
    // The timer moves it.
    QTRY_VERIFY(w->textLabel->x() < 5);

    // Tick by tick from here: left until its end plus 20 pixels is in view, then back to 5.
    w->setScrollPeriod(0);
    // The label's x at which its right end plus a 20-pixel margin meets the strip's right edge; on
    // a 984-wide strip that is 984-2040-20 = -1076. The label never goes past it, and the tick
    // that turns it has already moved it one step back, to turnLeft+1.
    const int turnLeft = w->width() - 2040 - 20;
    // The tick count caps both loops, so a direction that never turns fails the test instead of
    // hanging it.
    int ticks = 0;
    while (w->scrollDirection() == StripDirection::Left && ticks++ < 5000) {
        w->scrollOnce();
        QVERIFY(w->textLabel->x() >= turnLeft);
    }
    QCOMPARE(w->scrollDirection(), StripDirection::Right);
    QCOMPARE(w->textLabel->x(), turnLeft + 1);
    while (w->scrollDirection() == StripDirection::Right && ticks++ < 10000) {
        w->scrollOnce();
    }
    QCOMPARE(w->scrollDirection(), StripDirection::Left);
    // Going right, it stops at its starting x of 5 and turns left again.
    QCOMPARE(w->textLabel->x(), 5);
}

void TextDisplayWindowTest::sliderShowsByTheMousesHeight() {
    Window w;
    w.display(longText());
    w->setScrollPeriod(0);
    QVERIFY(w->speedSlider->isHidden());
    // With the cursor near the strip's top (y 20), the next tick shows the slider 250 pixels in
    // from the right edge; at y 60 the next tick hides it. QTRY_ waits until the cursor move has
    // taken effect.
    QCursor::setPos(400, 20);
    QTRY_COMPARE(QCursor::pos().y(), 20);
    w->scrollOnce();
    QVERIFY(w->speedSlider->isVisible());
    QCOMPARE(w->speedSlider->pos(), QPoint(w->width() - 250, 0));
    testing::saveShot(w.window, QStringLiteral("textdisplay-slider"));
    QCursor::setPos(400, 60);
    QTRY_COMPARE(QCursor::pos().y(), 60);
    w->scrollOnce();
    QVERIFY(w->speedSlider->isHidden());
}

void TextDisplayWindowTest::speedOnlyWhileScrolling() {
    Window w;
    w.display(longText());
    QCOMPARE(w->scrollPeriod(), 10);

    // The release applies the slider: position 5 gives step 5 and period 16. The values checked
    // here fit 21 minus the position: 3 gives 18, and the default 1 gives 20.
    w->speedSlider->setValue(5);
    QTest::mouseRelease(w->speedSlider, Qt::LeftButton);
    QCOMPARE(w->scrollStep(), 5);
    QCOMPARE(w->scrollPeriod(), 16);

    // Stopped, the slider changes nothing ...
    w->stopAction->trigger();
    QCOMPARE(w->scrollPeriod(), 0);
    w->speedSlider->setValue(3);
    QTest::mouseRelease(w->speedSlider, Qt::LeftButton);
    QCOMPARE(w->scrollPeriod(), 0);
    QCOMPARE(w->scrollStep(), 5);
    // ... but a resize takes its position for the period, keeping the step ...
    w->resize(w->width() - 100, w->height());
    QCOMPARE(w->scrollPeriod(), 18);
    QCOMPARE(w->scrollStep(), 5);
    // ... and "开始" runs at 10 ms with the same step.
    w->startAction->trigger();
    QCOMPARE(w->scrollPeriod(), 10);
    QCOMPARE(w->scrollStep(), 5);
    const int before = w->textLabel->x();
    w->scrollOnce();
    QCOMPARE(w->textLabel->x(), before - 5);
}

void TextDisplayWindowTest::resizeStopsOrRestartsTheScrolling() {
    Window w;
    w.display(longText());
    w->scrollOnce();
    // One tick at the default step of 1 moves the label from 5 to 4.
    QCOMPARE(w->textLabel->x(), 4);

    w->resize(2060, 70); // 2040 fits in 2060 - 10: stands still at 10
    QCOMPARE(w->scrollPeriod(), 0);
    // Text that fits after a resize stands at x 10, not at the 5 it had when first shown.
    QCOMPARE(w->textLabel->x(), 10);

    w->resize(2049, 70); // 2040 > 2039: scrolls again at the slider's speed
    QCOMPARE(w->scrollPeriod(), 20);

    // Stopped, a resize that leaves the text too long still restarts it at the period taken from
    // the slider, 20 at position 1.
    w->stopAction->trigger();
    w->resize(600, 70);
    QCOMPARE(w->scrollPeriod(), 20);
}

void TextDisplayWindowTest::draggedByItsFaceResizedByItsEdge() {
    Window w;
    w.display(longText());
    QVERIFY(QTest::qWaitForWindowExposed(w.window));
    const int width = w->width();

    // Pressing inside the strip and moving 50 right and 100 down takes its top-left from (20, 0)
    // to (70, 100), with the width unchanged.
    QTest::mousePress(w.window, Qt::LeftButton, {}, QPoint(300, 35));
    QTest::mouseMove(w.window, QPoint(350, 135));
    QTest::mouseRelease(w.window, Qt::LeftButton, {}, QPoint(350, 135));
    QCOMPARE(w->geometry().topLeft(), QPoint(70, 100));
    QCOMPARE(w->width(), width);

    // The left edge, dragged 300 pixels in: narrower, and the long text keeps scrolling at the slider's speed.
    w->stopAction->trigger();
    // A press at x 1 grabs the left edge: moving 300 right shifts the left side from 70 to 370 and
    // narrows the strip by 300.
    QTest::mousePress(w.window, Qt::LeftButton, {}, QPoint(1, 35));
    QTest::mouseMove(w.window, QPoint(301, 35));
    QTest::mouseRelease(w.window, Qt::LeftButton, {}, QPoint(301, 35));
    QCOMPARE(w->geometry(), QRect(370, 100, width - 300, 70));
    QCOMPARE(w->scrollPeriod(), 20);
}

// Top and left snap within 3 pixels but not at 4. The right edge snaps from 5 pixels inside the
// screen but not from 6: dropped at x s-w-5, the right edge lies at s-5 and moves out to s.
// Positions near the bottom or partly above the top are kept.
void TextDisplayWindowTest::snapsToTheTopLeftAndRightEdges_data() {
    const int s = screenWidth();
    const int w = s - 40;
    QTest::addColumn<QPoint>("dropped");
    QTest::addColumn<QPoint>("rests");
    QTest::newRow("top and left within 3") << QPoint(3, 2) << QPoint(0, 0);
    QTest::newRow("top and left at 4") << QPoint(4, 4) << QPoint(4, 4);
    QTest::newRow("right edge 5 inside") << QPoint(s - w - 5, 200) << QPoint(s - w, 200);
    QTest::newRow("right edge 6 inside") << QPoint(s - w - 6, 200) << QPoint(s - w - 6, 200);
    QTest::newRow("near the bottom") << QPoint(10, 528) << QPoint(10, 528);
    QTest::newRow("partly off the top") << QPoint(10, -2) << QPoint(10, -2);
}

void TextDisplayWindowTest::snapsToTheTopLeftAndRightEdges() {
    QFETCH(QPoint, dropped);
    QFETCH(QPoint, rests);
    Window w;
    w.display(QStringLiteral("上课"));
    // Right after the switch: the strip goes by its own geometry, whatever Qt still thinks of the old frame.
    w->setGeometry(QRect(dropped, w->size()));
    QCOMPARE(w->geometry().topLeft(), rests);
}

// From 5, each rightAction moves the label 1080 pixels left, and each leftAction moves it back by
// 1080 until it reaches 5. One more leftAction from there ends at 10.
void TextDisplayWindowTest::jumpsTowardsTheStartAndTheEnd() {
    Window w;
    w.display(longText());
    w->setScrollPeriod(0);
    w->rightAction->trigger();
    QCOMPARE(w->textLabel->x(), 5 - 1080);
    w->rightAction->trigger();
    QCOMPARE(w->textLabel->x(), 5 - 2160);
    w->leftAction->trigger();
    QCOMPARE(w->textLabel->x(), 5 - 1080);
    w->leftAction->trigger();
    QCOMPARE(w->textLabel->x(), 5);
    w->leftAction->trigger();
    QCOMPARE(w->textLabel->x(), 10);
}

void TextDisplayWindowTest::textColourFromTheChooser() {
    Window w;
    w.display(QStringLiteral("上课"));
    QCOMPARE(w->textColour(), QColor(Qt::black));

    // The queued answer is what the chooser returns the next time it opens, and nullopt acts as a
    // cancel. Each opening offers 16 custom colours, which differ from the previous opening.
    w.dialogs.answerNextColour(QColor(200, 30, 60));
    w->colourAction->trigger();
    QCOMPARE(w->textColour(), QColor(200, 30, 60));
    const QList<QColor> first = w.dialogs.offeredCustomColours();
    QCOMPARE(first.size(), 16);

    // Cancelled: the colour stays. Each opening draws new custom colours.
    w.dialogs.answerNextColour(std::nullopt);
    w->colourAction->trigger();
    QCOMPARE(w->textColour(), QColor(200, 30, 60));
    QCOMPARE(w.dialogs.offeredCustomColours().size(), 16);
    QVERIFY(w.dialogs.offeredCustomColours() != first);
}

void TextDisplayWindowTest::rightButtonOpensTheMenu() {
    Window w;
    w.display(QStringLiteral("上课"));
    QVERIFY(QTest::qWaitForWindowExposed(w.window));
    // A right press inside the strip opens the menu. QTRY_ waits for the popup to show, and it is
    // closed before the holder deletes the window.
    QTest::mousePress(w.window, Qt::RightButton, {}, QPoint(200, 35));
    QTRY_VERIFY(w->menu->isVisible());
    w->menu->close();
}

QTEST_MAIN(TextDisplayWindowTest)
#include "textdisplaywindow_test.moc"
