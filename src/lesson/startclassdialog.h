#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tidelark {

// The small window that times one lesson: the minutes left, the warning
// minute, the page count reached and the start / end button. It only lays out
// its controls and helps with typing; the lesson controller fills it in and
// decides what its button, its timer and its close box do. Every control
// carries its designed name as objectName.
class StartClassDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 266;
    // The designed 266 x 158 counts the window's frame; the bottom row of controls
    // reaches 159, so the client area gets that row and a margin below it.
    static constexpr int kHeight = 168;

    explicit StartClassDialog(QWidget* parent = nullptr);

    QLabel* lessonTimeCaption; // 标签4
    QLineEdit* lessonTimeEdit; // 编辑框上课时间: the minutes left (T)
    QPushButton* startButton;  // 按钮开始上课: "开始上课" / "下课"
    QGroupBox* settingsGroup;  // 分组框1
    QLabel* remainCaption;     // 标签2
    QLineEdit* warningEdit;    // 编辑框1: warn this many minutes before the end
    QLabel* warningCaption;    // 标签3
    QLabel* warningNote;       // 标签5
    QLabel* pageCaption;       // 标签1
    QLineEdit* pageEdit;       // 编辑框ppt页数
    QPushButton* saveButton;   // 按钮保存
    QTimer* lessonTimer;       // 时钟1

    // The page box's text while no count is known.
    static QString noRecordText() { return QStringLiteral("无记录"); }

signals:
    // The close box was used; the window stays until the controller closes it.
    void closeRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Enter starts the lesson; Esc is the close box.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace tidelark
