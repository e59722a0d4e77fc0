/*
 * Drives the settings window end to end inside an application started by AppHost. Each slot opens
 * the window from the panel, works its controls the way a teacher would, then checks what reached
 * the host's data folder, the panel, the tray balloons, the health timer, the lesson dialog and
 * the reminder scan. Answers for file pickers and message boxes are queued on host.dialogs before
 * the click that asks for them, and played rings are read back from host.ring. The layout checks
 * run from a data table: each row starts a fresh host and compares one control's geometry and
 * text.
 */
#include "gui/support/apphost.h"
#include "gui/support/windowchecks.h"

#include "lesson/lessoncontroller.h"
#include "lesson/startclassdialog.h"
#include "panel/mainpanel.h"
#include "panel/trayicon.h"
#include "reminder/floatingstatuswindow.h"
#include "reminder/schedulescan.h"
#include "settings/settingswindow.h"
#include "store/settingsstore.h"
#include "tools/healthreminder.h"
#include "ui/qtext.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <fstream>
#include <iterator>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

// Finds a control by its object name through findChild, which searches all descendants. A missing
// name calls qFatal, which aborts the whole test run rather than failing one slot, so a renamed
// control stops everything and prints the name it could not find. W defaults to QWidget, so
// layout() can read the geometry of any kind of control.
template <typename W = QWidget> W* control(SettingsWindow* w, const char* name) {
    auto* found = w->findChild<W*>(QString::fromUtf8(name));
    if (found == nullptr) {
        qFatal("no control %s", name);
    }
    return found;
}

// Opens the settings window from the panel's menu item, as the teacher would.
SettingsWindow* openFromMenu(Application& app) {
    // Triggering the menu action goes through the same slot the teacher's click reaches.
    // app.settingsWindow() returns null once the window has closed, as openingWithNoSettingsFiles
    // checks after OK.
    app.panel().settingsAction->trigger();
    return app.settingsWindow();
}

} // namespace

// Each private slot is one Qt test function. A slot ending in _data only adds rows, and the slot
// of the same name without the suffix runs once for each row, fetching its columns with QFETCH.
class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void pagesAndPictures();
    void openingWithNoSettingsFiles();
    void okWithoutAChangeWritesTheSameValuesBack();
    void minutesBoxLooks();
    void ringBox();
    void ringPathGbkCannotHoldIsRefused();
    void ringClearedThenOkBeforeItLosesTheFocus();
    void skinFromTheSettingsWindow_data();
    void skinFromTheSettingsWindow();
    void startWithTheDesktop();
    void healthReminderFollowsApply();
    void healthReminderWaitsForTheLessonsEnd();
    void tooManyMinutesAreRefused();
    void failedWritesAreReportedInsteadOfSuccess();
    void applyRestsAndTheWindowMayCloseMeanwhile();
    void cancelWritesNothing();
    void schoolTimingsReachTheReminders();
    void unusableTimingFilesShowTheDefaults_data();
    void unusableTimingFilesShowTheDefaults();
    void ringPreview();
};

void SettingsWindowTest::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
    // The row name is also the control's object name. The text defaults to empty for controls that
    // show none, such as the picture boxes. Each place is in the coordinates of the control's
    // parent, so the page controls below are measured from their page's corner, not the window's.
    const auto row = [](const char* name, QRect place, const char* text = "") {
        QTest::newRow(name) << QString::fromUtf8(name) << place << QString::fromUtf8(text);
    };
    row("图片框1", {0, 0, 130, 77});
    row("图形按钮背景皮肤", {0, 77, 130, 50});
    row("图形按钮健康提示", {0, 127, 130, 50});
    row("图形按钮提醒铃声", {0, 177, 130, 50});
    row("图形按钮其他设置", {0, 227, 130, 50});
    row("按钮确定", {24, 288, 80, 32}, "确定");
    row("按钮应用", {24, 336, 80, 32}, "应用");
    row("按钮取消", {24, 384, 80, 32}, "取消");
    // The negative y puts the top of the tab control above the window. pagesAndPictures relies on
    // this when it checks that the tab headers lie wholly above it.
    row("高级选择夹1", {130, -23, 554, 447});
    // Page controls, placed on their page.
    row("图片框白黑", {16, 32, 167, 122});
    row("图片框白绿", {192, 32, 167, 122});
    row("图片框橙黄", {368, 32, 167, 122});
    row("单选框白黑", {64, 176, 48, 24}, "白黑");
    row("单选框白绿", {248, 176, 48, 24}, "白绿");
    row("单选框橙黄", {432, 176, 48, 24}, "橙黄");
    row("图片框白蓝", {16, 224, 167, 122});
    row("图片框白紫", {192, 224, 167, 122});
    row("图片框绿白青", {368, 224, 167, 122});
    row("单选框白蓝", {64, 360, 48, 24}, "白蓝");
    row("单选框白紫", {248, 360, 48, 24}, "白紫");
    row("单选框绿白青", {424, 360, 64, 24}, "绿白青");
    row("选择框1", {146, 168, 220, 31}, "开启健康提醒功能");
    row("标签2", {142, 216, 30, 20}, "每");
    row("编辑框1", {179, 215, 59, 25}, "120");
    row("标签1", {237, 216, 160, 20}, "分钟提醒一次");
    row("编辑框铃声", {106, 211, 342, 25}, "单击右边按钮选择音乐文件");
    row("按钮浏览", {424, 213, 22, 21}, "…");
    row("按钮清空", {242, 376, 70, 32}, "清空");
    row("标签5", {29, 30, 32, 24}, "启动");
    row("图片框3", {72, 34, 480, 8});
    row("选择框3", {78, 60, 120, 24}, "自动显示悬浮窗");
    row("选择框2", {78, 103, 224, 24}, "开机时自动启动Tidelark");
    row("标签4", {29, 155, 32, 24}, "显示");
    row("图片框2", {78, 159, 480, 8});
    row("标签3", {94, 191, 80, 16}, "关闭时特效");
    row("组合框1", {183, 189, 95, 20}, "<<<无>>>");
    row("标签6", {32, 237, 110, 24}, "单击关闭主面板时");
    row("图片框4", {142, 242, 418, 8});
    row("单选框1", {74, 271, 216, 24}, "最小化到系统托盘区，不退出程序");
    row("单选框2", {74, 310, 216, 24}, "直接退出程序");
}

void SettingsWindowTest::layout() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    QFETCH(QString, text);
    AppHost host;
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    QVERIFY(w != nullptr);
    // The window has a fixed size of 689 by 450, so every geometry in the table is read against
    // that size.
    QCOMPARE(w->size(), QSize(689, 450));
    QWidget* c = control(w, name.toUtf8().constData());
    QCOMPARE(c->geometry(), place);
    // The shown text is read with the accessor that fits the control's type. Picture boxes match
    // none of these casts, so their text stays empty and their rows must give "".
    QString shown;
    if (auto* b = qobject_cast<QAbstractButton*>(c)) {
        shown = b->text();
    } else if (auto* l = qobject_cast<QLabel*>(c)) {
        shown = l->text();
    } else if (auto* e = qobject_cast<QLineEdit*>(c)) {
        shown = e->text();
    } else if (auto* box = qobject_cast<QComboBox*>(c)) {
        shown = box->currentText();
    }
    QCOMPARE(shown, text);
}

void SettingsWindowTest::pagesAndPictures() {
    AppHost host;
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    QVERIFY(w->isVisible());
    // The window is modal and the panel is hidden while it is open. Later slots check that the
    // panel shows again after OK or Cancel.
    QVERIFY(w->isModal());
    QVERIFY(!app.panel().isVisible());

    // The tab headers lie wholly above the window; the pages start at its top edge.
    QTabBar* headers = w->pages->tabBar();
    // Mapping the bottom edge of the tab bar into window coordinates gives y ≤ 0 only when the
    // whole bar sits above the window.
    QVERIFY(headers->mapTo(w, QPoint(0, headers->height())).y() <= 0);
    QCOMPARE(w->pages->widget(0)->mapTo(w, QPoint(0, 0)).y(), 0);
    QStringList titles;
    for (int i = 0; i < w->pages->count(); ++i) {
        titles << w->pages->tabText(i);
    }
    QCOMPARE(titles, (QStringList{"背景皮肤", "健康提示", "提醒铃声", "其他设置"}));

    static const char* const kPageNames[] = {"skins", "health", "ring", "other"};
    // Clicking each page button selects its page and marks that button alone. The inner loop
    // checks that the marked state is exclusive, for all four buttons.
    for (int page = 0; page < 4; ++page) {
        QTest::mouseClick(w->pageButtons[static_cast<size_t>(page)], Qt::LeftButton);
        QCOMPARE(w->pages->currentIndex(), page);
        for (int other = 0; other < 4; ++other) {
            QCOMPARE(w->pageButtons[static_cast<size_t>(other)]->isMarked(), other == page);
        }
        // The tab control reaches above the window on purpose, and 图片框4 is a rule that runs
        // one pixel past the edge by design; every other control shows whole.
        const QStringList cut = clippedControls(w, {"高级选择夹1", "图片框4"});
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
        // Saves one screenshot for each page, named after it, for example settings-ring.
        saveShot(w, QStringLiteral("settings-%1").arg(QLatin1String(kPageNames[page])));
    }
}

void SettingsWindowTest::openingWithNoSettingsFiles() {
    AppHost host;
    Application& app = host.start(9, 0);
    // The title strip's button opens it too; the panel steps aside without effect.
    app.panel().settingsButton->click();
    SettingsWindow* w = app.settingsWindow();
    QVERIFY(w != nullptr);
    QVERIFY(!app.panel().isVisible());

    QVERIFY(w->pageButtons[0]->isMarked());
    QCOMPARE(w->pages->currentIndex(), 0);
    for (QRadioButton* skin : w->skinButtons) {
        QVERIFY(!skin->isChecked());
    }
    QVERIFY(!w->healthCheck->isChecked());
    QCOMPARE(w->minutesEdit->text(), QStringLiteral("120"));
    QVERIFY(w->minutesEdit->isReadOnly());
    QCOMPARE(w->ringEdit->text(), QStringLiteral("单击右边按钮选择音乐文件"));
    // A grey of 128,128,128 marks the placeholder prompt. A real ring path shows in black, as
    // okWithoutAChangeWritesTheSameValuesBack and ringBox check.
    QCOMPARE(w->ringEdit->palette().color(QPalette::Text), QColor(128, 128, 128));
    QVERIFY(!w->autostartCheck->isChecked());
    // Index 2 of the effect list is the "<<<无>>>" entry, chosen when no effect file exists.
    QCOMPARE(w->effectList->currentIndex(), 2);
    QCOMPARE(w->effectList->currentText(), QStringLiteral("<<<无>>>"));
    QVERIFY(w->hideOnCloseButton->isChecked());
    QVERIFY(!w->exitOnCloseButton->isChecked());
    QVERIFY(!w->floatingCheck->isChecked());

    QPointer<SettingsWindow> window(w);
    QTest::mouseClick(w->okButton, Qt::LeftButton);
    // QTRY_VERIFY runs the event loop while it polls, so a deletion deferred to that loop still
    // clears the QPointer.
    QTRY_VERIFY(window.isNull());
    QVERIFY(app.panel().isVisible());
    QVERIFY(app.settingsWindow() == nullptr);
    // The close button no longer ends the program.
    const auto& d = host.dir;
    // OK with nothing changed still writes every settings file. The close-button file gets "1" for
    // the ticked hide-on-close button, and the rest are written empty. Boot operation.dll is not
    // created while autostart stays unticked.
    QCOMPARE(fileBytes(d / "exit SET.dll"), std::string("1"));
    QCOMPARE(fileBytes(d / "set.dll"), std::string());
    QCOMPARE(fileBytes(d / "music.dll"), std::string());
    QCOMPARE(fileBytes(d / "Special effects.dll"), std::string());
    QCOMPARE(fileBytes(d / "xfc.dll"), std::string());
    QVERIFY(!std::filesystem::exists(d / "Boot operation.dll"));
    QVERIFY(!app.panel().healthTimer->isActive());
    app.table().goToRecord(1);
    // Record 1 of the table holds the skin field; its name is looked up in GBK. With no skin
    // chosen the field stays empty.
    QCOMPARE(app.table().readText(gbk("皮肤")), std::string()); // no skin chosen, nothing written
    QCOMPARE(app.tray().balloons().last().title, QStringLiteral("提示"));
    QCOMPARE(app.tray().balloons().last().text, QStringLiteral("设置成功"));
    QCOMPARE(app.tray().balloons().last().msecs, 2500);

    // With hide-on-close chosen, the panel's close button hides the panel and asks the host for no
    // end, so endRequests stays 0.
    app.panel().closeButton->click();
    QCOMPARE(host.endRequests, 0);
}

void SettingsWindowTest::okWithoutAChangeWritesTheSameValuesBack() {
    AppHost host;
    const std::string ring = gbk("/home/老师/铃声/上课.mp3");
    // The ring path and the effect name are stored as GBK bytes. The loop after OK compares the
    // raw files byte for byte, so every value has to survive being read into the window and
    // written back.
    const std::vector<std::pair<const char*, std::string>> stored{
        {"set.dll", "45"},     {"music.dll", ring}, {"Special effects.dll", gbk("上下伸缩")},
        {"exit SET.dll", "2"}, {"xfc.dll", "1"},    {"Boot operation.dll", "1"}};
    {
        SettingsStore store(host.dir.path());
        for (const auto& [file, text] : stored) {
            store.writeSettingText(file, text);
        }
    }
    // The executable must exist for the autostart entry to be written; startWithTheDesktop shows
    // that without it only the mirror file appears.
    std::filesystem::create_directories(host.executable().parent_path());
    std::ofstream(host.executable()) << "#!/bin/sh\n";
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);

    QVERIFY(w->healthCheck->isChecked());
    QCOMPARE(w->minutesEdit->text(), QStringLiteral("45"));
    QVERIFY(!w->minutesEdit->isReadOnly());
    QCOMPARE(w->ringEdit->text(), QStringLiteral("/home/老师/铃声/上课.mp3"));
    QCOMPARE(w->ringEdit->palette().color(QPalette::Text), QColor(Qt::black));
    QVERIFY(w->autostartCheck->isChecked());
    // The stored effect name selects index 1 of the effect list.
    QCOMPARE(w->effectList->currentIndex(), 1);
    QVERIFY(w->exitOnCloseButton->isChecked());
    QVERIFY(!w->hideOnCloseButton->isChecked());
    QVERIFY(w->floatingCheck->isChecked());

    w->okButton->click();
    for (const auto& [file, text] : stored) {
        QCOMPARE(fileBytes(host.dir / file), text);
    }
    // 45 minutes × 60000 gives an interval of 2,700,000 ms.
    QCOMPARE(app.panel().healthTimer->interval(), 45 * 60000);
    QVERIFY(app.panel().healthTimer->isActive());
    QVERIFY(std::filesystem::exists(host.autostartFolder() / "Tidelark3.1104.desktop"));
}

void SettingsWindowTest::minutesBoxLooks() {
    AppHost host;
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    w->selectPage(1);
    // What the teacher sees inside the box, right of its digits, and on the bare page.
    const auto seen = [w](QWidget* on, QPoint at) {
        // Grabs the whole window and samples the pixel at the point given in the coordinates of
        // the widget `on`. The background lambda samples at {50, 12} inside the minutes box, past
        // its digits.
        return w->grab().toImage().pixelColor(on->mapTo(w, at));
    };
    const auto background = [&] {
        return seen(w->minutesEdit, {50, 12});
    };
    const QColor page = seen(w->pages->widget(1), {5, 5});

    QVERIFY(w->minutesEdit->isReadOnly());
    QVERIFY(!w->minutesEdit->hasFrame());
    // While health reminders are off, the box is read-only with no frame, and its background
    // matches the bare page.
    QCOMPARE(background(), page);

    QTest::mouseClick(w->healthCheck, Qt::LeftButton);
    QVERIFY(w->healthCheck->isChecked());
    QVERIFY(!w->minutesEdit->isReadOnly());
    QVERIFY(w->minutesEdit->hasFrame());
    QCOMPARE(background(), QColor(Qt::white));
    // Digits only.
    w->minutesEdit->clear();
    // The box takes digits only: the letter and the minus sign are dropped, so "9a0-5" leaves
    // "905".
    QTest::keyClicks(w->minutesEdit, QStringLiteral("9a0-5"));
    QCOMPARE(w->minutesEdit->text(), QStringLiteral("905"));

    QTest::mouseClick(w->healthCheck, Qt::LeftButton);
    QVERIFY(w->minutesEdit->isReadOnly());
    QVERIFY(!w->minutesEdit->hasFrame());
    QCOMPARE(background(), page);
}

void SettingsWindowTest::ringBox() {
    AppHost host;
    TempDir rings;
    host.ringFolder = rings.path();
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    const QString chosen = QString::fromStdString((rings / "早读.mp3").string());

    // With no ring yet the dialog opens among the rings that come with the program.
    host.dialogs.answerNextFile(chosen);
    w->browseButton->click();
    QCOMPARE(w->ringEdit->text(), chosen);
    QCOMPARE(host.dialogs.filesAsked().size(), 1);
    // The filter text uses a pipe between the description and the pattern. The folder is the
    // host's ring folder, because the box held no ring yet.
    QCOMPARE(host.dialogs.filesAsked().last().filter, QStringLiteral("mp3文件（*.mp3）|*.mp3"));
    QCOMPARE(host.dialogs.filesAsked().last().folder, QString::fromStdString(rings.path().string()));
    // A chosen ring reads in the normal text colour; the grey is the prompt's alone.
    QCOMPARE(w->ringEdit->palette().color(QPalette::Text), QColor(Qt::black));

    // A cancelled dialog keeps the ring the box holds; it opened where that ring is.
    TempDir elsewhere;
    const QString other = QString::fromStdString((elsewhere / "铃.mp3").string());
    w->ringEdit->setText(other);
    host.dialogs.answerNextFile(QString());
    w->browseButton->click();
    QCOMPARE(w->ringEdit->text(), other);
    // The picker opened in the folder of the ring already in the box, and the empty answer (a
    // cancel) left that ring in place.
    QCOMPARE(host.dialogs.filesAsked().last().folder, QString::fromStdString(elsewhere.path().string()));

    // 清空 empties the box; losing the focus while empty brings the prompt back.
    w->selectPage(2);
    // Focus events reach widgets only in the active window, so the window is activated and waited
    // for before the focus is moved.
    QApplication::setActiveWindow(w);
    QVERIFY(QTest::qWaitForWindowActive(w));
    w->ringEdit->setFocus();
    w->clearRingButton->click();
    QCOMPARE(w->ringEdit->text(), QString());
    w->ringEdit->setFocus();
    w->minutesEdit->setFocus(); // anywhere else
    // Moving the focus to the minutes box takes it away from the empty ring box. QTRY_COMPARE
    // gives the focus-out event time to arrive and put the grey prompt back.
    QTRY_COMPARE(w->ringEdit->text(), QStringLiteral("单击右边按钮选择音乐文件"));
    QCOMPARE(w->ringEdit->palette().color(QPalette::Text), QColor(128, 128, 128));

    w->ringEdit->setText(chosen);
    w->applyButton->click();
    // music.dll holds the path's GBK bytes. toGbk returns an optional, and value() here assumes
    // the path converts. The panel's ring field shows the same path after Apply.
    QCOMPARE(fileBytes(host.dir / "music.dll"), toGbk(chosen).value());
    QCOMPARE(app.panel().ringPathEdit->text(), chosen);
}

void SettingsWindowTest::ringPathGbkCannotHoldIsRefused() {
    AppHost host;
    {
        SettingsStore store(host.dir.path());
        store.writeSettingText("music.dll", gbk("/home/t/上课.mp3"));
    }
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    const QString unsaveable = QStringLiteral("/home/t/\U0001F514 ring.mp3"); // a bell sign: not in GBK

    // Chosen in the dialog: refused at once, the box keeps the ring.
    host.dialogs.answerNextFile(unsaveable);
    w->browseButton->click();
    QCOMPARE(w->ringEdit->text(), QStringLiteral("/home/t/上课.mp3"));
    // One message box explains the refusal, and the box still holds the ring read from music.dll.
    QCOMPARE(host.dialogs.asked().size(), 1);
    QVERIFY(host.dialogs.asked().last().text.contains(QStringLiteral("铃声设置没有改变")));

    // Typed into the box: OK refuses, nothing is written and the window stays.
    w->ringEdit->setText(unsaveable);
    // Ticking the floating window as well shows that a refused ring blocks every write: xfc.dll
    // must stay absent afterwards.
    w->floatingCheck->setChecked(true);
    w->okButton->click();
    QCOMPARE(host.dialogs.asked().size(), 2);
    QCOMPARE(host.dialogs.asked().last().title, QStringLiteral("提示"));
    // The window stays open after the refusal, and the panel keeps its old ring.
    QVERIFY(app.settingsWindow() != nullptr);
    QCOMPARE(fileBytes(host.dir / "music.dll"), gbk("/home/t/上课.mp3"));
    QVERIFY(!std::filesystem::exists(host.dir / "xfc.dll"));
    QCOMPARE(app.panel().ringPathEdit->text(), QStringLiteral("/home/t/上课.mp3"));
}

void SettingsWindowTest::ringClearedThenOkBeforeItLosesTheFocus() {
    AppHost host;
    {
        SettingsStore store(host.dir.path());
        store.writeSettingText("music.dll", "/home/t/ring.mp3");
    }
    Application& app = host.start(9, 0);
    QCOMPARE(app.panel().ringPathEdit->text(), QStringLiteral("/home/t/ring.mp3"));
    SettingsWindow* w = openFromMenu(app);
    w->clearRingButton->click();
    // OK is clicked while the cleared box still has the focus, so no focus-out has put the prompt
    // back. The empty text is what gets saved, and the panel's ring field empties too.
    w->okButton->click(); // by the keyboard's way: the box never lost the focus
    QCOMPARE(fileBytes(host.dir / "music.dll"), std::string());
    QCOMPARE(app.panel().ringPathEdit->text(), QString());
}

void SettingsWindowTest::skinFromTheSettingsWindow_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("colourName");
    QTest::addColumn<QColor>("headline");
    // The columns are the skin's index in skinNames, the text-colour name the state keeps for that
    // skin, and the headline colour the panel's label should take.
    QTest::newRow("白蓝") << 3 << QStringLiteral("白色") << QColor(Qt::white);
    QTest::newRow("绿白青") << 5 << QStringLiteral("黑色") << QColor(Qt::black);
}

void SettingsWindowTest::skinFromTheSettingsWindow() {
    QFETCH(int, index);
    QFETCH(QString, colourName);
    QFETCH(QColor, headline);
    AppHost host;
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    const QString name = QString::fromUtf8(SettingsWindow::skinNames()[static_cast<size_t>(index)]);
    // The preview shows the very picture the panel will take.
    const QImage preview = w->skinPreviews[static_cast<size_t>(index)]->pixmap().toImage();
    QCOMPARE(preview.size(), QSize(167, 122));

    // Clicking the preview picture, not the radio button, must check that skin's radio button.
    QTest::mouseClick(w->skinPreviews[static_cast<size_t>(index)], Qt::LeftButton);
    QVERIFY(w->skinButtons[static_cast<size_t>(index)]->isChecked());
    w->okButton->click();

    app.table().goToRecord(1);
    // The chosen skin's name is stored in GBK in record 1, shown in the panel's skin field and
    // applied as the panel's background.
    QCOMPARE(app.table().readText(gbk("皮肤")), toGbk(name).value());
    QCOMPARE(app.panel().skinEdit->text(), name);
    QCOMPARE(app.panel().backgroundSkin(), name);
    QCOMPARE(fromGbk(app.state().skinTextColour), colourName);
    QCOMPARE(app.panel().headlineLabel->palette().color(QPalette::WindowText), headline);
    const QImage panel = app.panel().grab().toImage().scaled(167, 122, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Sampled where no control covers the panel's background.
    const QColor a = preview.pixelColor(3, 40);
    const QColor b = panel.pixelColor(3, 40);
    // The summed red, green and blue difference must stay under 30. The scaled grab is smoothed,
    // so exact equality is not expected; a different skin would differ by far more.
    QVERIFY2(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 30,
             qPrintable(QStringLiteral("%1 vs %2").arg(a.name(), b.name())));
}

void SettingsWindowTest::startWithTheDesktop() {
    AppHost host;
    Application& app = host.start(9, 0);
    const auto entry = host.autostartFolder() / "Tidelark3.1104.desktop";

    // The program's file is not called Tidelark3.1104: the mirror says "1", nothing is registered.
    SettingsWindow* w = openFromMenu(app);
    w->autostartCheck->setChecked(true);
    w->okButton->click();
    // The mirror file records the tick even when no desktop entry can be registered.
    QCOMPARE(fileBytes(host.dir / "Boot operation.dll"), std::string("1"));
    QVERIFY(!std::filesystem::exists(entry));

    // With the executable in place the entry starts it.
    std::filesystem::create_directories(host.executable().parent_path());
    std::ofstream(host.executable()) << "#!/bin/sh\n";
    w = openFromMenu(app);
    QVERIFY(w->autostartCheck->isChecked());
    w->okButton->click();
    // The entry's Exec line must name the host's executable in full, on a line of its own.
    QVERIFY(fileBytes(entry).find("\nExec=" + host.executable().string() + "\n") != std::string::npos);

    // Unticked: the entry and the mirror go.
    w = openFromMenu(app);
    w->autostartCheck->setChecked(false);
    w->okButton->click();
    QVERIFY(!std::filesystem::exists(entry));
    QVERIFY(!std::filesystem::exists(host.dir / "Boot operation.dll"));
    // And again, with nothing left to remove: no complaint.
    w = openFromMenu(app);
    // Saving with autostart unticked and nothing left to remove still reports success and raises
    // no message box.
    w->okButton->click();
    QCOMPARE(app.tray().balloons().last().text, QStringLiteral("设置成功"));
    QVERIFY(host.dialogs.asked().isEmpty());
}

void SettingsWindowTest::healthReminderFollowsApply() {
    AppHost host;
    Application& app = host.start(9, 0);
    QTimer* timer = app.panel().healthTimer;
    QVERIFY(!timer->isActive());

    SettingsWindow* w = openFromMenu(app);
    // Clicking the check box turns reminders on with the box's default of 120 minutes.
    w->healthCheck->click();
    w->okButton->click();
    // "120" stays in the box: every two hours.
    QCOMPARE(fileBytes(host.dir / "set.dll"), std::string("120"));
    QVERIFY(timer->isActive());
    // 120 minutes × 60000 gives 7,200,000 ms.
    QCOMPARE(timer->interval(), 7'200'000);

    // Each firing asks the teacher to rest, and the timer keeps running.
    QMetaObject::invokeMethod(timer, "timeout");
    QMetaObject::invokeMethod(timer, "timeout");
    QCOMPARE(host.dialogs.asked().size(), 2);
    const Dialogs::Asked& box = host.dialogs.asked().last();
    QCOMPARE(box.title, QStringLiteral("提示"));
    QCOMPARE(box.text, QStringLiteral("休息一下，做下眼保健操吧！"));
    QCOMPARE(box.icon, Dialogs::Icon::Information);
    QCOMPARE(box.buttons, Dialogs::Buttons::Ok);
    QVERIFY(timer->isActive());

    // An emptied box stores the empty text: the reminder is off.
    w = openFromMenu(app);
    QVERIFY(w->healthCheck->isChecked());
    w->minutesEdit->clear();
    w->okButton->click();
    // With the box cleared, set.dll is written empty and the timer stops. Reopened, the window
    // shows the box unticked with the default 120 again.
    QCOMPARE(fileBytes(host.dir / "set.dll"), std::string());
    QVERIFY(!timer->isActive());
    w = openFromMenu(app);
    QVERIFY(!w->healthCheck->isChecked());
    QCOMPARE(w->minutesEdit->text(), QStringLiteral("120"));
    w->close();
}

void SettingsWindowTest::healthReminderWaitsForTheLessonsEnd() {
    AppHost host;
    {
        SettingsStore store(host.dir.path());
        store.writeSettingText("set.dll", "30");
    }
    Application& app = host.start(9, 0);
    QTimer* timer = app.panel().healthTimer;
    // Starting a lesson through the panel and the lesson dialog pauses the health timer while the
    // floating window reports the lesson running.
    app.panel().startLessonButton->click();
    app.lesson().dialog()->startButton->click();
    QVERIFY(app.floating().isLessonRunning());
    QVERIFY(!timer->isActive());

    // The panel brought back during the lesson: Apply stores the period, the timer waits.
    app.panel().show();
    SettingsWindow* w = openFromMenu(app);
    w->minutesEdit->setText(QStringLiteral("60"));
    w->okButton->click();
    QCOMPARE(fileBytes(host.dir / "set.dll"), std::string("60"));
    // Saving during the lesson stores the new period but leaves the timer stopped.
    QVERIFY(!timer->isActive());
    // A firing that was already on its way shows nothing during the lesson.
    QMetaObject::invokeMethod(timer, "timeout");
    QVERIFY(host.dialogs.asked().isEmpty());

    app.lesson().endLesson();
    QVERIFY(!app.floating().isLessonRunning());
    // Ending the lesson restarts the timer with the saved period: 60 × 60000 = 3,600,000 ms.
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 3'600'000);
}

void SettingsWindowTest::tooManyMinutesAreRefused() {
    AppHost host;
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    w->healthCheck->click();
    // QTimer takes its interval as an int of milliseconds. 35792 × 60000 = 2,147,520,000 exceeds
    // the int maximum of 2,147,483,647, while 35791 × 60000 = 2,147,460,000 fits, so 35791 is the
    // limit the message names.
    w->minutesEdit->setText(QStringLiteral("35792"));
    w->floatingCheck->setChecked(true);
    w->applyButton->click();
    QCOMPARE(host.dialogs.asked().size(), 1);
    QVERIFY(host.dialogs.asked().last().text.contains(QStringLiteral("35791")));
    // The refusal turns the window to the health page, where the bad value is, and leaves Apply
    // usable.
    QCOMPARE(w->pages->currentIndex(), 1);
    QVERIFY(w->applyButton->isEnabled());
    // OK is refused in the same way: a second message box appears and the window stays open.
    w->okButton->click();
    QCOMPARE(host.dialogs.asked().size(), 2);
    QVERIFY(app.settingsWindow() == w);
    QVERIFY(!std::filesystem::exists(host.autostartFolder()));
    // Nothing at all is written, not even the floating window's tick or the autostart folder, so
    // the checks run before any write.
    for (const char* file : {"set.dll", "music.dll", "xfc.dll", "Special effects.dll", "exit SET.dll"}) {
        QVERIFY2(!std::filesystem::exists(host.dir / file), file);
    }
    QVERIFY(app.tray().balloons().isEmpty() || app.tray().balloons().last().text != QStringLiteral("设置成功"));

    // The longest period that fits is taken.
    w->minutesEdit->setText(QStringLiteral("35791"));
    w->okButton->click();
    QCOMPARE(fileBytes(host.dir / "set.dll"), std::string("35791"));
    QCOMPARE(app.panel().healthTimer->interval(), 35791 * 60000);
}

void SettingsWindowTest::failedWritesAreReportedInsteadOfSuccess() {
    AppHost host;
    Application& app = host.start(9, 0);
    const qsizetype balloonsBefore = app.tray().balloons().size();
    // Folders where two settings files belong: those two writes fail.
    std::filesystem::create_directories(host.dir / "set.dll");
    std::filesystem::create_directories(host.dir / "xfc.dll");
    SettingsWindow* w = openFromMenu(app);
    w->floatingCheck->setChecked(true);
    w->okButton->click();
    // The window still closes, but without the success balloon. One message box names the settings
    // that failed, health and the floating window, and leaves out the ring, which was written.
    QVERIFY(app.settingsWindow() == nullptr);
    QCOMPARE(app.tray().balloons().size(), balloonsBefore);
    QCOMPARE(host.dialogs.asked().size(), 1);
    const QString text = host.dialogs.asked().last().text;
    QVERIFY2(text.contains(QStringLiteral("健康提示")) && text.contains(QStringLiteral("自动显示悬浮窗")),
             qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("提醒铃声")), qPrintable(text));
    // The others were stored.
    QCOMPARE(fileBytes(host.dir / "exit SET.dll"), std::string("1"));
}

void SettingsWindowTest::applyRestsAndTheWindowMayCloseMeanwhile() {
    AppHost host;
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    QPointer<SettingsWindow> window(w);
    w->effectList->setCurrentIndex(0);

    bool applyRested = false;
    bool okUsable = false;
    // The shot fires after 300 ms, while Apply is still resting. It records that Apply is disabled
    // and OK still enabled, then closes the window with Cancel. Apply's click returns only after
    // this has run, which is why the flags can be checked straight after it.
    QTimer::singleShot(300, [&] {
        applyRested = !window->applyButton->isEnabled();
        okUsable = window->okButton->isEnabled();
        window->cancelButton->click(); // closed during the rest
    });
    w->applyButton->click();
    // Apply came back without touching the window, which is gone.
    QVERIFY(applyRested);
    QVERIFY(okUsable);
    // The window closed during the rest and Apply came back without touching it; the effect at
    // index 0 was still saved with its success balloon.
    QVERIFY(window.isNull());
    QVERIFY(app.settingsWindow() == nullptr);
    QVERIFY(app.panel().isVisible());
    QCOMPARE(fileBytes(host.dir / "Special effects.dll"), gbk("渐隐渐现"));
    QCOMPARE(app.tray().balloons().last().text, QStringLiteral("设置成功"));

    // Left open, Apply comes back to life after its rest.
    w = openFromMenu(app);
    w->applyButton->click();
    // With the window left open, Apply is enabled again by the time its click returns.
    QVERIFY(w->applyButton->isEnabled());
    QVERIFY(w->isVisible());
    w->close();
}

void SettingsWindowTest::cancelWritesNothing() {
    AppHost host;
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    QPointer<SettingsWindow> window(w);
    w->floatingCheck->setChecked(true);
    w->cancelButton->click();
    QTRY_VERIFY(window.isNull());
    QVERIFY(app.panel().isVisible());
    // Cancel discards the ticked floating window: xfc.dll is never created and the panel shows
    // again.
    QVERIFY(!std::filesystem::exists(host.dir / "xfc.dll"));
}

void SettingsWindowTest::schoolTimingsReachTheReminders() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 10, 0, 1)});
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    // No files yet: the timings the program always had, and no ring at the end of a lesson.
    QCOMPARE(w->lessonLengthBox->value(), 40);
    QCOMPARE(w->reminderLeadBox->value(), 5);
    QVERIFY(!w->endOfLessonRingCheck->isChecked());
    // The boxes only accept lessons of 30 to 60 minutes and leads of 1 to 15 minutes.
    QCOMPARE(w->lessonLengthBox->minimum(), 30);
    QCOMPARE(w->lessonLengthBox->maximum(), 60);
    QCOMPARE(w->reminderLeadBox->minimum(), 1);
    QCOMPARE(w->reminderLeadBox->maximum(), 15);
    QCOMPARE(w->endOfLessonRingCheck->text(), QStringLiteral("下课时提醒"));

    w->selectPage(3);
    w->lessonLengthBox->setValue(45);
    w->reminderLeadBox->setValue(3);
    w->endOfLessonRingCheck->setChecked(true);
    w->okButton->click();
    QCOMPARE(fileBytes(host.dir / "lesson length.dll"), std::string("45"));
    QCOMPARE(fileBytes(host.dir / "reminder lead.dll"), std::string("3"));
    QCOMPARE(fileBytes(host.dir / "end ring.dll"), std::string("1"));

    // Opened again, the window shows what is stored.
    w = openFromMenu(app);
    QCOMPARE(w->lessonLengthBox->value(), 45);
    QCOMPARE(w->reminderLeadBox->value(), 3);
    QVERIFY(w->endOfLessonRingCheck->isChecked());
    w->cancelButton->click();

    // The reminder follows the lead: none at 9:55, the toast at 9:57 in the lead's words.
    ToastClicker toasts;
    // The class starts at 10:00. With a lead of 3, the 9:55 tick raises nothing and the 9:57 tick
    // raises the toast.
    host.clock.setTime(9, 55);
    app.scan().onTimerTick();
    QCOMPARE(toasts.messages, QStringList());
    host.clock.setTime(9, 57);
    app.scan().onTimerTick();
    QCOMPARE(toasts.messages, QStringList{QStringLiteral("3分钟后开始上课\n上课班级：【16班】")});

    // The lesson dialog counts to 45 minutes after the start.
    host.clock.setTime(10, 5);
    app.panel().startLessonButton->click();
    QCOMPARE(app.lesson().dialog()->lessonTimeEdit->text(), QStringLiteral("40"));
}

void SettingsWindowTest::unusableTimingFilesShowTheDefaults_data() {
    QTest::addColumn<QByteArray>("stored");
    // The same bytes go into all three timing files. "90" is above both maximums, "0" is below
    // both minimums, and the last three rows are not whole numbers the boxes accept.
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("too long a lesson, too long a lead") << QByteArray("90");
    QTest::newRow("too short") << QByteArray("0");
    QTest::newRow("not a number") << QByteArray("abc");
    QTest::newRow("a negative number") << QByteArray("-5");
    QTest::newRow("a fraction") << QByteArray("4.5");
}

void SettingsWindowTest::unusableTimingFilesShowTheDefaults() {
    QFETCH(QByteArray, stored);
    AppHost host;
    host.storeClasses({classLine(1, "16班", 10, 0, 1)});
    for (const char* file : {"lesson length.dll", "reminder lead.dll", "end ring.dll"}) {
        // Written in binary mode, so the bytes reach the file as they are.
        std::ofstream(host.dir / file, std::ios::binary) << stored.toStdString();
    }
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    QCOMPARE(w->lessonLengthBox->value(), 40);
    QCOMPARE(w->reminderLeadBox->value(), 5);
    QVERIFY(!w->endOfLessonRingCheck->isChecked());
    w->cancelButton->click();

    // The reminders keep the program's own timings.
    ToastClicker toasts;
    host.clock.setTime(9, 55);
    app.scan().onTimerTick();
    // With the default lead of 5, the 10:00 class is announced at 9:55.
    QCOMPARE(toasts.messages, QStringList{QStringLiteral("5分钟后开始上课\n上课班级：【16班】")});
    host.clock.setTime(9, 50);
    app.panel().startLessonButton->click();
    // With the default 40 minutes, the lesson ends at 10:40. At 9:50 that leaves 50 minutes.
    QCOMPARE(app.lesson().dialog()->lessonTimeEdit->text(), QStringLiteral("50"));
}

void SettingsWindowTest::ringPreview() {
    AppHost host;
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    w->selectPage(2);
    QCOMPARE(w->previewButton->text(), QStringLiteral("试听"));
    // Nothing chosen: nothing to hear.
    QVERIFY(!w->previewButton->isEnabled());
    QVERIFY(w->previewButton->geometry().left() >= w->ringEdit->geometry().right());

    const QString chosen = QStringLiteral("/home/老师/铃声/上课.mp3");
    host.dialogs.answerNextFile(chosen);
    w->browseButton->click();
    QVERIFY(w->previewButton->isEnabled());

    // Once to hear it, again to stop it; through the program's own ring.
    w->previewButton->click();
    QCOMPARE(host.ring->played, QStringList{chosen});
    QCOMPARE(w->previewButton->text(), QStringLiteral("停止"));
    const int stopsBefore = host.ring->stops;
    w->previewButton->click();
    QCOMPARE(host.ring->stops, stopsBefore + 1);
    QCOMPARE(w->previewButton->text(), QStringLiteral("试听"));
    QCOMPARE(host.ring->played.size(), 1);

    // Another ring chosen while one plays: the old one stops.
    w->previewButton->click();
    // Changing the ring text while a preview plays stops it and resets the button.
    w->ringEdit->setText(QStringLiteral("/home/老师/铃声/下课.mp3"));
    QCOMPARE(host.ring->stops, stopsBefore + 2);
    QCOMPARE(w->previewButton->text(), QStringLiteral("试听"));

    // A ring still playing ends with the window; nothing is stored by the preview.
    w->previewButton->click();
    QCOMPARE(host.ring->played.last(), QStringLiteral("/home/老师/铃声/下课.mp3"));
    QPointer<SettingsWindow> window(w);
    // Cancel while the preview plays stops the ring as the window closes. The preview writes no
    // music.dll and leaves the panel's ring empty.
    w->cancelButton->click();
    QTRY_VERIFY(window.isNull());
    QCOMPARE(host.ring->stops, stopsBefore + 3);
    QVERIFY(!std::filesystem::exists(host.dir / "music.dll"));
    QVERIFY(app.panel().ringPathEdit->text().isEmpty());
}

// QTEST_MAIN supplies main: it creates the application object and runs every private slot. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsWindowTest)
#include "settingswindow_test.moc"
