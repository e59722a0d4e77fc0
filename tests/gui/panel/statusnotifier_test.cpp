// The notification area of KDE Plasma, Deepin / UOS, UKUI and GNOME with the
// AppIndicator extension: tray icons handed over as StatusNotifierItems on the
// session bus. Runs on a private session bus (dbus-run-session) under Xvfb, with
// a small watcher of its own (tests/support/sni-watcher.py) in the desktop's place.

#include "gui/support/apphost.h"
#include "gui/support/stubchannel.h"

#include "panel/mainpanel.h"
#include "panel/trayicon.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

// Generous: the watcher and the program share a loaded machine.
constexpr int kWatcherWaitMs = 60000;

} // namespace

class StatusNotifierTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void iconIsTheProgramsAndActivatingItTogglesThePanel();

private:
    // Sends a command to the watcher and returns its one-line answer.
    QByteArray ask(const QByteArray& command);
    // The watcher's next line.
    QByteArray answer();
    QJsonObject item();

    QProcess watcher_;
};

void StatusNotifierTest::initTestCase() {
    QVERIFY2(qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"), "run on a private session bus");
    watcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's own interpreter, which has the D-Bus and GLib modules from its packages.
    watcher_.start(QStringLiteral(TIDELARK_SNI_WATCHER), {});
    QVERIFY(watcher_.waitForStarted(kWatcherWaitMs));
    QCOMPARE(answer(), QByteArray("ready"));
}

void StatusNotifierTest::cleanupTestCase() {
    stubClose(watcher_, kWatcherWaitMs);
}

QByteArray StatusNotifierTest::ask(const QByteArray& command) {
    return stubAsk(watcher_, command, kWatcherWaitMs);
}

QByteArray StatusNotifierTest::answer() {
    return stubAnswer(watcher_, kWatcherWaitMs);
}

QJsonObject StatusNotifierTest::item() {
    const QByteArray answer = ask("item");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer, &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning("watcher answered: %s", answer.constData());
    }
    return doc.object();
}

void StatusNotifierTest::iconIsTheProgramsAndActivatingItTogglesThePanel() {
    QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
    AppHost host;
    host.hasTray.reset(); // the desktop's own answer: there is a notification area
    Application& app = host.start(20, 0);
    MainPanel& panel = app.panel();
    QTRY_VERIFY(panel.isVisible()); // no class left today: the panel stays up

    const QJsonObject first = item();
    QVERIFY2(!first.isEmpty(), "no icon registered with the watcher");
    QCOMPARE(first[QStringLiteral("status")].toString(), QStringLiteral("Active"));
    // The icon comes as pictures the desktop can scale, the small ones among them.
    QVERIFY2(!first[QStringLiteral("iconSizes")].toArray().isEmpty(), "the icon has no pictures");
    QVERIFY(!app.tray().toolTip().isEmpty());
    QCOMPARE(first[QStringLiteral("tooltipTitle")].toString(), app.tray().toolTip());
    QStringList menu;
    for (const QJsonValue& label : first[QStringLiteral("menu")].toArray()) {
        menu.append(label.toString());
    }
    // The tray menu itself, item by item, as the program keeps it.
    QStringList trayMenu;
    for (const QAction* action : panel.trayMenu->actions()) {
        trayMenu.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    QCOMPARE(trayMenu.size(), 4);
    QCOMPARE(trayMenu.first(), QStringLiteral("隐藏主窗口"));
    QCOMPARE(menu, trayMenu);

    // A click on the icon, as the desktop reports it: the panel goes, and the menu says so.
    QCOMPARE(ask("activate"), QByteArray("activated"));
    QTRY_VERIFY_WITH_TIMEOUT(!panel.isVisible(), kWatcherWaitMs);
    QCOMPARE(item()[QStringLiteral("menu")].toArray().first().toString(), QStringLiteral("显示主窗口"));
    QCOMPARE(ask("activate"), QByteArray("activated"));
    QTRY_VERIFY_WITH_TIMEOUT(panel.isVisible(), kWatcherWaitMs);
    QCOMPARE(item()[QStringLiteral("menu")].toArray().first().toString(), QStringLiteral("隐藏主窗口"));

    // A balloon goes to the desktop's notification service at once: on D-Bus there is
    // no place of the icon to wait for.
    app.tray().showBalloon(QStringLiteral("上课提醒"), QStringLiteral("16班 10:00 上课"), 5000);
    QVERIFY(!app.tray().isBalloonWaiting());
    const QJsonValue expected = QJsonArray{QStringLiteral("上课提醒"), QStringLiteral("16班 10:00 上课")};
    QDeadlineTimer deadline(kWatcherWaitMs);
    QJsonArray received;
    while (!deadline.hasExpired()) {
        received = QJsonDocument::fromJson(ask("notifications")).array();
        if (received.contains(expected)) {
            break;
        }
        QTest::qWait(50);
    }
    QVERIFY2(received.contains(expected), QJsonDocument(received).toJson().constData());
}

QTEST_MAIN(StatusNotifierTest)
#include "statusnotifier_test.moc"
