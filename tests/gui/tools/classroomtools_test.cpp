#include "gui/support/apphost.h"

#include "panel/trayicon.h"
#include "reminder/floatingstatuswindow.h"
#include "tools/classroomtools.h"
#include "tools/textdisplaywindow.h"

#include <QAction>
#include <QFileInfo>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <vector>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

int textWindows() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        count += qobject_cast<TextDisplayWindow*>(w) != nullptr && w->isVisible() ? 1 : 0;
    }
    return count;
}

} // namespace

class ClassroomToolsTest : public QObject {
    Q_OBJECT

private slots:
    void screenshotFromTheToolsMenu();
    void textDisplayFromTheToolsMenu();
    void toolsOnADisplayThatForbidsThem();
    void screenshotSaysWhereItWent();
};

void ClassroomToolsTest::screenshotFromTheToolsMenu() {
    AppHost host;
    Application& app = host.start(9, 5);
    host.clock.setTime(9, 5, 7);
    FloatingStatusWindow& f = app.floating();
    f.show();
    std::vector<bool> shownAtCapture;
    host.capture->onCapture = [&] {
        shownAtCapture.push_back(f.isVisible());
    };

    f.screenshotAction->trigger();

    // One look at the screen with the window up (to know when it has gone), then the picture without it.
    QCOMPARE(shownAtCapture, std::vector<bool>({true, false}));
    QVERIFY(f.isVisible());
    const QString file =
        QString::fromStdU16String((host.dir / "Desktop").u16string()) + QStringLiteral("/2026年12月14日9时5分7秒.jpg");
    QImageReader reader(file);
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    QCOMPARE(reader.size(), host.capture->size);
    QVERIFY(host.dialogs.asked().isEmpty());
}

void ClassroomToolsTest::screenshotSaysWhereItWent() {
    AppHost host;
    Application& app = host.start(9, 5);
    host.clock.setTime(9, 5, 7);
    const qsizetype balloonsBefore = app.tray().balloons().size();
    app.floating().screenshotAction->trigger();
    QCOMPARE(app.tray().balloons().size(), balloonsBefore + 1);
    QCOMPARE(app.tray().balloons().last().title, QStringLiteral("提示"));
    QCOMPARE(app.tray().balloons().last().text, QStringLiteral("屏幕快照已保存到桌面：2026年12月14日9时5分7秒.jpg"));
    QVERIFY(host.dialogs.asked().isEmpty());

    // A picture that could not be saved: the teacher is told why, and no balloon claims otherwise.
    std::filesystem::remove_all(host.dir / "Desktop");
    std::ofstream(host.dir / "Desktop") << "not a folder";
    host.clock.setTime(9, 6, 0);
    app.floating().screenshotAction->trigger();
    QCOMPARE(app.tray().balloons().size(), balloonsBefore + 1);
    QCOMPARE(host.dialogs.asked().size(), 1);
    QVERIFY(host.dialogs.asked().last().text.startsWith(QStringLiteral("屏幕快照无法保存到")));
}

void ClassroomToolsTest::textDisplayFromTheToolsMenu() {
    AppHost host;
    Application& app = host.start(9, 5);
    FloatingStatusWindow& f = app.floating();

    f.textDisplayAction->trigger();
    QPointer<TextDisplayWindow> first = app.tools().textDisplay();
    QVERIFY(first != nullptr);
    QVERIFY(first->isVisible());
    QVERIFY(first->isInputMode());

    // While a strip is open, "文本显示" brings it forward instead of opening another.
    first->editBox->setPlainText(QStringLiteral("请同学们翻到第35页"));
    first->okButton->click();
    f.textDisplayAction->trigger();
    QCOMPARE(app.tools().textDisplay(), first.data());
    QCOMPARE(textWindows(), 1);

    // "重新输入文本": this strip goes, a fresh window in input mode takes its place.
    first->reenterAction->trigger();
    QTRY_VERIFY(first.isNull());
    QPointer<TextDisplayWindow> second = app.tools().textDisplay();
    QVERIFY(second != nullptr);
    QVERIFY(second->isInputMode());
    QCOMPARE(second->editBox->toPlainText(), QString());
    QCOMPARE(textWindows(), 1);

    second->closeAction->trigger();
    QTRY_VERIFY(second.isNull());
    QCOMPARE(app.tools().textDisplay(), nullptr);
    f.textDisplayAction->trigger();
    QVERIFY(app.tools().textDisplay() != nullptr);
}

// On Wayland itself the screen cannot be read nor the strip laid across the top:
// the teacher is told so, and neither a blank picture nor a stray window is left.
void ClassroomToolsTest::toolsOnADisplayThatForbidsThem() {
    AppHost host;
    host.displayAllows = false;
    Application& app = host.start(9, 5);
    FloatingStatusWindow& f = app.floating();
    f.show();

    f.screenshotAction->trigger();
    QCOMPARE(host.capture->calls, 0);
    QVERIFY(!std::filesystem::exists(host.dir / "Desktop") || std::filesystem::is_empty(host.dir / "Desktop"));
    QVERIFY(f.isVisible());
    f.textDisplayAction->trigger();
    QCOMPARE(app.tools().textDisplay(), nullptr);
    QCOMPARE(textWindows(), 0);

    const QList<Dialogs::Asked> asked = host.dialogs.asked();
    QCOMPARE(asked.size(), 2);
    for (const Dialogs::Asked& a : asked) {
        QCOMPARE(a.title, QStringLiteral("提示"));
        QVERIFY2(a.text.contains(QStringLiteral("Wayland")), qPrintable(a.text));
    }
    QVERIFY(asked[0].text.contains(QStringLiteral("屏幕快照")));
    QVERIFY(asked[1].text.contains(QStringLiteral("文本显示")));
}

QTEST_MAIN(ClassroomToolsTest)
#include "classroomtools_test.moc"
