#pragma once

#include "program/programparts.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPixmap>
#include <QStringList>

#include <array>
#include <filesystem>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace tidelark {

class Autostart;
class Dialogs;
class HealthReminder;
class MainPanel;
class RingPlayer;
class ScheduleDatabase;
class SettingsStore;
class TrayIcon;
struct ProgramState;

// A page selector of the settings window: a picture that shows its pressed face
// while held down, and keeps showing it while its page is the one marked.
class PictureButton : public QAbstractButton {
    Q_OBJECT
public:
    PictureButton(QPixmap normal, QPixmap pressed, QWidget* parent = nullptr);
    void setMarked(bool marked);
    // Whether the pressed face is shown when the button is not held down.
    bool isMarked() const { return marked_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap normal_;
    QPixmap pressed_;
    bool marked_ = false;
};

// What the settings window changes besides the program's shared parts.
struct SettingsInputs {
    Autostart& autostart;
    HealthReminder& health;
    std::filesystem::path ringFolder; // the rings that come with the program; empty when none
};

// The one place where the teacher changes the settings: the panel's skin, the
// eye-rest reminder, the ring, starting with the desktop, the floating window,
// the panel's effect and what its close button does. Made afresh from the
// stored settings at each opening, destroyed when it closes.
class SettingsWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 689;
    static constexpr int kHeight = 450;
    // How long Apply rests after use, so a second click does not store twice.
    static constexpr int kApplyPauseMs = 2500;

    SettingsWindow(const ProgramParts& parts, SettingsInputs inputs, QWidget* parent = nullptr);

    // 0 skins, 1 health reminder, 2 ring, 3 other settings.
    void selectPage(int page);

    static const QString& ringPrompt();

    QLabel* banner;                              // 图片框1
    std::array<PictureButton*, 4> pageButtons{}; // 图形按钮背景皮肤, 健康提示, 提醒铃声, 其他设置
    QPushButton* okButton;                       // 按钮确定
    QPushButton* applyButton;                    // 按钮应用
    QPushButton* cancelButton;                   // 按钮取消
    QTabWidget* pages;                           // 高级选择夹1
    std::array<QLabel*, 6> skinPreviews{};       // 图片框白黑 ... 图片框绿白青
    std::array<QRadioButton*, 6> skinButtons{};  // 单选框白黑 ... 单选框绿白青
    QCheckBox* healthCheck;                      // 选择框1
    QLineEdit* minutesEdit;                      // 编辑框1
    QLineEdit* ringEdit;                         // 编辑框铃声
    QPushButton* browseButton;                   // 按钮浏览
    QPushButton* clearRingButton;                // 按钮清空
    QPushButton* previewButton;                  // 按钮试听: plays the ring in the box, again to stop
    QCheckBox* floatingCheck;                    // 选择框3
    QCheckBox* autostartCheck;                   // 选择框2
    QComboBox* effectList;                       // 组合框1
    QRadioButton* hideOnCloseButton;             // 单选框1
    QRadioButton* exitOnCloseButton;             // 单选框2
    QSpinBox* lessonLengthBox;                   // 编辑框每节课: the school's lesson length in minutes
    QSpinBox* reminderLeadBox;                   // 编辑框提前: minutes the class reminder comes before the start
    QCheckBox* endOfLessonRingCheck;             // 选择框下课提醒: ring and toast when a lesson's time is up

    // The skins in the order of the preview boxes: 白黑, 白绿, 橙黄, 白蓝, 白紫, 绿白青.
    static const std::array<const char*, 6>& skinNames();

protected:
    void paintEvent(QPaintEvent* event) override;
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildSkinsPage(QWidget* page);
    void buildHealthPage(QWidget* page);
    void buildRingPage(QWidget* page);
    void buildOtherPage(QWidget* page);
    void loadStoredSettings();
    void setMinutesBoxLook(bool active);
    void chooseRing();
    void showRingTextColour();
    void togglePreview();
    void stopPreview();
    void apply();
    void acceptAndStore();
    // Steps 1-7 of Apply. False when a value was refused (the teacher has been
    // told and nothing was written); otherwise the settings that could not be saved.
    bool storeSettings(QStringList& notSaved);
    // The balloon "设置成功", or one message naming what could not be saved.
    void announce(const QStringList& notSaved);

    ProgramParts parts_;
    SettingsInputs in_;
    QPixmap column_;
    bool previewing_ = false;
};

} // namespace tidelark
