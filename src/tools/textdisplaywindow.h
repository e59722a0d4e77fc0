#pragma once

#include "tools/textstriprules.h"

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QTimer;

namespace tidelark {

class Dialogs;

// The text strip. In input mode the teacher types a text; "确定" turns the
// window into a white strip along the top of the screen showing the text in
// large Kai letters, moving back and forth when it is longer than the strip.
// Made for each opening and destroyed when it closes.
class TextDisplayWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 471;
    static constexpr int kHeight = 305;

    explicit TextDisplayWindow(Dialogs& dialogs, QWidget* parent = nullptr);

    // "确定": the strip.
    void enterDisplayMode();
    // Input mode lasts until "确定"; 按钮返回 is shown exactly then.
    bool isInputMode() const;

    // One tick of 时钟1: one step of the text, then the slider by the mouse's height.
    void scrollOnce();
    // 时钟1's period; 0 while stopped.
    int scrollPeriod() const;
    void setScrollPeriod(int ms);
    int scrollStep() const { return scrollStep_; }
    StripDirection scrollDirection() const { return scrollDirection_; }

    // 滑块条1 released with the left button: the speed, while the text scrolls.
    void applySliderSpeed();
    // "更改字体颜色".
    void chooseTextColour();
    QColor textColour() const;

    QPlainTextEdit* editBox;   // 编辑框1
    QPushButton* okButton;     // 按钮确定
    QPushButton* clearButton;  // 按钮清空
    QPushButton* returnButton; // 按钮返回
    QLabel* textLabel;         // 标签1
    QSlider* speedSlider;      // 滑块条1
    QTimer* scrollTimer;       // 时钟1
    QMenu* menu;               // 主菜单
    QAction* startAction;      // 开始
    QAction* stopAction;       // 停止
    QAction* leftAction;       // 向左
    QAction* rightAction;      // 向右
    QAction* colourAction;     // 更改字体颜色
    QAction* reenterAction;    // 重新输入文本
    QAction* closeAction;      // 关闭

signals:
    // "重新输入文本": this window has closed and a fresh one is wanted.
    void reenterRequested();

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Qt::Edges edgesAt(QPoint at) const;
    // The window's outer rectangle and its placing: with the frame in input mode, without as the strip.
    QRect outerGeometry() const;
    void placeAt(QPoint topLeft);

    Dialogs& dialogs_;
    int scrollStep_ = 1;
    StripDirection scrollDirection_ = StripDirection::Left;
    // The size the resize rule last saw: placing the strip is not the teacher resizing it.
    QSize handledSize_;
    // The frameless strip is moved by any point of its face and resized by its edges.
    bool leftPressed_ = false;
    Qt::Edges grabbedEdges_;
    QPoint pressGlobal_;
    QRect pressGeometry_;
};

} // namespace tidelark
