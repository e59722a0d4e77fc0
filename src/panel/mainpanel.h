#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class QTreeWidget;

namespace tidelark {

// The program's first window: the next class, the countdown, the day lists and
// the teacher's commands. Every control carries its designed name as its
// objectName and sits at its designed place. The panel only lays out and
// reports; the application decides what its commands do.
class MainPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 590;
    static constexpr int kHeight = 433;

    explicit MainPanel(QWidget* parent = nullptr);

    // Background picture of a skin; any other name gives the built-in background.
    void setBackgroundSkin(const QString& skinName);
    QString backgroundSkin() const { return skin_; }

    void setAlwaysOnTop(bool onTop);
    bool isAlwaysOnTop() const;

    // Title strip
    QLabel* titleStrip;          // 图片框2
    QToolButton* settingsButton; // 图形按钮3
    QToolButton* minimiseButton; // 图形按钮2
    QToolButton* closeButton;    // 图形按钮1

    QLabel* greetingLabel;           // 标签问候
    QLabel* headlineLabel;           // 标签今日上课班级
    QLabel* promptLabel;             // 标签提示
    QLabel* pageCountLabel;          // 标签PPT页数
    QLabel* skipLabel;               // 透明标签跳过
    QLabel* countdownLabel;          // 标签2
    QLabel* restoreLabel;            // 透明标签恢复
    QLabel* listBackdrop;            // 标签今日课程
    QLabel* waitNoteLabel;           // 标签1
    QTreeWidget* dayList;            // 列表框1
    QLabel* counterLabel;            // 透明标签2
    QLabel* rowCountLabel;           // 透明标签1
    QPushButton* editScheduleButton; // 图片框1
    QPushButton* startLessonButton;  // 按钮开始上课
    QPushButton* todayListButton;    // 按钮显示隐藏今日
    QPushButton* weekListButton;     // 按钮显示隐藏全部
    QLabel* newsLabel;               // 标签新闻
    QLabel* newsEllipsisLabel;       // 标签新闻省略号
    QLabel* weatherLabel;            // 标签天气预报
    QLineEdit* skinEdit;             // 编辑框皮肤
    QLineEdit* ringPathEdit;         // 编辑框铃声路径
    QLineEdit* captionKeptEdit;      // 编辑框15
    QLineEdit* newestVersionEdit;    // 编辑框16
    QLineEdit* versionTextEdit;      // 编辑框17

    QTimer* scanTimer;   // 时钟1
    QTimer* newsTimer;   // 时钟新闻
    QTimer* healthTimer; // 时钟健康提醒
    QTimer* retryTimer;  // 时钟重试

    // The main menu (right click on the panel) and the tray menu.
    QMenu* mainMenu;
    QAction* alwaysOnTopAction; // 总在最前
    QAction* hideWindowAction;  // 隐藏窗口
    QAction* settingsAction;    // 设置
    QAction* weatherAction;     // 查询天气
    QAction* updateAction;      // 检测更新
    QAction* specialDaysAction; // 调休与放假…
    QAction* endAction;         // 结束
    QMenu* trayMenu;
    QAction* trayPanelAction;    // 隐藏主窗口 / 显示主窗口
    QAction* trayFloatingAction; // 隐藏悬浮窗 / 显示悬浮窗
    QAction* trayExitAction;     // 退出

signals:
    // Once per run, the first time the panel comes up.
    void firstActivated();
    // Once per run, at the event loop's next turn after the panel was first painted:
    // what may wait until the teacher sees the panel starts from here.
    void firstPainted();
    // The system's close command; the panel has already hidden itself.
    void closeRefused();
    void skipPressed();
    void restorePressed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString skin_;
    QPixmap background_;
    bool activatedOnce_ = false;
    bool paintedOnce_ = false;
};

} // namespace tidelark
