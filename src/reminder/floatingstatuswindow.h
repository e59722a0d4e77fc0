#pragma once

#include <QColor>
#include <QPoint>
#include <QWidget>

#include <optional>

class QAction;
class QLabel;
class QMenu;
class QTimer;

namespace tidelark {

class ScheduleList;
struct ProgramState;

// Where the floating window comes to rest after a move between lessons: the
// top, left and right screen edges pull it in when it is dropped within a few
// pixels of them (top 0-8, left 0-8, right edge 0-10 inside the screen's right
// edge), in that order. A window already partly off the screen is left where
// it is. `topLeft` and `width` are those of the whole window, frame included.
QPoint dockedPosition(QPoint topLeft, int width, int screenWidth);

// The small semi-transparent window near the top right corner: between
// lessons it cycles through the next class, its start time and the time left;
// during a lesson it is the white countdown display. Created once at start-up
// and only hidden and shown afterwards.
class FloatingStatusWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 126;
    static constexpr int kHeight = 80;
    static constexpr int kRightOffset = 140; // created at screen width - 140 ...
    static constexpr int kTop = 30;          // ... and 30 pixels from the top
    static constexpr int kIdleOpacity = 200;

    // Reads nextTaskRow and the time left from `state`, the class lines from
    // the schedule list. Both must outlive the window.
    FloatingStatusWindow(const ProgramState& state, const ScheduleList& scheduleList, QWidget* parent = nullptr);

    // Sets the status pages' timer period and (re)starts it; 0 stops it.
    void setPagePeriod(int ms);
    int pagePeriod() const; // 0 while stopped

    // Idle look (picture, fixed frame) or lesson look (white, frameless); the
    // window keeps its place and its visibility, but the countdown of a lesson
    // is pulled wholly onto the screen. Opacity is the caller's.
    void setLessonLook(bool lesson);
    // A lesson runs exactly while the picture is hidden (also while the
    // window itself is hidden).
    bool isLessonRunning() const;

    // One tick of the status pages: shows the page due and moves on.
    void showNextPage();
    // Shows the page last shown again with the current values; the cycle goes on as it was.
    void refreshShownPage();
    int floatingPage() const { return floatingPage_; } // page the next tick shows

    // Text colour of one of the two lines (also used by the lesson dialog).
    static void setTextColour(QLabel* label, const QColor& colour);
    static QColor textColour(const QLabel* label);

    // "隐藏悬浮窗" / "隐藏": hides the window and stops the pages.
    void hideFromMenu();

    QLabel* picture;     // 图片框1
    QLabel* balloonSpot; // 气球提示框1, inside the picture
    QLabel* upperLabel;  // 透明标签1
    QLabel* lowerLabel;  // 透明标签2
    QTimer* pageTimer;   // 时钟1

    QMenu* idleMenu;            // 主菜单
    QAction* panelAction;       // 隐藏主窗口 / 显示主窗口
    QAction* hideSelfAction;    // 隐藏悬浮窗
    QAction* startLessonAction; // 开始上课
    QAction* exitAction;        // 退出
    QMenu* lessonMenu;          // 啊啊
    QAction* dialogAction;      // 显示窗口 / 隐藏窗口
    QAction* hideAction;        // 隐藏
    QMenu* toolsMenu;           // 功能
    QAction* screenshotAction;  // 屏幕快照
    QAction* textDisplayAction; // 文本显示
    QAction* endLessonAction;   // 结束上课
    QAction* endAction;         // 结束

signals:
    // Left button released over the picture (not after a drag): the owner
    // toggles the main panel.
    void pictureClicked();
    // The window hid itself from one of its menus: the owner sets the tray
    // item's caption to "显示悬浮窗".
    void hiddenFromMenu();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyLook(bool lesson);
    // Writes page `page` and returns the page the next tick shows.
    int showPage(int page);
    void dockToEdges();
    // During a lesson: where the countdown at `topLeft` lies wholly on its screen's available area.
    QPoint onScreen(QPoint topLeft) const;

    QWidget* frame_ = nullptr; // the idle look's frame
    const ProgramState& state_;
    const ScheduleList& scheduleList_;
    int floatingPage_ = 0;
    int lastShownPage_ = -1; // -1: no page shown yet
    bool firstShown_ = false;
    // Moving the window by dragging its face.
    bool leftPressed_ = false;
    bool dragging_ = false;
    QPoint pressGlobal_;
    QPoint pressWindowPos_;
};

} // namespace tidelark
