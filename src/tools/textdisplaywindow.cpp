/*
 * Runs a window with two modes: a fixed-size input form for typing a text, and, after 确定, a
 * frameless, always-on-top white strip whose label scrolls that text. The pure rules in
 * textstriprules decide the layout, each scroll step, the slider speed, snapping and resizing;
 * this class passes them widget geometry and applies what they return. 时钟1 drives scrollOnce,
 * releasing 滑块条1 drives applySliderSpeed, and the right-click menu starts, stops, jumps,
 * recolours, reopens or closes. The mode is read from whether 按钮返回 is hidden, so every mode check
 * depends on enterDisplayMode hiding the form. In strip mode the window moves and resizes itself
 * through its own mouse handlers.
 */
#include "tools/textdisplaywindow.h"

#include "ui/dialogs.h"
#include "ui/qtext.h"

#include <QAction>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QSlider>
#include <QTimer>

#include <algorithm>

namespace tidelark {

namespace {

// Window title of the input form; it comes back whenever the edit box becomes empty.
const QString kTitle = QStringLiteral("请键入欲显示的文本");
// The strip's letters: "楷体_GB2312" where Windows has it, the Kai font of
// fonts-arphic-ukai everywhere else, so every classroom sees the same letters.
const QString kKaiFamily = QStringLiteral("楷体_GB2312");
const QString kKaiSubstitute = QStringLiteral("AR PL UKai CN");
// Pixel size of the strip's Kai letters; the label is never less tall than this.
constexpr int kLetterPixels = 32;
constexpr int kCustomColours = 16;
constexpr int kGrip = 5; // how close to an edge a press resizes instead of moving
// Smallest strip that setMinimumSize and edge dragging allow: 60 wide, 30 high.
const QSize kStripMinimum(60, 30);

// Flags the window switches to in strip mode: top-level, frameless and kept above other windows.
constexpr Qt::WindowFlags kStripFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

// 滑块条1 reports the release of the left button after it has taken the new position.
class SpeedSlider final : public QSlider {
public:
    explicit SpeedSlider(TextDisplayWindow* window) : QSlider(Qt::Horizontal, window), window_(window) {}

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QSlider::mouseReleaseEvent(event);
        // Only the left button changes the speed; other buttons just let the slider handle the
        // release.
        if (event->button() == Qt::LeftButton) {
            window_->applySliderSpeed();
        }
    }

private:
    TextDisplayWindow* window_;
};

// Width of the primary screen, or 1024 when there is none; used for the strip's layout and
// snapping.
int screenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().width() : 1024;
}

// The strip is one line: the typed line breaks become spaces.
QString stripText(QString typed) {
    // The two-character pair is replaced first, so a Windows line break gives one space rather
    // than two; lone \n and \r are replaced after it.
    typed.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    typed.replace(QLatin1Char('\n'), QLatin1Char(' '));
    typed.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return typed;
}

// The text's length in GBK bytes. A character GBK cannot hold (an emoji)
// still takes the room of a Chinese one.
int gbkLength(const QString& text) {
    // toGbk yields bytes only when the whole text converts, and then the byte count is the length.
    if (const auto bytes = toGbk(text)) {
        return static_cast<int>(bytes->size());
    }
    // Otherwise every code point is counted: 1 for ASCII, 2 for anything else. Example: "ab你"
    // counts 1 + 1 + 2 = 4, as GBK would.
    int length = 0;
    for (const char32_t c : text.toUcs4()) {
        length += c < 0x80 ? 1 : 2;
    }
    return length;
}

QPushButton* button(const QString& name, const QString& text, QRect at, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(at);
    return b;
}

// Adds a menu entry and gives it its own caption as object name.
QAction* addItem(QMenu* menu, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(caption);
    return a;
}

// Only the grabbed edges move by shift, each clamped so the opposite edge keeps at least the
// minimum size; QRect's right and bottom are inclusive, hence the ±1. Example: from left 0 and
// right 99 with a minimum width of 60, the left edge shifted by +50 becomes min(50, 99 + 1 − 60) =
// 40, leaving a width of 60.
QRect resizedGeometry(QRect from, Qt::Edges edges, QPoint shift, QSize minimum) {
    QRect r = from;
    if (edges & Qt::LeftEdge) {
        r.setLeft(std::min(from.left() + shift.x(), from.right() + 1 - minimum.width()));
    }
    if (edges & Qt::RightEdge) {
        r.setRight(std::max(from.right() + shift.x(), from.left() + minimum.width() - 1));
    }
    if (edges & Qt::TopEdge) {
        r.setTop(std::min(from.top() + shift.y(), from.bottom() + 1 - minimum.height()));
    }
    if (edges & Qt::BottomEdge) {
        r.setBottom(std::max(from.bottom() + shift.y(), from.top() + minimum.height() - 1));
    }
    return r;
}

// Corner pairs are tested first because each also contains a horizontal edge; a single side then
// picks a horizontal or vertical arrow, and no edge gives the plain arrow.
Qt::CursorShape cursorFor(Qt::Edges edges) {
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge)) {
        return Qt::SizeFDiagCursor;
    }
    if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge)) {
        return Qt::SizeBDiagCursor;
    }
    if (edges & (Qt::LeftEdge | Qt::RightEdge)) {
        return Qt::SizeHorCursor;
    }
    if (edges & (Qt::TopEdge | Qt::BottomEdge)) {
        return Qt::SizeVerCursor;
    }
    return Qt::ArrowCursor;
}

} // namespace

// The input window is a dialog, to belong to the window it is opened over; its frame has
// the buttons of an ordinary window.
TextDisplayWindow::TextDisplayWindow(Dialogs& dialogs, QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("TextDisplayWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kTitle);
    // The input form has a fixed size; enterDisplayMode lifts these limits for the strip.
    setFixedSize(kWidth, kHeight);

    editBox = new QPlainTextEdit(this);
    editBox->setObjectName(QStringLiteral("编辑框1"));
    editBox->setGeometry(8, 8, 448, 208);
    QFont typing = editBox->font();
    typing.setPixelSize(16);
    editBox->setFont(typing);

    okButton = button(QStringLiteral("按钮确定"), QStringLiteral("确定"), QRect(80, 232, 80, 32), this);
    clearButton = button(QStringLiteral("按钮清空"), QStringLiteral("清空"), QRect(184, 232, 80, 32), this);
    returnButton = button(QStringLiteral("按钮返回"), QStringLiteral("返回"), QRect(288, 232, 80, 32), this);

    // The substitution is registered before the font is made, so a missing Kai family falls back
    // to the substitute.
    QFont::insertSubstitution(kKaiFamily, kKaiSubstitute);
    QFont kai(kKaiFamily);
    kai.setPixelSize(kLetterPixels);
    kai.setBold(true);
    textLabel = new QLabel(this);
    textLabel->setObjectName(QStringLiteral("标签1"));
    textLabel->setFont(kai);
    // Plain text: a typed character such as < is shown as it is and never read as markup.
    textLabel->setTextFormat(Qt::PlainText);
    textLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Mouse events pass through the label to the window, so a press on the text still moves the
    // strip, resizes it or opens the menu.
    textLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Placeholder geometry while the label is hidden; enterDisplayMode sets the real one.
    textLabel->setGeometry(8, 8, 164, 32);
    QPalette letters = textLabel->palette();
    letters.setColor(QPalette::WindowText, Qt::black);
    textLabel->setPalette(letters);
    textLabel->hide();

    speedSlider = new SpeedSlider(this);
    speedSlider->setObjectName(QStringLiteral("滑块条1"));
    speedSlider->setGeometry(432, 64, 208, 24);
    // Positions 1 to 5 are both the scroll step in pixels and, through stripPeriodFor, the periods
    // from 20 down to 16 ms.
    speedSlider->setRange(1, 5);
    speedSlider->setPageStep(1);
    speedSlider->setValue(1);
    speedSlider->setTickPosition(QSlider::TicksBelow);
    speedSlider->setFocusPolicy(Qt::NoFocus);
    speedSlider->hide(); // the strip shows it by the mouse's height

    scrollTimer = new QTimer(this);
    scrollTimer->setObjectName(QStringLiteral("时钟1"));
    // Precise timing is requested because the periods are only 10 to 20 ms.
    scrollTimer->setTimerType(Qt::PreciseTimer);
    connect(scrollTimer, &QTimer::timeout, this, &TextDisplayWindow::scrollOnce);

    menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("主菜单"));
    startAction = addItem(menu, QStringLiteral("开始"));
    stopAction = addItem(menu, QStringLiteral("停止"));
    leftAction = addItem(menu, QStringLiteral("向左"));
    rightAction = addItem(menu, QStringLiteral("向右"));
    menu->addSeparator();
    colourAction = addItem(menu, QStringLiteral("更改字体颜色"));
    reenterAction = addItem(menu, QStringLiteral("重新输入文本"));
    menu->addSeparator();
    closeAction = addItem(menu, QStringLiteral("关闭"));

    connect(okButton, &QPushButton::clicked, this, &TextDisplayWindow::enterDisplayMode);
    // "清空" empties the box, which brings the title back; "返回" leaves without a strip.
    connect(clearButton, &QPushButton::clicked, editBox, &QPlainTextEdit::clear);
    connect(returnButton, &QPushButton::clicked, this, &QWidget::close);
    // Only an empty box resets the title; other edits leave it as it is.
    connect(editBox, &QPlainTextEdit::textChanged, this, [this] {
        if (editBox->document()->isEmpty()) {
            setWindowTitle(kTitle);
        }
    });
    // 开始 always restarts at the fast 10 ms period but keeps the current step.
    connect(startAction, &QAction::triggered, this, [this] { setScrollPeriod(kStripFastPeriodMs); });
    // A period of 0 stops the timer, which is also what scrollPeriod then reports.
    connect(stopAction, &QAction::triggered, this, [this] { setScrollPeriod(0); });
    connect(leftAction, &QAction::triggered, this,
            [this] { textLabel->move(stripJumpTowardsStart(textLabel->x()), textLabel->y()); });
    connect(rightAction, &QAction::triggered, this,
            [this] { textLabel->move(stripJumpTowardsEnd(textLabel->x()), textLabel->y()); });
    connect(colourAction, &QAction::triggered, this, &TextDisplayWindow::chooseTextColour);
    // With WA_DeleteOnClose, close() only schedules deletion, so the signal can still be emitted
    // here; receivers find this window already closed.
    connect(reenterAction, &QAction::triggered, this, [this] {
        close();
        emit reenterRequested();
    });
    connect(closeAction, &QAction::triggered, this, &QWidget::close);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        // Centres the form on the primary screen's available area; without a screen it stays where
        // Qt puts it.
        move(screen->availableGeometry().center() - rect().center());
    }
    editBox->setFocus();
}

// Relies on enterDisplayMode hiding 按钮返回.
bool TextDisplayWindow::isInputMode() const {
    return !returnButton->isHidden();
}

// The four form widgets are hidden first, so isInputMode is already false for the layout and
// geometry calls below.
void TextDisplayWindow::enterDisplayMode() {
    editBox->hide();
    returnButton->hide();
    clearButton->hide();
    okButton->hide();

    const QString text = stripText(editBox->toPlainText());
    textLabel->setText(text);
    textLabel->show();

    // The width comes from the GBK length, not from font metrics. Example: "你好" is 4 bytes, so 68
    // px; on a 1920-wide screen the window is 1880 wide, 68 < 1870, so the label widens to 1870
    // and the timer stays stopped.
    const StripLayout layout = stripLayout(gbkLength(text), screenWidth());
    // Visibility is read before setWindowFlags hides the window, so that it can be shown again
    // afterwards.
    const bool shown = isVisible();
    setWindowFlags(kStripFlags); // hides the window until it is shown again
    setMinimumSize(kStripMinimum);
    // Undoes the maximum that setFixedSize set, so the strip can be resized wider.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    // autoFillBackground paints the white Window colour set above behind the frameless strip.
    setAutoFillBackground(true);
    setGeometry(layout.window);
    // resizeEvent compares against this, so the size change this setGeometry causes is skipped.
    handledSize_ = layout.window.size();
    // Tracking lets mouseMoveEvent update the edge cursor while no button is held.
    setMouseTracking(true);

    // The letters need a little more than 32 pixels of height for their descent.
    const int labelHeight = std::max(32, QFontMetrics(textLabel->font()).height());
    textLabel->setGeometry(kStripLabelLeft, kStripLabelTop, layout.labelWidth, labelHeight);
    // Scrolls at 10 ms when the text is too long; stops the timer when it fits.
    setScrollPeriod(layout.timerPeriodMs);
    if (shown) {
        show();
    }
}

void TextDisplayWindow::scrollOnce() {
    // The label only holds x, so the direction is passed in and kept in scrollDirection_ for the
    // next tick.
    const StripScroll next =
        scrollStripOnce({textLabel->x(), scrollDirection_}, scrollStep_, width(), textLabel->width());
    textLabel->move(next.labelLeft, textLabel->y());
    scrollDirection_ = next.direction;
    // The slider is handled only in strip mode.
    if (isInputMode()) {
        return;
    }
    // The check runs only on timer ticks, so the slider appears and disappears only while the text
    // scrolls.
    if (stripSliderShown(QCursor::pos().y(), height())) {
        // Placed from the current size, so it follows resizes; for example, a 1880 × 70 strip puts
        // it at (1630, 0).
        speedSlider->move(stripSliderPosition(width(), height()));
        speedSlider->show();
    } else {
        speedSlider->hide();
    }
}

int TextDisplayWindow::scrollPeriod() const {
    // interval() would still report the last period after stop(), so whether the timer is active
    // decides.
    return scrollTimer->isActive() ? scrollTimer->interval() : 0;
}

void TextDisplayWindow::setScrollPeriod(int ms) {
    // Zero or a negative value stops the timer; any positive value restarts it with that period.
    if (ms <= 0) {
        scrollTimer->stop();
    } else {
        scrollTimer->start(ms);
    }
}

void TextDisplayWindow::applySliderSpeed() {
    // Applied only while the timer runs: position 3, for example, gives a step of 3 every 18 ms;
    // while stopped, nothing changes.
    if (const auto speed = stripSpeedOnRelease(scrollPeriod() != 0, speedSlider->value())) {
        scrollStep_ = speed->step;
        setScrollPeriod(speed->periodMs);
    }
}

void TextDisplayWindow::chooseTextColour() {
    QList<QColor> custom;
    QRandomGenerator* random = QRandomGenerator::global();
    // Sixteen new random custom colours are made each time the dialog opens.
    for (int i = 0; i < kCustomColours; ++i) {
        custom.append(QColor(random->bounded(256), random->bounded(256), random->bounded(256)));
    }
    // The current letter colour is preselected; an empty result leaves the palette unchanged.
    if (const auto chosen = dialogs_.chooseColour(this, textColour(), custom)) {
        QPalette letters = textLabel->palette();
        letters.setColor(QPalette::WindowText, *chosen);
        textLabel->setPalette(letters);
    }
}

QColor TextDisplayWindow::textColour() const {
    return textLabel->palette().color(QPalette::WindowText);
}

QRect TextDisplayWindow::outerGeometry() const {
    // The strip has no frame, but after the switch Qt may still count the input window's
    // frame in frameGeometry() and move(): the strip goes by its own geometry.
    return isInputMode() ? frameGeometry() : geometry();
}

// In strip mode the position goes through setGeometry with the current size, so topLeft places the
// client area, matching outerGeometry.
void TextDisplayWindow::placeAt(QPoint topLeft) {
    if (isInputMode()) {
        move(topLeft);
    } else {
        setGeometry(QRect(topLeft, size()));
    }
}

void TextDisplayWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    const QRect outer = outerGeometry();
    // Every move, including those the mouse handlers make, is checked against the screen edges
    // using the outer rectangle's width.
    const QPoint snapped = snappedStripPosition(outer.topLeft(), outer.width(), screenWidth());
    if (snapped != outer.topLeft()) {
        // placeAt moves the window again, which re-enters this handler with the snapped position.
        placeAt(snapped);
    }
}

void TextDisplayWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A size already seen, or any size in input mode, is ignored, so each real change runs the
    // rule once.
    if (isInputMode() || size() == handledSize_) {
        return;
    }
    handledSize_ = size();
    // The label width stays as it was computed from the text; only the timer and the label's start
    // change, and the slider's position supplies the period even if the text was stopped.
    const StripResize after = stripAfterResize(textLabel->width(), width(), speedSlider->value());
    setScrollPeriod(after.timerPeriodMs);
    // A label that now fits is parked at x = 10; a wider one stays where it was.
    if (after.labelLeft) {
        textLabel->move(*after.labelLeft, textLabel->y());
    }
}

void TextDisplayWindow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (isInputMode()) {
        return;
    }
    // A thin line round the white strip, so it stands out on a white page too.
    QPainter painter(this);
    painter.setPen(QColor(190, 190, 190));
    // adjusted(0, 0, -1, -1) keeps the right and bottom lines inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

Qt::Edges TextDisplayWindow::edgesAt(QPoint at) const {
    // Left is tested before right, and top before bottom; with the 60 × 30 minimum and a 5 px
    // grip, the two sides of an axis never overlap.
    Qt::Edges edges;
    if (at.x() < kGrip) {
        edges |= Qt::LeftEdge;
    } else if (at.x() >= width() - kGrip) {
        edges |= Qt::RightEdge;
    }
    if (at.y() < kGrip) {
        edges |= Qt::TopEdge;
    } else if (at.y() >= height() - kGrip) {
        edges |= Qt::BottomEdge;
    }
    return edges;
}

void TextDisplayWindow::mousePressEvent(QMouseEvent* event) {
    // The right button opens the menu at the press point in both modes.
    if (event->button() == Qt::RightButton) {
        menu->popup(event->globalPosition().toPoint());
        event->accept();
        return;
    }
    // In strip mode the press fixes what the drag will do: edges under the cursor resize, and no
    // edge means move. The global start point and the geometry are stored so each move is computed
    // from the press rather than added up step by step.
    if (event->button() == Qt::LeftButton && !isInputMode()) {
        leftPressed_ = true;
        grabbedEdges_ = edgesAt(event->position().toPoint());
        pressGlobal_ = event->globalPosition().toPoint();
        pressGeometry_ = geometry();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TextDisplayWindow::mouseMoveEvent(QMouseEvent* event) {
    if (isInputMode()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // With no held left button, or with a press that did not start here, the cursor shape follows
    // the edge under the mouse.
    if (!leftPressed_ || !(event->buttons() & Qt::LeftButton)) {
        setCursor(cursorFor(edgesAt(event->position().toPoint())));
        return;
    }
    const QPoint shift = event->globalPosition().toPoint() - pressGlobal_;
    // With no grabbed edge, the strip's top-left follows the mouse's offset from the press point.
    if (grabbedEdges_ == Qt::Edges()) {
        placeAt(pressGeometry_.topLeft() + shift);
    } else {
        // Otherwise only the grabbed edges move, and never below minimumSize (60 × 30).
        setGeometry(resizedGeometry(pressGeometry_, grabbedEdges_, shift, minimumSize()));
    }
}

void TextDisplayWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Only the left button ends a drag; the cursor shape updates on the next move.
    if (event->button() == Qt::LeftButton) {
        leftPressed_ = false;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace tidelark
