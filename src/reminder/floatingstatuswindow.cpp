#include "reminder/floatingstatuswindow.h"

#include "panel/windoweffects.h"
#include "program/programstate.h"
#include "schedule/schedulelist.h"
#include "store/entryline.h"
#include "ui/artwork.h"
#include "ui/edgesnap.h"
#include "ui/qtext.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>
#include <QScreen>
#include <QTimer>

#include <string>

namespace tidelark {

namespace {

constexpr EdgeSnap kFloatingSnap{8, 8, 10};

const QColor kBlue(0, 0, 255);
const QColor kRed(255, 0, 0);
const QColor kPurple(144, 0, 255);
const QColor kOrange(255, 128, 0);

// The picture fills the client area of the idle look. The window draws its own thin frame
// over it instead of taking a desktop frame, so the picture is the whole 126 x 80 window:
// a click anywhere on the idle window is a click on the picture.
const QRect kPictureRect(0, 0, FloatingStatusWindow::kWidth, FloatingStatusWindow::kHeight);
const QRect kBalloonSpotRect(96, 16, 26, 26);
const QRect kUpperRect(5, 1, 112, 32);
const QRect kLowerRect(4, 39, 113, 24);

// No title bar in either look: the idle look draws its own thin fixed frame, so the
// window is 126 x 80 on every desktop and the face is the handle for dragging.
constexpr Qt::WindowFlags kWindowFlags = Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint;

int screenWidth() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->geometry().width() : 1024;
}

// The idle look's thin fixed frame, drawn over the picture and the lines.
class FrameOverlay final : public QWidget {
public:
    explicit FrameOverlay(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(QColor(118, 146, 178));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// A line of the window: transparent, centred, and drawn a little smaller when a
// long text ("上课时间：14时30分") would not fit the width the layout gives it.
class LineLabel final : public QLabel {
public:
    LineLabel(const QString& name, int pixelSize, bool bold, QWidget* parent) : QLabel(parent) {
        setObjectName(name);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setTextFormat(Qt::PlainText);
        QFont f(QStringLiteral("Noto Sans CJK SC"));
        f.setPixelSize(pixelSize);
        f.setBold(bold);
        setFont(f);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        QFont f = font();
        const int room = width() - 2;
        while (f.pixelSize() > 9 && QFontMetrics(f).horizontalAdvance(text()) > room) {
            f.setPixelSize(f.pixelSize() - 1);
        }
        p.setFont(f);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// The idle background: a quiet pale sky, light enough for the blue, red,
// purple and orange lines, with a faint clock face in a corner and a thin
// rule between the two lines.
QLinearGradient skyGradient() {
    QLinearGradient sky(0, 0, 0, kPictureRect.height());
    sky.setColorAt(0.0, QColor(246, 250, 255));
    sky.setColorAt(1.0, QColor(218, 233, 248));
    return sky;
}

QPixmap paintPicture(QSize size) {
    QPixmap picture = artwork::canvas(size);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(QRect(QPoint(0, 0), size), skyGradient());

    QRadialGradient glow(size.width() * 0.2, 0, size.width() * 0.7);
    glow.setColorAt(0, QColor(255, 255, 255, 120));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRect(QPoint(0, 0), size), glow);

    // A faint clock face in the lower right corner.
    const QPointF centre(size.width() - 20, size.height() - 19);
    const qreal radius = 15;
    p.setPen(QPen(QColor(120, 160, 205, 50), 2));
    p.setBrush(QColor(120, 160, 205, 16));
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(QColor(120, 160, 205, 60), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(0, -radius * 0.6));
    p.drawLine(centre, centre + QPointF(radius * 0.45, 0));

    // The rule between the two lines.
    QLinearGradient rule(6, 0, size.width() - 6, 0);
    rule.setColorAt(0.0, QColor(130, 170, 215, 0));
    rule.setColorAt(0.5, QColor(130, 170, 215, 150));
    rule.setColorAt(1.0, QColor(130, 170, 215, 0));
    p.fillRect(QRectF(6, 35.5, size.width() - 12, 1), rule);
    return picture;
}

QAction* addItem(QMenu* menu, const QString& caption) {
    QAction* a = menu->addAction(caption);
    // The first caption names the item for good, whatever it reads later.
    a->setObjectName(caption);
    return a;
}

} // namespace

QPoint dockedPosition(QPoint topLeft, int width, int screenWidth) {
    return snapToScreenEdges(topLeft, width, screenWidth, kFloatingSnap);
}

FloatingStatusWindow::FloatingStatusWindow(const ProgramState& state, const ScheduleList& scheduleList, QWidget* parent)
    : QWidget(parent, kWindowFlags), state_(state), scheduleList_(scheduleList) {
    setObjectName(QStringLiteral("FloatingStatusWindow"));
    setWindowTitle(QString());
    setFixedSize(kWidth, kHeight);
    // It sits beside the teacher's slides: showing it must not take the keyboard away.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAutoFillBackground(true);

    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("图片框1"));
    picture->setGeometry(kPictureRect);
    picture->setPixmap(paintPicture(kPictureRect.size()));
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);

    balloonSpot = new QLabel(picture);
    balloonSpot->setObjectName(QStringLiteral("气球提示框1"));
    balloonSpot->setGeometry(kBalloonSpotRect);
    balloonSpot->setAttribute(Qt::WA_TransparentForMouseEvents);

    upperLabel = new LineLabel(QStringLiteral("透明标签1"), 13, false, this);
    upperLabel->setGeometry(kUpperRect);
    upperLabel->setText(QStringLiteral("上课情况"));
    setTextColour(upperLabel, Qt::black);

    lowerLabel = new LineLabel(QStringLiteral("透明标签2"), 16, true, this);
    lowerLabel->setGeometry(kLowerRect);
    lowerLabel->setText(QStringLiteral("正在上课"));
    setTextColour(lowerLabel, Qt::black);

    pageTimer = new QTimer(this);
    pageTimer->setObjectName(QStringLiteral("时钟1"));
    connect(pageTimer, &QTimer::timeout, this, &FloatingStatusWindow::showNextPage);

    idleMenu = new QMenu(this);
    idleMenu->setObjectName(QStringLiteral("主菜单"));
    idleMenu->setTitle(QStringLiteral("主菜单"));
    panelAction = addItem(idleMenu, QStringLiteral("隐藏主窗口"));
    hideSelfAction = addItem(idleMenu, QStringLiteral("隐藏悬浮窗"));
    idleMenu->addSeparator();
    startLessonAction = addItem(idleMenu, QStringLiteral("开始上课"));
    idleMenu->addSeparator();
    exitAction = addItem(idleMenu, QStringLiteral("退出"));

    lessonMenu = new QMenu(this);
    lessonMenu->setObjectName(QStringLiteral("啊啊"));
    lessonMenu->setTitle(QStringLiteral("啊啊"));
    dialogAction = addItem(lessonMenu, QStringLiteral("显示窗口"));
    hideAction = addItem(lessonMenu, QStringLiteral("隐藏"));
    lessonMenu->addSeparator();
    toolsMenu = lessonMenu->addMenu(QStringLiteral("功能"));
    toolsMenu->setObjectName(QStringLiteral("功能"));
    toolsMenu->menuAction()->setObjectName(QStringLiteral("功能"));
    screenshotAction = addItem(toolsMenu, QStringLiteral("屏幕快照"));
    textDisplayAction = addItem(toolsMenu, QStringLiteral("文本显示"));
    lessonMenu->addSeparator();
    endLessonAction = addItem(lessonMenu, QStringLiteral("结束上课"));
    lessonMenu->addSeparator();
    endAction = addItem(lessonMenu, QStringLiteral("结束"));

    connect(hideSelfAction, &QAction::triggered, this, &FloatingStatusWindow::hideFromMenu);
    connect(hideAction, &QAction::triggered, this, &FloatingStatusWindow::hideFromMenu);

    frame_ = new FrameOverlay(this);
    frame_->setGeometry(rect());
    frame_->raise();
    applyLook(false);
    move(screenWidth() - kRightOffset, kTop);
    tidelark::setWindowOpacity(this, kIdleOpacity);
}

void FloatingStatusWindow::setPagePeriod(int ms) {
    if (ms <= 0) {
        pageTimer->stop();
        return;
    }
    pageTimer->start(ms);
}

int FloatingStatusWindow::pagePeriod() const {
    return pageTimer->isActive() ? pageTimer->interval() : 0;
}

void FloatingStatusWindow::setLessonLook(bool lesson) {
    if (lesson == isLessonRunning()) {
        return;
    }
    applyLook(lesson);
    update();
    if (lesson) {
        // The idle window may have been left partly off the screen: the countdown may not.
        dockToEdges();
    }
}

void FloatingStatusWindow::applyLook(bool lesson) {
    picture->setHidden(lesson);
    frame_->setHidden(lesson);
    QPalette pal = palette();
    if (lesson) {
        pal.setColor(QPalette::Window, QColor(255, 255, 255));
    } else {
        pal.setBrush(QPalette::Window, QBrush(skyGradient()));
    }
    setPalette(pal);
}

bool FloatingStatusWindow::isLessonRunning() const {
    return picture->isHidden();
}

void FloatingStatusWindow::showNextPage() {
    lastShownPage_ = floatingPage_;
    floatingPage_ = showPage(floatingPage_);
}

void FloatingStatusWindow::refreshShownPage() {
    if (lastShownPage_ < 0) {
        return;
    }
    const int next = showPage(lastShownPage_);
    // The first page decides by itself whether the cycle stays on it.
    if (lastShownPage_ == 0) {
        floatingPage_ = next;
    }
}

int FloatingStatusWindow::showPage(int page) {
    int p = page;
    const int row = state_.nextTaskRow;
    const bool hasNext = row != -1;
    const std::string line = hasNext ? scheduleList_.rowText(row) : std::string();

    switch (p) {
    case 0:
        upperLabel->setText(QStringLiteral("下节上课班级"));
        if (!hasNext) {
            setTextColour(upperLabel, kBlue);
            upperLabel->setText(QStringLiteral("今日已无上课班级"));
            lowerLabel->clear();
            // Stay on this page while there is nothing to come.
            p = -1;
        } else {
            setTextColour(upperLabel, kBlue);
            setTextColour(lowerLabel, kRed);
            lowerLabel->setText(fromGbk(ScheduleEntryLine::className(line)));
        }
        break;
    case 1:
        upperLabel->setText(QStringLiteral("上课时间"));
        if (!hasNext) {
            setTextColour(upperLabel, kPurple);
            setTextColour(lowerLabel, kOrange);
            lowerLabel->setText(QStringLiteral("无"));
        } else {
            setTextColour(upperLabel, kBlue);
            setTextColour(lowerLabel, kRed);
            lowerLabel->setText(QStringLiteral("上课时间：") + fromGbk(ScheduleEntryLine::startTimeText(line)) +
                                QStringLiteral("分"));
        }
        break;
    case 2:
        upperLabel->setText(QStringLiteral("离下节上课时间"));
        if (hasNext) {
            setTextColour(upperLabel, kBlue);
            setTextColour(lowerLabel, kRed);
            lowerLabel->setText(QString::number(state_.hoursToNextClass) + QStringLiteral("时") +
                                QString::number(state_.minutesToNextClass) + QStringLiteral("分"));
        }
        break;
    default:
        break;
    }
    return p >= 2 ? 0 : p + 1;
}

void FloatingStatusWindow::setTextColour(QLabel* label, const QColor& colour) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
}

QColor FloatingStatusWindow::textColour(const QLabel* label) {
    return label->palette().color(QPalette::WindowText);
}

void FloatingStatusWindow::hideFromMenu() {
    hide();
    pageTimer->stop();
    emit hiddenFromMenu();
}

void FloatingStatusWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!firstShown_) {
        firstShown_ = true;
        setTextColour(upperLabel, kBlue);
        upperLabel->setText(QStringLiteral("收集信息中"));
        lowerLabel->clear();
    } else if (!isLessonRunning()) {
        // Coming back after a while: the page it left off on shows today's values at
        // once, not the countdown of a class that has long begun.
        refreshShownPage();
    }
}

void FloatingStatusWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    dockToEdges();
}

void FloatingStatusWindow::dockToEdges() {
    const QRect frame = frameGeometry();
    // During a lesson the countdown is not docked: it stays where the teacher put it, as
    // long as it is whole on the screen, where every digit can be read.
    const QPoint docked =
        isLessonRunning() ? onScreen(frame.topLeft()) : dockedPosition(frame.topLeft(), frame.width(), screenWidth());
    if (docked != frame.topLeft()) {
        move(docked); // move() places the frame, as frameGeometry() measures it
    }
}

QPoint FloatingStatusWindow::onScreen(QPoint topLeft) const {
    // The screen under the window's middle, so it can still be taken to another screen.
    const QSize size = frameGeometry().size();
    const QScreen* under = QGuiApplication::screenAt(QRect(topLeft, size).center());
    if (under == nullptr) {
        under = screen();
    }
    return under != nullptr ? keepInside(topLeft, size, under->availableGeometry()) : topLeft;
}

void FloatingStatusWindow::closeEvent(QCloseEvent* event) {
    // The window lives for the whole run; closing it from the desktop hides it
    // the way its own menu item does, so the tray item stays right.
    event->ignore();
    hideFromMenu();
}

void FloatingStatusWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        leftPressed_ = true;
        dragging_ = false;
        pressGlobal_ = event->globalPosition().toPoint();
        pressWindowPos_ = pos();
    }
    event->accept();
}

void FloatingStatusWindow::mouseMoveEvent(QMouseEvent* event) {
    // The frameless countdown has no title bar: its face is the handle.
    if (!leftPressed_ || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    const QPoint shift = event->globalPosition().toPoint() - pressGlobal_;
    if (!dragging_ && shift.manhattanLength() < QApplication::startDragDistance()) {
        return;
    }
    dragging_ = true;
    const QPoint to = pressWindowPos_ + shift;
    move(isLessonRunning() ? onScreen(to) : to);
}

void FloatingStatusWindow::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const bool overPicture = !picture->isHidden() && picture->geometry().contains(at);
    if (event->button() == Qt::LeftButton) {
        const bool wasDrag = dragging_;
        leftPressed_ = false;
        dragging_ = false;
        if (!wasDrag && overPicture) {
            emit pictureClicked();
        }
    } else if (event->button() == Qt::RightButton) {
        (overPicture ? idleMenu : lessonMenu)->popup(event->globalPosition().toPoint());
    }
    event->accept();
}

} // namespace tidelark
