/*
 * Builds the program's frameless main window at fixed geometry, using small factory helpers that
 * create each control, set its designed objectName and place, and leave ownership with the parent
 * through Qt's object tree. Labels drawn straight on the skin are HaloLabels handed the address of
 * background_, which paintEvent draws and setBackgroundSkin replaces. The panel does no work of
 * its own: it turns presses, the close command and its first show and first paint into signals and
 * leaves the meaning of its menus and buttons to the application. Closing only hides the window,
 * so every control lives for the whole run.
 */
#include "panel/mainpanel.h"

#include "ui/artwork.h"
#include "ui/halolabel.h"

#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>

#include <algorithm>

namespace tidelark {

namespace {

// Plain label on a translucent background: the panel's painted skin shows through wherever no text
// is drawn.
QLabel* label(QWidget* parent, const char* name, QRect place, const QString& text = {}) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(place);
    l->setAttribute(Qt::WA_TranslucentBackground);
    return l;
}

// A text straight on the skin's picture: it keeps its own colours and gets an outline
// where the picture behind it would swallow them.
QLabel* textLabel(QWidget* parent, const QPixmap* backdrop, const char* name, QRect place, const QString& text = {}) {
    // The label gets the address of the member background_, not a copy, so the pointer stays valid
    // when setBackgroundSkin assigns a new pixmap to that member.
    auto* l = new HaloLabel(text, parent);
    l->setObjectName(QString::fromUtf8(name));
    l->setGeometry(place);
    l->setAttribute(Qt::WA_TranslucentBackground);
    l->setBackdrop(backdrop);
    return l;
}

QLineEdit* hiddenEdit(QWidget* parent, const char* name, QRect place) {
    // Carriers of settings for the rest of the program; never meant to be seen.
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setGeometry(place);
    e->hide();
    return e;
}

// The icon is drawn at the button's own width and height, so it fills the rectangle exactly.
QToolButton* titleButton(QWidget* parent, const char* name, QRect place, artwork::TitleButton kind,
                         const QString& tip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(place);
    b->setIcon(artwork::titleButtonIcon(kind, place.width(), place.height()));
    b->setIconSize(place.size());
    b->setAutoRaise(true);
    b->setToolTip(tip);
    // With no border or padding the icon covers the whole button; hovering lays a faint white veil
    // over it.
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"
                                    "QToolButton:hover { background: rgba(255,255,255,40); }"));
    return b;
}

// Picture buttons are flat, so only the face pixmap shows; the one-pixel top padding while pressed
// nudges the face down as press feedback.
QPushButton* faceButton(QWidget* parent, const char* name, QRect place, const QPixmap& face) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(place);
    b->setIcon(QIcon(face));
    b->setIconSize(place.size());
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0; }"
                                    "QPushButton:pressed { padding-top: 1px; }"));
    return b;
}

// The list buttons: light glass on dark skins, dark glass on the light one.
QString listButtonStyle(bool lightBackground) {
    const char* text = lightBackground ? "#17303d" : "white";
    const char* glass = lightBackground ? "rgba(0,60,70,30)" : "rgba(255,255,255,38)";
    const char* hover = lightBackground ? "rgba(0,60,70,55)" : "rgba(255,255,255,60)";
    const char* edge = lightBackground ? "rgba(0,60,70,90)" : "rgba(255,255,255,90)";
    // The arguments fill %1 to %4 by number, not by where they stand in the string: text, glass,
    // hover, edge. %4 appears in the first rule, so changing the order of the arg list would swap
    // the border colour with the hover colour.
    return QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %4; border-radius: 6px;"
                          " font-size: 14px; }"
                          "QPushButton:hover { background: %3; }"
                          "QPushButton:disabled { color: rgba(128,128,128,160); }")
        .arg(QLatin1String(text), QLatin1String(glass), QLatin1String(hover), QLatin1String(edge));
}

// No style is set here; setBackgroundSkin gives the two list buttons their skin-dependent style.
QPushButton* textButton(QWidget* parent, const char* name, QRect place, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromUtf8(name));
    b->setGeometry(place);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Only the interval is set and the timer is not started. Callers decide when it runs. An interval
// of 0, as given to the health timer, fires at every idle turn of the event loop once started,
// unless it is changed first.
QTimer* timer(QObject* parent, const char* name, int periodMs) {
    auto* t = new QTimer(parent);
    t->setObjectName(QString::fromUtf8(name));
    t->setInterval(periodMs);
    return t;
}

QAction* action(QMenu* menu, const char* name, const QString& caption) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromUtf8(name));
    return a;
}

} // namespace

// Qt::Window keeps the panel a top-level window even when it is given a parent.
MainPanel::MainPanel(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("MainPanel"));
    setWindowTitle(QStringLiteral("Tidelark3.1105"));
    // Fixed width only: the stretch effect folds the panel's height down to 2 pixels and back.
    setFixedWidth(kWidth);
    // Starting size only; the height is left free, unlike the fixed width.
    resize(kWidth, kHeight);
    setWindowIcon(artwork::trayIcon());

    // The strip covers x 0 to 485, and the three 35-pixel buttons fill 485 to 590 (485 + 3 × 35),
    // exactly kWidth.
    titleStrip = label(this, "图片框2", {0, 0, 485, 20});
    titleStrip->setPixmap(artwork::titleStrip(485, 20));
    titleStrip->installEventFilter(this); // dragging the frameless panel by its strip
    settingsButton = titleButton(this, "图形按钮3", {485, 0, 35, 20}, artwork::TitleButton::Settings, "设置");
    minimiseButton = titleButton(this, "图形按钮2", {520, 0, 35, 20}, artwork::TitleButton::Minimise, "最小化");
    closeButton = titleButton(this, "图形按钮1", {555, 0, 35, 20}, artwork::TitleButton::Close, "退出");

    QFont big = font();
    big.setPixelSize(16);
    QFont headlineFont = font();
    headlineFont.setPixelSize(18);
    headlineFont.setBold(true);

    greetingLabel = textLabel(this, &background_, "标签问候", {80, 37, 430, 24}, QStringLiteral("问候"));
    greetingLabel->setAlignment(Qt::AlignCenter);
    greetingLabel->setFont(big);
    headlineLabel = textLabel(this, &background_, "标签今日上课班级", {1, 64, 584, 24}, QStringLiteral("上课班级信息"));
    headlineLabel->setAlignment(Qt::AlignCenter);
    headlineLabel->setFont(headlineFont);
    promptLabel = textLabel(this, &background_, "标签提示", {15, 96, 559, 24}, QStringLiteral("上课班级"));
    promptLabel->setAlignment(Qt::AlignCenter);
    promptLabel->setFont(big);
    pageCountLabel = textLabel(this, &background_, "标签PPT页数", {161, 123, 267, 24});
    pageCountLabel->setAlignment(Qt::AlignCenter);
    pageCountLabel->setFont(big);
    skipLabel = textLabel(this, &background_, "透明标签跳过", {516, 123, 48, 24}, QStringLiteral("跳过"));
    countdownLabel = textLabel(this, &background_, "标签2", {71, 151, 447, 24});
    countdownLabel->setAlignment(Qt::AlignCenter);
    countdownLabel->setFont(big);
    restoreLabel = textLabel(this, &background_, "透明标签恢复", {516, 151, 48, 24}, QStringLiteral("恢复"));
    restoreLabel->setToolTip(QStringLiteral("跳到稍后即将上课的班级"));
    // Both link-like labels are watched by eventFilter, which turns a left press on either one
    // into skipPressed or restorePressed.
    for (QLabel* l : {skipLabel, restoreLabel}) {
        l->setAlignment(Qt::AlignCenter);
        l->setCursor(Qt::PointingHandCursor);
        QFont link = big;
        link.setUnderline(true);
        l->setFont(link);
        l->installEventFilter(this);
    }
    restoreLabel->hide();

    listBackdrop = new QLabel(this);
    listBackdrop->setObjectName(QStringLiteral("标签今日课程"));
    // The backdrop starts with zero height and hidden; nothing in this file gives it a height.
    listBackdrop->setGeometry(12, 169, 566, 0);
    listBackdrop->setStyleSheet(QStringLiteral("background: rgba(8, 24, 36, 170); border-radius: 8px;"));
    listBackdrop->hide();

    waitNoteLabel = textLabel(this, &background_, "标签1", {52, 188, 485, 24},
                              QStringLiteral("请稍后，等待时间依当前网络质量而定"));
    waitNoteLabel->setAlignment(Qt::AlignCenter);
    waitNoteLabel->hide();

    dayList = new QTreeWidget(this);
    dayList->setObjectName(QStringLiteral("列表框1"));
    // Its rectangle starts at x 578 and runs 554 pixels wide, mostly past the panel's 590-pixel
    // width, and it starts hidden.
    dayList->setGeometry(578, 66, 554, 208);
    dayList->setColumnCount(1);
    // The header row carries the row count and the class counter when unfolded.
    dayList->setHeaderLabels({QString()});
    dayList->header()->setMinimumHeight(22);
    dayList->setRootIsDecorated(false);
    dayList->setSelectionMode(QAbstractItemView::SingleSelection);
    QFont mono(QStringLiteral("Noto Sans Mono CJK SC"));
    mono.setPixelSize(13);
    // The header's own text is empty (labels sit on it): given the panel's font
    // first, it does not load a bold monospaced face only to measure itself.
    QFont headerFont(QStringLiteral("Noto Sans CJK SC"));
    headerFont.setPixelSize(13);
    dayList->header()->setFont(headerFont);
    dayList->setFont(mono);
    dayList->setStyleSheet(QStringLiteral("QTreeWidget { background: #f7fbfc; color: #17303d;"
                                          " border: none; border-radius: 4px; }"
                                          "QHeaderView::section { background: #e3eff3; border: none;"
                                          " border-bottom: 1px solid #c5dbe2; }"));
    dayList->hide();

    counterLabel = label(this, "透明标签2", {576, 277, 143, 15}, QStringLiteral("已上10节课，还剩10节课"));
    rowCountLabel = label(this, "透明标签1", {576, 288, 144, 16}, QStringLiteral("11"));
    QFont small = font();
    small.setPixelSize(11);
    // Both sit over the white list when it is unfolded.
    for (QLabel* l : {counterLabel, rowCountLabel}) {
        l->setFont(small);
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(23, 86, 110));
        l->setPalette(pal);
    }
    counterLabel->hide();
    rowCountLabel->hide();

    editScheduleButton = faceButton(this, "图片框1", {24, 304, 248, 32}, artwork::editScheduleFace(248, 32));
    startLessonButton = faceButton(this, "按钮开始上课", {320, 304, 248, 32}, artwork::startLessonFace(248, 32));
    todayListButton = textButton(this, "按钮显示隐藏今日", {24, 350, 248, 32}, QStringLiteral("显示\\隐藏今日课程"));
    weekListButton = textButton(this, "按钮显示隐藏全部", {320, 350, 248, 32}, QStringLiteral("显示\\隐藏全部课程"));

    newsLabel = textLabel(this, &background_, "标签新闻", {8, 392, 512, 24});
    newsEllipsisLabel = textLabel(this, &background_, "标签新闻省略号", {525, 392, 48, 24}, QStringLiteral("……"));
    // Opaque, on a deep blue of its own: it covers the panel when shown. Its failure
    // texts are red, which wants an outline on that blue.
    auto* board = new HaloLabel(this);
    board->setObjectName(QStringLiteral("标签天气预报"));
    // Created below the panel's visible area and hidden; WeatherBoard::open moves it to (0, 0) and
    // resizes it to the panel's size when the weather is shown.
    board->setGeometry(0, 399, 586, 434);
    board->setAutoFillBackground(true);
    const QColor boardBlue(14, 38, 64);
    QPalette boardPalette = board->palette();
    boardPalette.setColor(QPalette::Window, boardBlue);
    // Yellow text by default, the same colour WeatherBoard uses for a forecast.
    boardPalette.setColor(QPalette::WindowText, QColor(255, 255, 0));
    board->setPalette(boardPalette);
    board->setBackdropColour(boardBlue);
    QFont boardFont = board->font();
    boardFont.setPixelSize(15);
    board->setFont(boardFont);
    board->hide();
    weatherLabel = board;

    skinEdit = hiddenEdit(this, "编辑框皮肤", {568, 376, 80, 20});
    ringPathEdit = hiddenEdit(this, "编辑框铃声路径", {712, 224, 80, 20});
    captionKeptEdit = hiddenEdit(this, "编辑框15", {648, 72, 80, 20});
    newestVersionEdit = hiddenEdit(this, "编辑框16", {608, 72, 80, 20});
    versionTextEdit = hiddenEdit(this, "编辑框17", {640, 128, 80, 20});

    // The scan runs every second, the news every 300000 ms (five minutes), and the retry every
    // 1000 ms, the same as WeatherBoard::kRetryPeriodMs.
    scanTimer = timer(this, "时钟1", 1000);
    newsTimer = timer(this, "时钟新闻", 300000);
    healthTimer = timer(this, "时钟健康提醒", 0);
    retryTimer = timer(this, "时钟重试", 1000);

    mainMenu = new QMenu(this);
    mainMenu->setObjectName(QStringLiteral("主菜单"));
    alwaysOnTopAction = action(mainMenu, "总在最前", QStringLiteral("总在最前"));
    alwaysOnTopAction->setCheckable(true);
    alwaysOnTopAction->setChecked(true);
    hideWindowAction = action(mainMenu, "隐藏窗口", QStringLiteral("隐藏窗口"));
    mainMenu->addSeparator();
    settingsAction = action(mainMenu, "设置", QStringLiteral("设置"));
    mainMenu->addSeparator();
    weatherAction = action(mainMenu, "查询天气", QStringLiteral("查询天气"));
    updateAction = action(mainMenu, "检测更新", QStringLiteral("检测更新"));
    specialDaysAction = action(mainMenu, "调休与放假", QStringLiteral("调休与放假…"));
    mainMenu->addSeparator();
    endAction = action(mainMenu, "结束", QStringLiteral("结束"));

    trayMenu = new QMenu(this);
    trayMenu->setObjectName(QStringLiteral("托盘菜单"));
    // The tray captions start as "hide" commands because the panel starts out visible.
    trayPanelAction = action(trayMenu, "托盘主窗口", QStringLiteral("隐藏主窗口"));
    trayFloatingAction = action(trayMenu, "托盘悬浮窗", QStringLiteral("隐藏悬浮窗"));
    trayMenu->addSeparator();
    trayExitAction = action(trayMenu, "退出", QStringLiteral("退出"));

    // This must come after the list buttons are created, because it sets their style sheets; an
    // empty name gives the built-in background.
    setBackgroundSkin(QString());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Centres the panel in the available area. Example: a 1920 × 1040 area has centre (959,
        // 519) and the panel's rect has centre (294, 216), so the panel goes to (665, 303). In an
        // area 500 pixels wide, x would be 249 − 294 = −45, which the clamp below raises to the
        // area's left edge.
        QPoint at = area.center() - rect().center();
        // On a screen smaller than the panel (a small projector at 200 %) the title strip,
        // with the settings and close buttons, stays on the screen.
        at.setX(std::max(at.x(), area.left()));
        at.setY(std::max(at.y(), area.top()));
        move(at);
    }
}

void MainPanel::setBackgroundSkin(const QString& skinName) {
    skin_ = skinName;
    // Drawn at the panel's full size, so paintEvent can draw it at (0, 0) without scaling.
    background_ = artwork::panelBackground(skinName, kWidth, kHeight);
    // The light skin takes dark text; every other background is dark.
    const bool light = artwork::isLightBackground(skinName);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, light ? QColor(20, 40, 48) : Qt::white);
    setPalette(pal);
    todayListButton->setStyleSheet(listButtonStyle(light));
    weekListButton->setStyleSheet(listButtonStyle(light));
    // Repaints the panel so the new background and text colour show at once.
    update();
}

void MainPanel::setAlwaysOnTop(bool onTop) {
    // Tell the native window directly: going through setWindowFlags would hide and
    // re-create it, and the scan switches this every minute.
    overrideWindowFlags(onTop ? windowFlags() | Qt::WindowStaysOnTopHint : windowFlags() & ~Qt::WindowStaysOnTopHint);
    // The native window may not exist before the first show; the widget flags set just above then
    // carry the setting.
    if (QWindow* w = windowHandle()) {
        w->setFlag(Qt::WindowStaysOnTopHint, onTop);
    }
}

bool MainPanel::isAlwaysOnTop() const {
    // Reads the widget's own flags, which overrideWindowFlags keeps in step with the native
    // window.
    return windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void MainPanel::closeEvent(QCloseEvent* event) {
    // The panel stays loaded for the whole run: closing only hides it.
    event->ignore();
    hide();
    emit closeRefused();
}

void MainPanel::contextMenuEvent(QContextMenuEvent* event) {
    // childAt gives the deepest widget under the pointer, so the tree's viewport and header are
    // caught through isAncestorOf. A right click on a button, the title strip or the skip and
    // restore labels opens no menu and leaves the event unaccepted.
    QWidget* child = childAt(event->pos());
    const bool onPanel = child == nullptr || child == greetingLabel || child == headlineLabel || child == promptLabel ||
                         child == countdownLabel || child == weatherLabel || child == dayList ||
                         dayList->isAncestorOf(child);
    if (onPanel) {
        mainMenu->popup(event->globalPos());
        event->accept();
    }
}

void MainPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The flag keeps this to the first show only; later shows after hiding emit nothing.
    if (!activatedOnce_) {
        activatedOnce_ = true;
        // Let the show finish before the panel decides whether to tuck itself away.
        QTimer::singleShot(0, this, &MainPanel::firstActivated);
    }
}

void MainPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Only the skin is painted here; every child draws itself over it.
    p.drawPixmap(0, 0, background_);
    // Deferring by a zero timer emits firstPainted only after this paint has returned, so
    // listeners start after the teacher can see the panel.
    if (!paintedOnce_) {
        paintedOnce_ = true;
        QTimer::singleShot(0, this, &MainPanel::firstPainted);
    }
}

bool MainPanel::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == skipLabel || watched == restoreLabel) && event->type() == QEvent::MouseButtonPress) {
        // Only the left button counts; other buttons and events fall through to the base filter.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            emit(watched == skipLabel ? skipPressed() : restorePressed());
            return true;
        }
    }
    if (watched == titleStrip && event->type() == QEvent::MouseButtonPress) {
        // startSystemMove hands the drag to the window system, which is what lets the frameless
        // panel be moved at all; without a native window the press passes on.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && windowHandle() != nullptr) {
            windowHandle()->startSystemMove();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tidelark
