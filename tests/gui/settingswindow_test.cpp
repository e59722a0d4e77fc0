/*
 * Tests the settings window that opens from the main panel's settings action. Each test starts a
 * fresh application host, triggers the menu action and looks up controls by their object names.
 * The data-driven layout test compares every named control's geometry and visible text with a
 * table of expected values. pagesAndPictures checks that the dialog is modal, hides the panel and
 * has its tab headers pushed above its own top edge. It then clicks each side button in turn,
 * checks which page and button become active, looks for clipped controls and saves a screenshot of
 * each page.
 */
#include "apphost.h"
#include "windowchecks.h"

#include "panel/mainpanel.h"
#include "panel/trayicon.h"
#include "settings/healthreminder.h"
#include "settings/settingsstore.h"
#include "settings/settingswindow.h"
#include "ui/qtext.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <fstream>
#include <iterator>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

// Reads the whole file in binary mode, so line endings reach the string untranslated.
[[maybe_unused]] std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Finds a child by its UTF-8 object name and stops the whole test run with qFatal when it is
// absent, so callers can use the pointer without a null check.
template <typename W = QWidget> W* control(SettingsWindow* w, const char* name) {
    auto* found = w->findChild<W*>(QString::fromUtf8(name));
    if (found == nullptr) {
        qFatal("no control %s", name);
    }
    return found;
}

// Opens the settings window from the panel's menu item, as the teacher would.
SettingsWindow* openFromMenu(Application& app) {
    // Returns whatever window the application reports after the action runs; layout checks that
    // result for null.
    app.panel().settingsAction->trigger();
    return app.settingsWindow();
}

} // namespace

class SettingsWindowTest : public QObject {
    Q_OBJECT

private slots:
    void layout_data();
    void layout();
    void pagesAndPictures();
};

// Each row is named after the control's object name. The rect is the geometry relative to the
// control's parent, and text is left empty for controls that show none, such as picture frames.
void SettingsWindowTest::layout_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("text");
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
    // The negative top puts the tab headers above the window's client area, which pagesAndPictures
    // relies on.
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
    // Each data row builds its own host, so no state carries over from one row to the next.
    AppHost host;
    Application& app = host.start(9, 0);
    SettingsWindow* w = openFromMenu(app);
    QVERIFY(w != nullptr);
    QCOMPARE(w->size(), QSize(689, 450));
    QWidget* c = control(w, name.toUtf8().constData());
    QCOMPARE(c->geometry(), place);
    // shown stays empty for any widget that is not a button, label, line edit or combo box, so
    // rows for those widgets, such as 图片框1, must expect "".
    QString shown;
    // QAbstractButton covers the push buttons, check boxes and radio buttons in the table alike.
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
    QVERIFY(w->isModal());
    QVERIFY(!app.panel().isVisible());

    // The tab headers lie wholly above the window; the pages start at its top edge.
    QTabBar* headers = w->pages->tabBar();
    // Maps the tab bar's bottom edge into window coordinates; a y of 0 or less means no part of
    // the headers shows.
    QVERIFY(headers->mapTo(w, QPoint(0, headers->height())).y() <= 0);
    QCOMPARE(w->pages->widget(0)->mapTo(w, QPoint(0, 0)).y(), 0);
    QStringList titles;
    for (int i = 0; i < w->pages->count(); ++i) {
        titles << w->pages->tabText(i);
    }
    QCOMPARE(titles, (QStringList{"背景皮肤", "健康提示", "提醒铃声", "其他设置"}));

    // These names only label the screenshots, for example settings-health for page 1.
    static const char* const kPageNames[] = {"skins", "health", "ring", "other"};
    for (int page = 0; page < 4; ++page) {
        // The side buttons are indexed in the same order as the tabs, so button i must select page
        // i.
        QTest::mouseClick(w->pageButtons[static_cast<size_t>(page)], Qt::LeftButton);
        QCOMPARE(w->pages->currentIndex(), page);
        // Exactly one button is marked: the one that was just clicked.
        for (int other = 0; other < 4; ++other) {
            QCOMPARE(w->pageButtons[static_cast<size_t>(other)]->isMarked(), other == page);
        }
        // The tab control reaches above the window on purpose, and 图片框4 is a rule that runs
        // one pixel past the edge by design; every other control shows whole.
        const QStringList cut = clippedControls(w, {"高级选择夹1", "图片框4"});
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
        saveShot(w, QStringLiteral("settings-%1").arg(QLatin1String(kPageNames[page])));
    }
}

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(SettingsWindowTest)
#include "settingswindow_test.moc"
