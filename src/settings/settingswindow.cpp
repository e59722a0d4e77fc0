/*
 * Builds the settings dialog, fills its controls from the stored setting files and the panel, and
 * writes the choices back when OK or Apply is pressed. The constructor lays out four pages in a
 * tab widget whose tab headers sit above the window, so the four PictureButtons in the left column
 * are the only way to switch pages; selectPage keeps their marks and the current tab in step.
 * loadStoredSettings runs once, after every page exists, because it writes into their controls.
 * storeSettings first refuses values the files cannot keep, then writes each setting in a fixed
 * order and collects the names of those that failed, which announce reports as one balloon or one
 * message. A ring being tried out is stopped whenever the ring box changes or the dialog finishes.
 */
#include "settings/settingswindow.h"

#include "panel/mainpanel.h"
#include "panel/trayicon.h"
#include "platform/autostart.h"
#include "platform/ringplayer.h"
#include "program/programstate.h"
#include "settings/applyskin.h"
#include "settings/settingsartwork.h"
#include "settings/settingsrules.h"
#include "store/scheduledatabase.h"
#include "store/settingsstore.h"
#include "text/gbk.h"
#include "tools/healthreminder.h"
#include "ui/dialogs.h"
#include "ui/eventwait.h"
#include "ui/placed.h"
#include "ui/qtext.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>

#include <filesystem>
#include <system_error>

namespace tidelark {

namespace {

// Height of the tab bar; the tab widget is placed this far above the top edge, so the bar falls
// outside the visible window.
constexpr int kTabHeaderHeight = 23;
// Size of each skin preview; buildSkinsPage also renders the preview artwork at this size, so it
// is not scaled.
const QSize kPreviewSize(167, 122);
// Used only while the ring box shows the prompt text.
const QColor kPromptGrey(128, 128, 128);

// Places a named label at rect and shows the pixmap; used for the banner, the skin previews and
// the separator lines.
QLabel* picture(QWidget* parent, const char* name, QRect rect, const QPixmap& pixmap) {
    auto* l = placed(new QLabel(parent), name, rect);
    l->setPixmap(pixmap);
    return l;
}

// Changes only the Text role of the widget's own palette, so its other colours stay as they were.
void setTextColour(QWidget* w, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

} // namespace

// Takes no keyboard focus, so pages switch only by mouse click.
PictureButton::PictureButton(QPixmap normal, QPixmap pressed, QWidget* parent)
    : QAbstractButton(parent), normal_(std::move(normal)), pressed_(std::move(pressed)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void PictureButton::setMarked(bool marked) {
    marked_ = marked;
    update();
}

// Draws at the origin without scaling; the pixmaps are made at the button's 130x50 size. The
// pressed face shows while the button is held down or while it is marked.
void PictureButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawPixmap(0, 0, marked_ || isDown() ? pressed_ : normal_);
}

// One shared text built on first use; the whole file tells the prompt from a chosen path by
// comparing against it.
const QString& SettingsWindow::ringPrompt() {
    static const QString prompt = QStringLiteral("单击右边按钮选择音乐文件");
    return prompt;
}

// Index i is the skin of preview i and of radio button i, and storeSettings' kOrder indexes into
// this array.
const std::array<const char*, 6>& SettingsWindow::skinNames() {
    static const std::array<const char*, 6> names{"白黑", "白绿", "橙黄", "白蓝", "白紫", "绿白青"};
    return names;
}

SettingsWindow::SettingsWindow(const ProgramParts& parts, SettingsInputs inputs, QWidget* parent)
    : QDialog(parent), parts_(parts), in_(std::move(inputs)) {
    setObjectName(QStringLiteral("SettingsWindow"));
    setWindowTitle(QStringLiteral("设置"));
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // The column artwork is drawn under the left-hand buttons by paintEvent.
    column_ = artwork::settingsColumn(130, kHeight);

    banner = picture(this, "图片框1", {0, 0, 130, 77}, artwork::settingsBanner(130, 77));
    static const std::array<const char*, 4> kButtonNames{"图形按钮背景皮肤", "图形按钮健康提示", "图形按钮提醒铃声",
                                                         "图形按钮其他设置"};
    // Button i spans y 77+50i, so the four stack below the 77 px banner and the last ends at 277,
    // just above OK at 288. Each click passes its own index to selectPage.
    for (int i = 0; i < 4; ++i) {
        auto* b = new PictureButton(artwork::pageButtonFace(i, false, 130, 50),
                                    artwork::pageButtonFace(i, true, 130, 50), this);
        pageButtons[static_cast<size_t>(i)] =
            placed(b, kButtonNames[static_cast<size_t>(i)], {0, 77 + 50 * i, 130, 50});
        connect(b, &QAbstractButton::clicked, this, [this, i] { selectPage(i); });
    }
    okButton = placed(new QPushButton(QStringLiteral("确定"), this), "按钮确定", {24, 288, 80, 32});
    applyButton = placed(new QPushButton(QStringLiteral("应用"), this), "按钮应用", {24, 336, 80, 32});
    cancelButton = placed(new QPushButton(QStringLiteral("取消"), this), "按钮取消", {24, 384, 80, 32});
    // With auto-default off, focusing a button does not make it the dialog's default, so Enter
    // does not press OK, Apply or Cancel.
    okButton->setAutoDefault(false);
    applyButton->setAutoDefault(false);
    cancelButton->setAutoDefault(false);

    // The tab headers sit above the window's top edge: only the picture buttons switch pages.
    pages = placed(new QTabWidget(this), "高级选择夹1", {130, -kTabHeaderHeight, 554, 447});
    // The pane's border and top offset are removed so the page fills the area, and the tab height
    // is fixed at kTabHeaderHeight, so the negative placement hides exactly the bar.
    pages->setStyleSheet(QStringLiteral("QTabWidget::pane { border: 0; top: 0; }"
                                        "QTabBar::tab { height: %1px; margin: 0; padding: 0 8px; }")
                             .arg(kTabHeaderHeight));
    static const std::array<const char*, 4> kPageTitles{"背景皮肤", "健康提示", "提醒铃声", "其他设置"};
    std::array<QWidget*, 4> page{};
    for (size_t i = 0; i < 4; ++i) {
        // Created without a parent; addTab reparents each page into the tab widget.
        page[i] = new QWidget;
        page[i]->setAutoFillBackground(true);
        pages->addTab(page[i], QString::fromUtf8(kPageTitles[i]));
    }
    // These must run before loadStoredSettings, which writes into the controls they create.
    buildSkinsPage(page[0]);
    buildHealthPage(page[1]);
    buildRingPage(page[2]);
    buildOtherPage(page[3]);

    // OK stores and then accepts; Cancel rejects without writing anything.
    connect(okButton, &QAbstractButton::clicked, this, &SettingsWindow::acceptAndStore);
    connect(applyButton, &QAbstractButton::clicked, this, &SettingsWindow::apply);
    connect(cancelButton, &QAbstractButton::clicked, this, &QDialog::reject);

    // Page 0 is shown to match the mark that loadStoredSettings puts on the first page button.
    loadStoredSettings();
    pages->setCurrentIndex(0);
}

void SettingsWindow::buildSkinsPage(QWidget* page) {
    static const std::array<const char*, 6> kPreviewNames{"图片框白黑", "图片框白绿", "图片框橙黄",
                                                          "图片框白蓝", "图片框白紫", "图片框绿白青"};
    static const std::array<const char*, 6> kButtonNames{"单选框白黑", "单选框白绿", "单选框橙黄",
                                                         "单选框白蓝", "单选框白紫", "单选框绿白青"};
    static const std::array<QPoint, 6> kPreviewAt{QPoint(16, 32),  QPoint(192, 32),  QPoint(368, 32),
                                                  QPoint(16, 224), QPoint(192, 224), QPoint(368, 224)};
    static const std::array<QRect, 6> kButtonAt{QRect(64, 176, 48, 24),  QRect(248, 176, 48, 24),
                                                QRect(432, 176, 48, 24), QRect(64, 360, 48, 24),
                                                QRect(248, 360, 48, 24), QRect(424, 360, 64, 24)};
    // The radio buttons all share the page as parent, so Qt's auto-exclusivity makes them a single
    // group.
    for (size_t i = 0; i < 6; ++i) {
        const QString name = QString::fromUtf8(skinNames()[i]);
        skinPreviews[i] = picture(page, kPreviewNames[i], QRect(kPreviewAt[i], kPreviewSize),
                                  artwork::skinPreview(name, kPreviewSize.width(), kPreviewSize.height()));
        skinButtons[i] = placed(new QRadioButton(name, page), kButtonNames[i], kButtonAt[i]);
        // A click on a preview chooses its skin, as the teacher would try first.
        skinPreviews[i]->installEventFilter(this);
        skinPreviews[i]->setCursor(Qt::PointingHandCursor);
    }
}

void SettingsWindow::buildHealthPage(QWidget* page) {
    healthCheck = placed(new QCheckBox(QStringLiteral("开启健康提醒功能"), page), "选择框1", {146, 168, 220, 31});
    placedLabel(page, "标签2", {142, 216, 30, 20}, QStringLiteral("每"));
    // The default 120 stays when no period is stored, because loadStoredSettings replaces it only
    // for a non-empty file.
    minutesEdit = placed(new QLineEdit(QStringLiteral("120"), page), "编辑框1", {179, 215, 59, 25});
    // Accepts digits of any length; the validator puts no bound on the value, so storeSettings
    // checks it with healthMinutesFit.
    minutesEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), minutesEdit));
    // lower() puts the label under the edit box, which overlaps it by one pixel (the box ends at
    // 238 and the label starts at 237).
    placedLabel(page, "标签1", {237, 216, 160, 20}, QStringLiteral("分钟提醒一次"))->lower();
    // clicked fires only on user clicks, so loadStoredSettings also sets the look itself.
    connect(healthCheck, &QAbstractButton::clicked, this, [this] { setMinutesBoxLook(healthCheck->isChecked()); });
}

void SettingsWindow::buildRingPage(QWidget* page) {
    ringEdit = placed(new QLineEdit(page), "编辑框铃声", {106, 211, 342, 25});
    ringEdit->setTextMargins(0, 0, 24, 0); // the browse button sits over the box's right end
    // The filter puts the prompt back when the box loses focus while empty.
    ringEdit->installEventFilter(this);
    browseButton = placed(new QPushButton(QStringLiteral("…"), page), "按钮浏览", {424, 213, 22, 21});
    browseButton->setAutoDefault(false);
    clearRingButton = placed(new QPushButton(QStringLiteral("清空"), page), "按钮清空", {242, 376, 70, 32});
    clearRingButton->setAutoDefault(false);
    // Beside the box, so the teacher can hear a ring before choosing it.
    previewButton = placed(new QPushButton(QStringLiteral("试听"), page), "按钮试听", {456, 211, 56, 25});
    previewButton->setAutoDefault(false);
    connect(browseButton, &QAbstractButton::clicked, this, &SettingsWindow::chooseRing);
    connect(clearRingButton, &QAbstractButton::clicked, this, [this] { ringEdit->clear(); });
    connect(previewButton, &QAbstractButton::clicked, this, &SettingsWindow::togglePreview);
    // Runs on every change, including setText from loadStoredSettings and chooseRing and the clear
    // button. Clearing leaves the box empty and disables preview until focus-out restores the
    // prompt.
    connect(ringEdit, &QLineEdit::textChanged, this, [this] {
        stopPreview(); // the ring heard is always the one in the box
        showRingTextColour();
        previewButton->setEnabled(!ringEdit->text().isEmpty() && ringEdit->text() != ringPrompt());
    });
}

void SettingsWindow::buildOtherPage(QWidget* page) {
    placedLabel(page, "标签5", {29, 30, 32, 24}, QStringLiteral("启动"));
    picture(page, "图片框3", {72, 34, 480, 8}, artwork::separatorLine(480, 8));
    floatingCheck = placed(new QCheckBox(QStringLiteral("自动显示悬浮窗"), page), "选择框3", {78, 60, 120, 24});
    autostartCheck =
        placed(new QCheckBox(QStringLiteral("开机时自动启动Tidelark"), page), "选择框2", {78, 103, 224, 24});
    placedLabel(page, "标签4", {29, 155, 32, 24}, QStringLiteral("显示"));
    picture(page, "图片框2", {78, 159, 480, 8}, artwork::separatorLine(480, 8));
    placedLabel(page, "标签3", {94, 191, 80, 16}, QStringLiteral("关闭时特效"));
    effectList = placed(new QComboBox(page), "组合框1", {183, 189, 95, 20});
    // This item order is the numbering that effectIndexFor and effectTextFor use: 0, 1, 2.
    effectList->addItems({QStringLiteral("渐隐渐现"), QStringLiteral("上下伸缩"), QStringLiteral("<<<无>>>")});
    // A stored effect the list does not know works as no effect: the list says so.
    effectList->setCurrentIndex(kEffectNone);
    placedLabel(page, "标签6", {32, 237, 110, 24}, QStringLiteral("单击关闭主面板时"));
    picture(page, "图片框4", {142, 242, 418, 8}, artwork::separatorLine(418, 8));
    hideOnCloseButton =
        placed(new QRadioButton(QStringLiteral("最小化到系统托盘区，不退出程序"), page), "单选框1", {74, 271, 216, 24});
    exitOnCloseButton = placed(new QRadioButton(QStringLiteral("直接退出程序"), page), "单选框2", {74, 310, 216, 24});
    // Default only; loadStoredSettings then sets both buttons from the close-behaviour file.
    hideOnCloseButton->setChecked(true);

    // The school's timings, below the rest in the same manner.
    placedLabel(page, "标签7", {29, 346, 32, 24}, QStringLiteral("课堂"));
    picture(page, "图片框5", {72, 350, 480, 8}, artwork::separatorLine(480, 8));
    placedLabel(page, "标签8", {78, 382, 44, 20}, QStringLiteral("每节课"));
    lessonLengthBox = placed(new QSpinBox(page), "编辑框每节课", {124, 379, 52, 24});
    // QSpinBox clamps setValue to this range, so a stored value outside it shows as the nearer
    // bound.
    lessonLengthBox->setRange(kMinLessonLength, kMaxLessonLength);
    placedLabel(page, "标签9", {180, 382, 32, 20}, QStringLiteral("分钟"));
    placedLabel(page, "标签10", {226, 382, 44, 20}, QStringLiteral("上课前"));
    reminderLeadBox = placed(new QSpinBox(page), "编辑框提前", {272, 379, 52, 24});
    reminderLeadBox->setRange(kMinReminderLead, kMaxReminderLead);
    placedLabel(page, "标签11", {328, 382, 60, 20}, QStringLiteral("分钟提醒"));
    endOfLessonRingCheck =
        placed(new QCheckBox(QStringLiteral("下课时提醒"), page), "选择框下课提醒", {408, 379, 120, 24});
}

// Each file is read afresh through SettingsStore; a missing file reads as empty, which gives the
// unticked or default state.
void SettingsWindow::loadStoredSettings() {
    const SettingsStore& s = parts_.settings;
    // 1. The skins page is the one marked.
    pageButtons[0]->setMarked(true);

    // 2. Health: on exactly when a period is stored.
    const std::string minutes = s.readSettingText(SettingsStore::kHealthPeriodFile);
    // Any non-empty text ticks the box, even one that is not a number, and that text is shown as
    // it is.
    healthCheck->setChecked(!minutes.empty());
    if (!minutes.empty()) {
        minutesEdit->setText(fromGbk(minutes));
    }
    setMinutesBoxLook(healthCheck->isChecked());

    // 3. Ring: the path the panel holds for this run.
    ringEdit->setText(parts_.panel.ringPathEdit->text());
    // setText also runs the textChanged handler, which already colours the text by comparing it
    // with the prompt.
    if (ringEdit->text().isEmpty()) {
        ringEdit->setText(ringPrompt());
        setTextColour(ringEdit, kPromptGrey);
    }
    if (ringEdit->text() != ringPrompt()) {
        setTextColour(ringEdit, Qt::black);
    }
    // A path from the panel enables preview; the prompt disables it.
    previewButton->setEnabled(ringEdit->text() != ringPrompt());

    // 4. Start with the desktop.
    autostartCheck->setChecked(s.readSettingText(SettingsStore::kAutostartFile) == "1");

    // 5. Effect.
    if (const auto index = effectIndexFor(s.readSettingText(SettingsStore::kEffectFile))) {
        effectList->setCurrentIndex(*index);
    }

    // 6. Close behaviour.
    const bool exits = closeChoiceFor(s.readSettingText(SettingsStore::kCloseBehaviourFile)) == 2;
    hideOnCloseButton->setChecked(!exits);
    exitOnCloseButton->setChecked(exits);

    // 7. Floating window.
    floatingCheck->setChecked(s.readSettingText(SettingsStore::kFloatingWindowFile) == "1");

    // The school's timings: a missing or unusable file shows the default.
    lessonLengthBox->setValue(s.lessonLengthFromStore());
    reminderLeadBox->setValue(s.reminderLeadFromStore());
    endOfLessonRingCheck->setChecked(s.endOfLessonRingFromStore());
}

// Marks only the button of the given page and unmarks the other three.
void SettingsWindow::selectPage(int page) {
    for (size_t i = 0; i < pageButtons.size(); ++i) {
        pageButtons[i]->setMarked(static_cast<int>(i) == page);
    }
    pages->setCurrentIndex(page);
}

void SettingsWindow::setMinutesBoxLook(bool active) {
    // Ticked: a white, sunken box that takes digits; clear: plain read-only text on the page.
    minutesEdit->setReadOnly(!active);
    minutesEdit->setFrame(active);
    minutesEdit->setStyleSheet(active ? QStringLiteral("QLineEdit { background: white; border: 2px inset #a0a0a0; }")
                                      : QStringLiteral("QLineEdit { background: transparent; border: none; }"));
}

void SettingsWindow::chooseRing() {
    // Start where the ring already is, else among the rings that come with the program.
    QString folder;
    std::error_code ec;
    const QString current = ringEdit->text();
    // The prompt and an empty box name no file, so they give no start folder.
    if (current != ringPrompt() && !current.isEmpty()) {
        const auto parent = std::filesystem::path(current.toStdString()).parent_path();
        // The error_code overload makes an unreadable parent count as no folder instead of
        // throwing.
        if (!parent.empty() && std::filesystem::is_directory(parent, ec)) {
            folder = QString::fromStdString(parent.string());
        }
    }
    // Falls back to the folder of rings that come with the program; with both empty, an empty
    // folder is passed.
    if (folder.isEmpty() && !in_.ringFolder.empty()) {
        folder = QString::fromStdString(in_.ringFolder.string());
    }
    const QString file = parts_.dialogs.chooseFile(this, QStringLiteral("选择提醒铃声"), folder,
                                                   QStringLiteral("mp3文件（*.mp3）|*.mp3"));
    // A cancelled dialog keeps the ring the box already holds.
    if (file.isEmpty()) {
        return;
    }
    // A path with no GBK form could not be stored in music.dll, so it is refused here rather than
    // when OK is pressed.
    if (!toGbk(file)) {
        parts_.dialogs.message(this, QStringLiteral("提示"),
                               QStringLiteral("这个铃声文件的路径中有本程序无法保存的字符：\n%1\n"
                                              "请把文件改名或放到名称只含常用字符的文件夹后再选择。铃声设置没有改变。")
                                   .arg(file),
                               Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
        return;
    }
    // Runs the textChanged handler: stops any preview, colours the text black and enables preview.
    ringEdit->setText(file);
}

void SettingsWindow::showRingTextColour() {
    // The grey belongs to the prompt alone: a chosen ring reads like any other text.
    setTextColour(ringEdit, ringEdit->text() == ringPrompt() ? kPromptGrey : QColor(Qt::black));
}

// A second click stops the ring; the button text switches between 试听 and 停止 to match previewing_.
void SettingsWindow::togglePreview() {
    if (previewing_) {
        stopPreview();
        return;
    }
    const QString file = ringEdit->text();
    // Nothing plays for an empty box or the prompt.
    if (file.isEmpty() || file == ringPrompt()) {
        return;
    }
    parts_.ring.play(file);
    previewing_ = true;
    previewButton->setText(QStringLiteral("停止"));
}

// Does nothing unless a ring is playing, so the textChanged handler and done can call it at any
// time.
void SettingsWindow::stopPreview() {
    if (!previewing_) {
        return;
    }
    previewing_ = false;
    parts_.ring.stop();
    previewButton->setText(QStringLiteral("试听"));
}

// Both accept and reject pass through done, so each way of closing ends a preview.
void SettingsWindow::done(int result) {
    // A ring being tried out ends with the window.
    stopPreview();
    QDialog::done(result);
}

bool SettingsWindow::eventFilter(QObject* watched, QEvent* event) {
    // Refills the prompt when the box is left empty, for example after 清空; the textChanged handler
    // then greys it and disables preview.
    if (watched == ringEdit && event->type() == QEvent::FocusOut && ringEdit->text().isEmpty()) {
        ringEdit->setText(ringPrompt());
    }
    // A mouse release on preview i ticks radio button i; events for other watched objects only
    // pass through.
    if (event->type() == QEvent::MouseButtonRelease) {
        for (size_t i = 0; i < skinPreviews.size(); ++i) {
            if (watched == skinPreviews[i]) {
                skinButtons[i]->setChecked(true);
            }
        }
    }
    // Returns the base class result, so this filter never swallows an event itself.
    return QDialog::eventFilter(watched, event);
}

bool SettingsWindow::storeSettings(QStringList& notSaved) {
    // Values the store cannot keep are refused before anything is written.
    const std::string minutes = toGbk(minutesEdit->text()).value_or(std::string());
    // Checked only when ticked, since an unticked box stores empty text whatever it holds.
    // Example: 40000 is over kMaxHealthMinutes (35791), so it is refused and page 1 is shown.
    if (healthCheck->isChecked() && !healthMinutesFit(minutes)) {
        parts_.dialogs.message(this, QStringLiteral("提示"),
                               QStringLiteral("健康提醒的间隔最长为%1分钟，请输入一个较小的数字。设置没有保存。")
                                   .arg(SettingsStore::kMaxHealthMinutes),
                               Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
        selectPage(1);
        return false;
    }
    const QString ringText = ringEdit->text();
    // The prompt is stored as empty text, meaning no ring.
    const bool hasRing = ringText != ringPrompt();
    const auto ring = toGbk(hasRing ? ringText : QString());
    // The path is converted before any write, so a refusal leaves every file untouched.
    if (!ring) {
        parts_.dialogs.message(
            this, QStringLiteral("提示"),
            QStringLiteral("铃声文件的路径中有本程序无法保存的字符，请重新选择铃声文件。设置没有保存。"),
            Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
        selectPage(2);
        return false;
    }

    const SettingsStore& s = parts_.settings;
    // 1. Health reminder: stored, and the timer follows at once.
    const std::string storedMinutes = healthCheck->isChecked() ? minutes : std::string();
    if (!s.writeSettingText(SettingsStore::kHealthPeriodFile, storedMinutes)) {
        notSaved << QStringLiteral("健康提示");
    }
    // The timer is set even if the write failed, so it follows the box for this run. Example: "30"
    // gives 30 × 60000 = 1800000 ms.
    in_.health.setPeriod(healthPeriodFromText(storedMinutes));

    // 2. Ring.
    if (!s.writeSettingText(SettingsStore::kRingFile, *ring)) {
        notSaved << QStringLiteral("提醒铃声");
    }
    // loadStoredSettings fills the ring box from this edit at the next opening.
    parts_.panel.ringPathEdit->setText(hasRing ? ringText : QString());

    // 3. Skin, tested in this order; with none chosen nothing is written.
    static const std::array<size_t, 6> kOrder{4, 3, 1, 0, 5, 2}; // 白紫, 白蓝, 白绿, 白黑, 绿白青, 橙黄
    // The first checked button in kOrder is applied and the loop stops, so at most one skin is
    // applied per store.
    for (size_t i : kOrder) {
        if (skinButtons[i]->isChecked()) {
            if (!applySkin(gbk(skinNames()[i]), SkinCaller::SettingsWindow, parts_.panel, parts_.state, parts_.table)) {
                notSaved << QStringLiteral("背景皮肤");
            }
            break;
        }
    }

    // 4. Start with the desktop. The mirror file says "1" unless the entry could not be written.
    if (autostartCheck->isChecked()) {
        // If add fails, short-circuiting skips writing the mirror file; any other result of add
        // writes "1".
        if (in_.autostart.add() == Autostart::Result::Failed ||
            !s.writeSettingText(SettingsStore::kAutostartFile, "1")) {
            notSaved << QStringLiteral("开机时自动启动");
        }
    } else {
        // remove is called before the file is deleted, and both always run, so one failure does
        // not skip the other.
        const bool removed = in_.autostart.remove();
        if (!s.deleteSettingFile(SettingsStore::kAutostartFile) || !removed) {
            notSaved << QStringLiteral("开机时自动启动");
        }
    }

    // 5. Effect.
    if (const auto effect = effectTextFor(effectList->currentIndex())) {
        if (!s.writeSettingText(SettingsStore::kEffectFile, *effect)) {
            notSaved << QStringLiteral("关闭时特效");
        }
    }

    // 6. Close behaviour.
    const char* close = hideOnCloseButton->isChecked() ? "1" : exitOnCloseButton->isChecked() ? "2" : nullptr;
    if (close != nullptr && !s.writeSettingText(SettingsStore::kCloseBehaviourFile, close)) {
        notSaved << QStringLiteral("单击关闭主面板时");
    }

    // 7. Floating window.
    if (!s.writeSettingText(SettingsStore::kFloatingWindowFile, floatingCheck->isChecked() ? "1" : "")) {
        notSaved << QStringLiteral("自动显示悬浮窗");
    }

    // The school's timings; the scan and the lesson timer read them at their next use.
    if (!s.writeSettingText(SettingsStore::kLessonLengthFile, std::to_string(lessonLengthBox->value()))) {
        notSaved << QStringLiteral("每节课时长");
    }
    if (!s.writeSettingText(SettingsStore::kReminderLeadFile, std::to_string(reminderLeadBox->value()))) {
        notSaved << QStringLiteral("上课前提醒");
    }
    if (!s.writeSettingText(SettingsStore::kEndOfLessonRingFile, endOfLessonRingCheck->isChecked() ? "1" : "")) {
        notSaved << QStringLiteral("下课时提醒");
    }
    // True even when writes failed; those names are in notSaved for announce.
    return true;
}

// No failures gives a 2500 ms tray balloon; otherwise all failed names are joined with 、 into one
// warning.
void SettingsWindow::announce(const QStringList& notSaved) {
    if (notSaved.isEmpty()) {
        parts_.tray.showBalloon(QStringLiteral("提示"), QStringLiteral("设置成功"), 2500);
        return;
    }
    parts_.dialogs.message(this, QStringLiteral("提示"),
                           QStringLiteral("以下设置没能保存：%1\n请检查程序所在的文件夹是否可以写入，然后再设置一次。")
                               .arg(notSaved.join(QStringLiteral("、"))),
                           Dialogs::Buttons::Ok, Dialogs::Icon::Warning);
}

void SettingsWindow::apply() {
    QStringList notSaved;
    // A refused value has already been reported, so nothing is announced.
    if (!storeSettings(notSaved)) {
        return;
    }
    announce(notSaved);
    // Apply rests a moment; the window stays usable, and may even be closed meanwhile.
    QPointer<SettingsWindow> self(this);
    // Disabled for kApplyPauseMs so a second click does not store twice.
    applyButton->setEnabled(false);
    waitProcessingEvents(kApplyPauseMs);
    if (self.isNull()) {
        return;
    }
    applyButton->setEnabled(true);
}

void SettingsWindow::acceptAndStore() {
    QStringList notSaved;
    if (!storeSettings(notSaved)) {
        return;
    }
    // Told while the window is still up: the panel comes back only once the
    // teacher has read what could not be saved.
    announce(notSaved);
    // accept ends in done, which stops any preview; with WA_DeleteOnClose the window is then
    // deleted.
    accept();
}

// Drawn after the base paint, so the column covers the dialog background on the left; the child
// picture buttons paint over it.
void SettingsWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter p(this);
    p.drawPixmap(0, 0, column_);
}

} // namespace tidelark
