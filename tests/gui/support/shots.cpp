// Takes pictures of the running program for a person to look at: start it
// under Xvfb with a tray host (trayer) and the xcb platform, e.g.
//   xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'trayer & sleep 1; ./tidelark_shots /tmp/shots'
// Not a test: it asserts nothing and is not run by ctest.

#include "gui/support/apphost.h"

#include "panel/mainpanel.h"

#include "online/newsheadline.h"
#include "online/weatherboard.h"
#include "panel/trayicon.h"
#include "reminder/floatingstatuswindow.h"
#include "reminder/schedulescan.h"
#include "support/fixturepages.h"
#include "tools/classroomtools.h"
#include "tools/textdisplaywindow.h"
#include <QLabel>
#include <QPushButton>

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>

#include <cstdlib>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

void grabScreen(const QString& dir, const QString& name) {
    QTest::qWait(800);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

// Every skin side by side, on a panel showing a class to come.
void skinSheet(MainPanel& shown, const QString& dir) {
    const QStringList skins{QString(), "白黑", "白绿", "橙黄", "白蓝", "白紫", "绿白青"};
    QImage sheet(590 * 4, 433 * 2, QImage::Format_RGB32);
    sheet.fill(Qt::darkGray);
    QPainter painter(&sheet);
    const QString before = shown.backgroundSkin();
    for (int i = 0; i < skins.size(); ++i) {
        shown.setBackgroundSkin(skins[i]);
        painter.drawPixmap((i % 4) * 590, (i / 4) * 433, shown.grab());
    }
    painter.end();
    shown.setBackgroundSkin(before);
    sheet.save(dir + QStringLiteral("/skins.png"));
}

int main(int argc, char* argv[]) {
    QApplication qapp(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");

    // Loopback stand-ins for the news portal and the weather service.
    ::setenv("no_proxy", "127.0.0.1", 1);
    LoopbackServer news(
        LoopbackReply::send(httpResponse(200, "OK", newsFrontPage(gbk("国产芯片迎来新突破"), "/a1.html"))));
    LoopbackServer weather(LoopbackReply::send(httpResponse(200, "OK", weatherAnswer(threeDayForecast()))));

    AppHost host;
    host.endpoints.news = news.url("/");
    host.endpoints.weather = weather.url("/tb.q?cid=tb.tq&cin=&city=");
    host.toastMs = 3000;
    host.toastScreen = QRect(); // the real screen
    host.storeClasses(
        {classLine(1, "高一(3)班", 8, 0, 1), classLine(1, "16班", 10, 5, 2), classLine(1, "初二7班", 14, 30, 3)});
    Application& app = host.start(9, 30);
    qInfo("tray available: %d", app.tray().isTrayAvailable());
    app.panel().show();
    grabScreen(dir, QStringLiteral("screen-start-balloon"));
    skinSheet(app.panel(), dir);

    // The five-minute toast, held up long enough to be seen.
    host.clock.setTime(10, 0);
    QTimer::singleShot(1200, [&] { grabScreen(dir, QStringLiteral("screen-toast")); });
    app.scan().run();

    // A changed headline in its toast, then the weather board over the panel.
    app.panel().show();
    news.setReply(LoopbackReply::send(
        httpResponse(200, "OK", newsFrontPage(gbk("教育部发布二零二七年寒假安排通知全文公布"), "/b2.html"))));
    QTimer::singleShot(1200, [&] { grabScreen(dir, QStringLiteral("screen-news-toast")); });
    app.news().onTimerTick();
    grabScreen(dir, QStringLiteral("screen-news"));
    app.panel().weatherAction->trigger();
    grabScreen(dir, QStringLiteral("screen-weather"));
    app.weather().leave();

    // The floating window between lessons, then the start-class dialog over the desktop.
    app.floating().show();
    app.floating().setPagePeriod(6000);
    app.floating().showNextPage();
    grabScreen(dir, QStringLiteral("screen-floating"));
    app.panel().startLessonButton->click();
    grabScreen(dir, QStringLiteral("screen-start-class"));

    // The text strip: typing, then the strip scrolling over the desktop with its speed slider.
    app.floating().textDisplayAction->trigger();
    TextDisplayWindow* strip = app.tools().textDisplay();
    strip->editBox->setPlainText(QStringLiteral("请同学们翻开课本第35页，完成练习一的第1至第4题，"
                                                "做完的同学举手示意，老师会来检查。Page 35, exercises 1-4."));
    grabScreen(dir, QStringLiteral("screen-textdisplay-input"));
    strip->okButton->click();
    QCursor::setPos(700, 20);
    grabScreen(dir, QStringLiteral("screen-textdisplay-strip"));
    return 0;
}
