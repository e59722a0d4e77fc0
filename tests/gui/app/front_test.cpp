// Runs on a real desktop (Xvfb with openbox and trayer, see tests/support/on-desktop.sh;
// once more with a compositing manager, once more under KWin): every box the teacher must
// answer and every window the program opens comes up in front of the always-on-top panel
// and floating window with the focus, a second launch brings the running copy forward,
// the first balloon points at the tray icon, and the screenshot leaves the program out.

#include "gui/support/apphost.h"

#include "lesson/lessoncontroller.h"
#include "lesson/startclassdialog.h"
#include "online/updatedownloadwindow.h"
#include "panel/mainpanel.h"
#include "panel/trayicon.h"
#include "platform/screencapture.h"
#include "platform/singleinstance.h"
#include "reminder/floatingstatuswindow.h"
#include "schedule/scheduleeditor.h"
#include "schedule/specialdaysdialog.h"
#include "settings/settingswindow.h"
#include "support/loopbackserver.h"
#include "support/runprogram.h"
#include "tools/healthreminder.h"
#include "tools/textdisplaywindow.h"

#include <QAction>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImageReader>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QWindow>

#include <functional>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

constexpr int kWindowManagerMs = 30000; // room far above what a window manager needs, however busy

// The window ids xprop reads from a window property, in their order.
QList<WId> windowIds(const QStringList& xpropArguments) {
    QList<WId> ids;
    const QString out = runProgram(QStringLiteral("xprop"), xpropArguments);
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (auto it = hex.globalMatch(out.section(QLatin1Char('#'), 1)); it.hasNext();) {
        ids << it.next().captured(0).toULongLong(nullptr, 16);
    }
    return ids;
}

QList<WId> windowsOf(WId window, const char* property) {
    return windowIds({QStringLiteral("-id"), QString::number(window), QString::fromLatin1(property)});
}

QList<WId> rootWindows(const char* property) {
    return windowIds({QStringLiteral("-root"), QString::fromLatin1(property)});
}

// The X window of `w` as it is now: Qt makes a new one when a hidden window is shown
// again after its always-on-top hint changed, and only the QWindow learns its number.
WId nativeId(const QWidget* w) {
    return w->windowHandle() != nullptr ? w->windowHandle()->winId() : w->winId();
}

// The program's windows a window manager knows, other than `except`.
QList<WId> otherProgramWindows(const QWidget* except) {
    QList<WId> ids;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != except && w->isVisible() && w->testAttribute(Qt::WA_WState_Created) &&
            !w->windowFlags().testFlag(Qt::BypassWindowManagerHint) && w->windowType() != Qt::Popup &&
            w->windowType() != Qt::ToolTip && !w->inherits("QSystemTrayIconSys") && !w->inherits("QBalloonTip")) {
            ids << nativeId(w);
        }
    }
    return ids;
}

// Whether `box` is above every other window of the program in the window manager's
// stacking order, and holds the focus.
QString whyNotInFront(const QWidget* box, bool withFocus = true) {
    const QList<WId> stacking = rootWindows("_NET_CLIENT_LIST_STACKING");
    const qsizetype boxAt = stacking.indexOf(nativeId(box));
    if (boxAt < 0) {
        return QStringLiteral("not managed yet");
    }
    for (const WId other : otherProgramWindows(box)) {
        if (stacking.indexOf(other) > boxAt) {
            return QStringLiteral("under window 0x%1").arg(other, 0, 16);
        }
    }
    if (withFocus && !rootWindows("_NET_ACTIVE_WINDOW").contains(nativeId(box))) {
        return QStringLiteral("without the focus");
    }
    return {};
}

// Whether `w` is above `other` in the window manager's stacking order.
QString whyNotAbove(const QWidget* w, const QWidget* other) {
    const QList<WId> stacking = rootWindows("_NET_CLIENT_LIST_STACKING");
    const qsizetype at = stacking.indexOf(nativeId(w));
    if (at < 0) {
        return QStringLiteral("not managed");
    }
    return stacking.indexOf(nativeId(other)) > at ? QStringLiteral("under window 0x%1").arg(nativeId(other), 0, 16)
                                                  : QString();
}

// Whether the window manager was told that `w` belongs to the program (WM_TRANSIENT_FOR
// names the program's window group, or one of its windows), so that it keeps `w` above it.
bool belongsToTheProgram(const QWidget* w) {
    const QList<WId> owner = windowsOf(nativeId(w), "WM_TRANSIENT_FOR");
    if (owner.isEmpty()) {
        return false;
    }
    if (windowsOf(nativeId(w), "WM_CLIENT_LEADER") == owner) {
        return true;
    }
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other != w && other->windowHandle() != nullptr && owner.contains(nativeId(other))) {
            return true;
        }
    }
    return false;
}

// Whether `w` is on the screen: mapped, not minimised.
bool viewable(const QWidget* w) {
    return runProgram(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(nativeId(w))})
        .contains(QStringLiteral("IsViewable"));
}

bool managed(const QWidget* w) {
    return rootWindows("_NET_CLIENT_LIST_STACKING").contains(nativeId(w));
}

// With TIDELARK_SHOTS set to a directory, saves the whole screen there, as the teacher sees it.
void saveScreen(const QString& name) {
    const QString dir = qEnvironmentVariable("TIDELARK_SHOTS");
    if (!dir.isEmpty()) {
        QTest::qWait(500); // drawn, and faded in where a compositor does that
        makeScreenCapture()->capturePrimaryScreen().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }
}

QDialog* boxUp() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if ((qobject_cast<QMessageBox*>(w) != nullptr || qobject_cast<QFileDialog*>(w) != nullptr ||
             qobject_cast<QColorDialog*>(w) != nullptr) &&
            w->isVisible()) {
            return static_cast<QDialog*>(w);
        }
    }
    return nullptr;
}

// What the boxes looked like while they were up.
struct Front {
    int opened = 0;
    QString why;                 // the first box that was not in front, and why
    bool answeredByEnter = true; // every box went with Enter on the real keyboard
    bool panelHidden = true;     // the panel stayed hidden while every box was up
};

// Runs `open`, which brings up one box or more, one after the other. Once a box is up
// and the window manager has it in front with the focus, types `fileName` (for a file
// dialog) and presses Enter on the real keyboard; a file dialog still up gets Enter once
// more, as a teacher presses it again after the first one closed the completion list.
// A box that never comes to the front, or stays after Enter, is closed by the test.
Front answerInFront(Application& app, const std::function<void()>& open, const QString& fileName = {}) {
    Front seen;
    QElapsedTimer sinceUp;
    QElapsedTimer sinceEnter;
    QTimer poll;
    QPointer<QDialog> box;
    QSet<QDialog*> answered;
    QSet<QDialog*> enteredAgain;
    const auto giveUp = [&](const QString& why) {
        seen.why = seen.why.isEmpty() ? box->windowTitle() + QStringLiteral(": ") + why : seen.why;
        seen.answeredByEnter = false;
        box->reject();
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (box.isNull() || !box->isVisible()) {
            QDialog* up = boxUp();
            if (up == nullptr || answered.contains(up)) {
                return; // none up, or the one answered is on its way out
            }
            box = up;
            ++seen.opened;
            sinceUp.start();
        }
        seen.panelHidden = seen.panelHidden && !app.panel().isVisible();
        if (answered.contains(box.data())) {
            if (sinceEnter.hasExpired(kWindowManagerMs)) {
                giveUp(QStringLiteral("still up after Enter"));
            } else if (qobject_cast<QFileDialog*>(box.data()) != nullptr && sinceEnter.hasExpired(500) &&
                       !enteredAgain.contains(box.data())) {
                enteredAgain.insert(box.data());
                runProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
            }
            return;
        }
        const QString why = whyNotInFront(box);
        if (!why.isEmpty()) {
            if (sinceUp.hasExpired(kWindowManagerMs)) {
                answered.insert(box.data());
                giveUp(why);
            }
            return;
        }
        answered.insert(box.data());
        saveScreen(QString::fromUtf8(QTest::currentDataTag()) + QLatin1Char('-') + QString::number(seen.opened));
        if (!fileName.isEmpty() && qobject_cast<QFileDialog*>(box.data()) != nullptr) {
            // In place of the proposed name, as a teacher types over it.
            runProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+a")});
            runProgram(QStringLiteral("xdotool"),
                       {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), fileName});
        }
        runProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        sinceEnter.start();
    });
    poll.start(50);
    open();
    poll.stop();
    // Enter answered every box: nothing is left open.
    seen.answeredByEnter = seen.answeredByEnter && boxUp() == nullptr;
    return seen;
}

// What became of a window the program opened while its on-top windows were up.
struct Followed {
    QString why; // where it first failed to be in front, and why; empty when it always was
    bool closed = false;
};

// Runs `open`, which brings up the window `find` names (a modal one keeps `open` waiting in
// it), and follows that window as the teacher sees it: in front of the program's windows with
// the keyboard, and transient for the program; still there, in front and with the keyboard
// once the panel and the floating window have gone (the program hides the panel when a class
// is still to come, the floating window for a screenshot); still there when the floating
// window comes back, and that on the screen too; above the panel when the teacher brings it
// back. Each step gets as long as a busy window manager needs. Then `close` closes the window.
Followed followInFront(Application& app, const std::function<QWidget*()>& find, const std::function<void()>& open,
                       const std::function<void(QWidget*)>& close) {
    enum class Step { Opening, OthersGone, FloatingBack, PanelBack };
    Followed seen;
    Step step = Step::Opening;
    QElapsedTimer sinceStep;
    QTimer poll;
    QPointer<QWidget> window;
    const auto next = [&](Step s) {
        step = s;
        sinceStep.start();
    };
    const auto finish = [&](const QString& why) {
        seen.why = why;
        poll.stop();
        close(window);
        seen.closed = true;
    };
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (window.isNull()) {
            window = find();
            if (window.isNull() || !window->isVisible()) {
                window = nullptr;
                if (sinceStep.hasExpired(kWindowManagerMs)) {
                    poll.stop();
                    seen.why = QStringLiteral("never came up");
                }
                return;
            }
        }
        const QString tag = QString::fromUtf8(QTest::currentDataTag());
        switch (step) {
        case Step::Opening:
            if (const QString why = whyNotInFront(window); !why.isEmpty()) {
                if (sinceStep.hasExpired(kWindowManagerMs)) {
                    finish(QStringLiteral("opened: ") + why);
                }
                return;
            }
            if (!belongsToTheProgram(window)) {
                finish(QStringLiteral("opened: not transient for the program but for ") +
                       runProgram(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(nativeId(window)),
                                                            QStringLiteral("WM_TRANSIENT_FOR")}));
                return;
            }
            saveScreen(tag + QStringLiteral("-opened"));
            app.panel().hide();
            app.floating().hide();
            next(Step::OthersGone);
            return;
        case Step::OthersGone:
            if (managed(&app.panel()) || managed(&app.floating()) || !window->isVisible() ||
                !whyNotInFront(window).isEmpty()) {
                if (sinceStep.hasExpired(kWindowManagerMs)) {
                    finish(QStringLiteral("once the panel had gone: ") +
                           (window->isVisible() ? whyNotInFront(window) : QStringLiteral("hidden with it")));
                }
                return;
            }
            app.floating().show();
            next(Step::FloatingBack);
            return;
        case Step::FloatingBack:
            // Where KWin keeps a tool window shown again above every other window of its program.
            if (!viewable(&app.floating()) || !viewable(window)) {
                if (sinceStep.hasExpired(kWindowManagerMs)) {
                    finish(viewable(window) ? QStringLiteral("the floating window did not come back on the screen")
                                            : QStringLiteral("gone once the floating window was back"));
                }
                return;
            }
            app.panel().show();
            next(Step::PanelBack);
            return;
        case Step::PanelBack:
            // The teacher brought the panel back: it may have the keyboard now.
            if (!managed(&app.panel()) || !whyNotAbove(window, &app.panel()).isEmpty()) {
                if (sinceStep.hasExpired(kWindowManagerMs)) {
                    finish(QStringLiteral("once the panel was back: ") + whyNotAbove(window, &app.panel()));
                }
                return;
            }
            saveScreen(tag + QStringLiteral("-back"));
            finish({});
            return;
        }
    });
    sinceStep.start();
    poll.start(50);
    open();
    // Each step ends within its own time: this only keeps a stuck step from hanging the test.
    if (!QTest::qWaitFor([&] { return !poll.isActive(); }, 4 * kWindowManagerMs)) {
        finish(QStringLiteral("stuck"));
    }
    return seen;
}

template <typename W> W* shownWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<W*>(w); found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

void waitForPanelOnTop(Application& app) {
    QVERIFY(QTest::qWaitForWindowExposed(&app.panel()));
    QVERIFY(app.panel().isAlwaysOnTop());
    QTRY_VERIFY_WITH_TIMEOUT(managed(&app.panel()), kWindowManagerMs);
}

QString qpath(const std::filesystem::path& p) {
    return QString::fromStdU16String(p.u16string());
}

} // namespace

class FrontTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void everyBoxOpensInFrontOfTheOnTopPanel_data();
    void everyBoxOpensInFrontOfTheOnTopPanel();
    void everyWindowOpensInFrontOfTheOnTopWindows_data();
    void everyWindowOpensInFrontOfTheOnTopWindows();
    void aSecondLaunchBringsTheRunningCopyForward();
    void aSecondLaunchThatGetsNoAnswerTellsInFront();
    void theFirstBalloonPointsAtTheTrayIcon();
    void theScreenshotLeavesTheProgramOut();
};

void FrontTest::initTestCase() {
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 4 * kWindowManagerMs);
}

void FrontTest::everyBoxOpensInFrontOfTheOnTopPanel_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("panelHides"); // the window the box comes from keeps the panel hidden
    QTest::newRow("eye-rest reminder") << "health" << false;
    QTest::newRow("settings not saved") << "settings" << true;
    QTest::newRow("editor: clear every class") << "editor" << true;
    QTest::newRow("lesson: end while running") << "lesson" << false;
    QTest::newRow("update check") << "update" << false;
    QTest::newRow("special days: import dialog") << "import" << false;
    QTest::newRow("special days: export dialog") << "export" << false;
    QTest::newRow("special days: exported") << "exported" << false;
    QTest::newRow("special days: imported") << "imported" << false;
    QTest::newRow("screenshot refused") << "screenshot" << false;
    QTest::newRow("text strip colour") << "colour" << false;
}

void FrontTest::everyBoxOpensInFrontOfTheOnTopPanel() {
    QFETCH(QString, path);
    QFETCH(bool, panelHides);
    AppHost host;
    if (path == QStringLiteral("lesson")) {
        host.storeClasses({classLine(1, "16班", 8, 50, 1)});
    }
    Application& app = host.start(9, 5);
    host.dialogs.setUnattended(false); // real boxes, answered on the real keyboard
    waitForPanelOnTop(app);
    const std::filesystem::path exported = host.dir / "week.yaml";
    const QString fixture = QStringLiteral(TIDELARK_TEST_DATA_DIR "/cses/grade7-class2.yaml");

    Front seen;
    if (path == QStringLiteral("health")) {
        seen = answerInFront(app, [&] { app.health().remind(); });
    } else if (path == QStringLiteral("settings")) {
        std::filesystem::create_directories(host.dir / "set.dll"); // that write fails
        app.openSettings();
        seen = answerInFront(app, [&] { app.settingsWindow()->okButton->click(); });
        QVERIFY(app.settingsWindow() == nullptr);
        QTRY_VERIFY(app.panel().isVisible()); // back once the notice was answered
    } else if (path == QStringLiteral("editor")) {
        app.openScheduleEditor();
        seen = answerInFront(app, [&] { app.editor().clearAllButton->click(); });
        app.editor().closeButton->click();
    } else if (path == QStringLiteral("lesson")) {
        app.panel().startLessonButton->click();
        QPointer<StartClassDialog> d = app.lesson().dialog();
        QVERIFY(d != nullptr);
        // At a teacher's pace: the dialog is on the screen, the lesson starts and the dialog
        // has gone from the screen before the floating window brings it back.
        QVERIFY(QTest::qWaitForWindowExposed(d));
        d->startButton->click();
        QTRY_VERIFY(!d->windowHandle()->isExposed());
        app.floating().dialogAction->trigger();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        seen = answerInFront(app, [&] { d->close(); });
        QVERIFY(!app.floating().isLessonRunning()); // Enter is OK: the lesson ended
    } else if (path == QStringLiteral("update")) {
        seen = answerInFront(app, [&] { app.panel().updateAction->trigger(); });
    } else if (path == QStringLiteral("colour")) {
        app.floating().show();
        app.floating().textDisplayAction->trigger();
        TextDisplayWindow* strip = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            strip = strip != nullptr ? strip : qobject_cast<TextDisplayWindow*>(w);
        }
        QVERIFY(strip != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(strip));
        seen = answerInFront(app, [&] { strip->colourAction->trigger(); });
        strip->close();
    } else if (path == QStringLiteral("screenshot")) {
        host.capture->refuse = true;
        app.floating().show();
        QVERIFY(QTest::qWaitForWindowExposed(&app.floating()));
        seen = answerInFront(app, [&] { app.floating().screenshotAction->trigger(); });
    } else {
        app.openSpecialDays();
        auto* days = app.findChild<SpecialDaysDialog*>();
        if (days == nullptr) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                days = days != nullptr ? days : qobject_cast<SpecialDaysDialog*>(w);
            }
        }
        QVERIFY(days != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(days));
        if (path == QStringLiteral("import")) {
            seen = answerInFront(
                app, [&] { days->importButton->click(); }, fixture);
            QCOMPARE(days->pages->currentIndex(), 1); // the file was taken
        } else if (path == QStringLiteral("export")) {
            seen = answerInFront(
                app, [&] { days->exportButton->click(); }, qpath(exported));
            QTRY_VERIFY(std::filesystem::exists(exported));
        } else if (path == QStringLiteral("exported")) {
            host.dialogs.answerNextFile(qpath(exported));
            seen = answerInFront(app, [&] { days->exportButton->click(); });
        } else {
            host.dialogs.answerNextFile(fixture);
            days->importButton->click();
            days->importClassEdit->setText(QStringLiteral("七年级2班"));
            days->importSubjects->item(1)->setCheckState(Qt::Checked);
            seen = answerInFront(app, [&] { days->importOkButton->click(); });
        }
        days->close();
    }
    QVERIFY2(seen.opened > 0, "no box came up");
    QVERIFY2(seen.why.isEmpty(), qPrintable(seen.why));
    QVERIFY(seen.answeredByEnter);
    if (panelHides) {
        QVERIFY2(seen.panelHidden, "the panel came back while the box was up");
    }
}

void FrontTest::everyWindowOpensInFrontOfTheOnTopWindows_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("start-class dialog") << "lesson";
    QTest::newRow("text input") << "text";
    QTest::newRow("settings") << "settings";
    QTest::newRow("schedule editor") << "editor";
    QTest::newRow("special days") << "special days";
    QTest::newRow("update download") << "update";
}

void FrontTest::everyWindowOpensInFrontOfTheOnTopWindows() {
    QFETCH(QString, path);
    // A newer version on the notes page: the update check opens the download window.
    LoopbackServer notes(
        LoopbackReply::send(httpResponse(200, "OK",
                                         gbk("<html><body><p>////开始</p><p>最新版=3.1106</p><p>版本=Tidelark3.1106</p>"
                                             "<p>更新说明=修正了提醒更新说明结束</p><p>////结束</p></body></html>"))));
    AppHost host;
    host.storeClasses({classLine(1, "16班", 8, 50, 1)});
    host.endpoints.updateNotes = notes.url("/notes.html");
    Application& app = host.start(9, 5);
    waitForPanelOnTop(app);
    // The floating window is up as well, above the panel.
    app.floating().show();
    QTRY_VERIFY_WITH_TIMEOUT(managed(&app.floating()), kWindowManagerMs);
    QVERIFY(app.floating().windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    std::function<QWidget*()> find;
    std::function<void()> open;
    std::function<void(QWidget*)> close = [](QWidget* w) {
        if (w != nullptr) {
            w->close();
        }
    };
    if (path == QStringLiteral("lesson")) {
        find = [&] {
            return app.lesson().dialog();
        };
        open = [&] {
            app.panel().startLessonButton->click();
        };
    } else if (path == QStringLiteral("text")) {
        find = [] {
            return shownWindow<TextDisplayWindow>();
        };
        open = [&] {
            app.floating().textDisplayAction->trigger();
        };
    } else if (path == QStringLiteral("settings")) {
        find = [&] {
            return app.settingsWindow();
        };
        open = [&] {
            app.panel().settingsAction->trigger();
        };
    } else if (path == QStringLiteral("editor")) {
        find = [&] {
            return &app.editor();
        };
        open = [&] {
            app.panel().editScheduleButton->click();
        };
        close = [&](QWidget*) {
            app.editor().closeButton->click();
        };
    } else if (path == QStringLiteral("special days")) {
        find = [] {
            return shownWindow<SpecialDaysDialog>();
        };
        open = [&] {
            app.panel().specialDaysAction->trigger();
        };
    } else {
        find = [] {
            return shownWindow<UpdateDownloadWindow>();
        };
        open = [&] {
            app.panel().updateAction->trigger();
        };
    }
    const Followed seen = followInFront(app, find, open, close);
    QVERIFY2(seen.why.isEmpty(), qPrintable(seen.why));
    QVERIFY(seen.closed);
    QVERIFY(host.dialogs.asked().isEmpty()); // nothing went wrong on the way
}

void FrontTest::aSecondLaunchBringsTheRunningCopyForward() {
    AppHost host;
    const std::filesystem::path runtime = host.dir / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    host.lockFile = runtime / "Brindlewick.lock";
    Application& app = host.start(9, 5);
    host.dialogs.setUnattended(false);
    waitForPanelOnTop(app);
    app.hidePanel();
    QTRY_VERIFY(!app.panel().isVisible());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qpath(runtime));
    env.insert(QStringLiteral("HOME"), qpath(host.dir.path()));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(TIDELARK_EXECUTABLE), {});
    QVERIFY(second.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, kWindowManagerMs);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);

    QTRY_VERIFY(app.panel().isVisible());
    QCOMPARE(app.panel().trayPanelAction->text(), QStringLiteral("隐藏主窗口"));
    QTRY_COMPARE_WITH_TIMEOUT(whyNotInFront(&app.panel()), QString(), kWindowManagerMs);
    QVERIFY(host.dialogs.asked().isEmpty());
}

void FrontTest::aSecondLaunchThatGetsNoAnswerTellsInFront() {
    // A copy holds the lock but does not answer (it hangs): the second launch says so, in front.
    TempDir dir;
    const std::filesystem::path runtime = dir / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    SingleInstanceLock held;
    QCOMPARE(held.acquire(runtime / "Brindlewick.lock"), SingleInstanceLock::Outcome::Acquired);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), qpath(runtime));
    env.insert(QStringLiteral("HOME"), qpath(dir.path()));
    second.setProcessEnvironment(env);
    second.start(QStringLiteral(TIDELARK_EXECUTABLE), {});
    QVERIFY(second.waitForStarted());
    QString box;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(box = runProgram(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                       QStringLiteral("--pid"), QString::number(second.processId()),
                                                       QStringLiteral("--name"), QStringLiteral("^Tidelark$")})
                    .trimmed())
             .isEmpty(),
        kWindowManagerMs);
    const WId id = box.section(QLatin1Char('\n'), 0, 0).toULongLong();
    QTRY_VERIFY_WITH_TIMEOUT(rootWindows("_NET_ACTIVE_WINDOW").contains(id), kWindowManagerMs);
    const QString state = runProgram(QStringLiteral("xprop"),
                                     {QStringLiteral("-id"), QString::number(id), QStringLiteral("_NET_WM_STATE")});
    QVERIFY2(state.contains(QStringLiteral("_NET_WM_STATE_ABOVE")), qPrintable(state));
    runProgram(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
    QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, kWindowManagerMs);
    QCOMPARE(second.exitCode(), 0);
}

void FrontTest::theFirstBalloonPointsAtTheTrayIcon() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 10, 0, 1)});
    Application& app = host.start(9, 5);
    QVERIFY(app.tray().balloons().size() >= 1); // "下节上课班级…" from the first scan
    QWidget* balloon = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->inherits("QBalloonTip") && w->isVisible()) {
                    balloon = w;
                }
            }
            return balloon != nullptr;
        }(),
        kWindowManagerMs);
    const QRect icon = app.tray().systemTrayIcon()->geometry();
    QVERIFY2(!icon.isEmpty(), "the tray never took the icon");
    // Its arrow touches the icon: the balloon sits right beside it.
    const QRect near = icon.adjusted(-40, -40, 40, 40);
    QVERIFY2(balloon->frameGeometry().intersects(near), qPrintable(QStringLiteral("balloon at %1,%2, icon at %3,%4")
                                                                       .arg(balloon->x())
                                                                       .arg(balloon->y())
                                                                       .arg(icon.x())
                                                                       .arg(icon.y())));
}

void FrontTest::theScreenshotLeavesTheProgramOut() {
    AppHost host;
    host.storeClasses({classLine(1, "16班", 8, 50, 1)});
    host.realCapture = true;
    Application& app = host.start(9, 5);
    FloatingStatusWindow& f = app.floating();
    app.panel().hide();
    f.hide();
    std::unique_ptr<ScreenCapture> screen = makeScreenCapture();
    QTest::qWait(300); // the desktop settles without the program
    const QImage reference = screen->capturePrimaryScreen();

    // A lesson runs (the floating window is see-through) and the teacher opens 功能.
    app.panel().startLessonButton->click();
    QPointer<StartClassDialog> d = app.lesson().dialog();
    QVERIFY(d != nullptr);
    d->startButton->click();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QVERIFY(f.windowOpacity() < 1.0);
    f.toolsMenu->popup(f.geometry().bottomLeft() + QPoint(0, 4));
    QVERIFY(QTest::qWaitForWindowExposed(f.toolsMenu));
    QTest::qWait(300); // on the screen, as the teacher sees it
    const QRect menuPlace = f.toolsMenu->geometry();
    const QRect floatingPlace = f.geometry();

    f.screenshotAction->trigger();
    const QString file = qpath(host.dir / "Desktop") + QLatin1Char('/') + QStringLiteral("2026年12月14日9时5分.jpg");
    const QImage picture = QImageReader(file).read();
    QVERIFY2(!picture.isNull(), qPrintable(file));
    // Where the window and the menu were, the picture shows the desktop as it was without them.
    for (const QRect& place : {floatingPlace, menuPlace}) {
        qint64 difference = 0;
        int samples = 0;
        for (int y = place.top(); y <= place.bottom(); y += 3) {
            for (int x = place.left(); x <= place.right(); x += 3) {
                const QColor a = picture.pixelColor(x, y);
                const QColor b = reference.pixelColor(x, y);
                difference += qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
                ++samples;
            }
        }
        QVERIFY2(
            difference / samples < 12,
            qPrintable(
                QStringLiteral("mean difference %1 at %2,%3").arg(difference / samples).arg(place.x()).arg(place.y())));
    }
    app.lesson().endLesson();
}

QTEST_MAIN(FrontTest)
#include "front_test.moc"
