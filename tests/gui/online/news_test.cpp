// The news line at the bottom of the main panel, against a loopback news portal.

#include "gui/support/apphost.h"

#include "online/newsheadline.h"
#include "panel/mainpanel.h"
#include "reminder/schedulescan.h"
#include "support/fixturepages.h"
#include "ui/qtext.h"

#include <QPushButton>

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace tidelark;
using namespace tidelark::testing;
using namespace std::chrono_literals;

namespace {

// A proxy set in the environment must not take the loopback requests elsewhere.
[[maybe_unused]] const bool loopbackBypassesProxy = ::setenv("no_proxy", "127.0.0.1", 1) == 0;

LoopbackReply page(const std::string& body) {
    return LoopbackReply::send(httpResponse(200, "OK", body));
}

LoopbackReply frontPage(const char* headline, std::string_view href = "http://tech.example.cn/a1.html") {
    return page(newsFrontPage(gbk(headline), href));
}

// What a toast showed while it was up.
struct SeenToast {
    int count = 0;
    QString message;
    bool buttonShown = false;
    bool toastIsNews = false;
    bool repeatPendingAtCreation = true;
};

// Watches for toasts while the caller waits in a tick; presses "打开网页" when asked.
class ToastWatch {
public:
    ToastWatch(const ProgramState& state, bool pressButton) : state_(state), press_(pressButton) {
        lookout_.start([this](NotificationToast& toast) { look(toast); }, 2);
    }
    SeenToast seen;

private:
    void look(NotificationToast& toast) {
        ++seen.count;
        seen.message = toast.findChild<QLabel*>(QStringLiteral("透明标签1"))->text();
        auto* button = toast.findChild<QPushButton*>(QStringLiteral("按钮1"));
        seen.buttonShown = button->isVisible();
        seen.toastIsNews = state_.toastIsNews;
        seen.repeatPendingAtCreation = state_.toastRepeatPending;
        if (press_) {
            QTest::mouseClick(button, Qt::LeftButton);
        }
    }
    const ProgramState& state_;
    bool press_;
    ToastLookout lookout_;
};

// Every worker fetch has ended and its writes have reached the panel.
#define WAIT_FOR_WORKERS()                                                                                             \
    do {                                                                                                               \
        QTRY_COMPARE(NewsHeadline::runningWorkers(), 0);                                                               \
        QTest::qWait(10);                                                                                              \
    } while (false)

// A loopback portal with the program started against it, the first headline shown and
// every fetch of the start-up ended.
struct Portal {
    LoopbackServer server;
    AppHost host;

    explicit Portal(LoopbackReply reply) : server(std::move(reply)) {}

    Application& start(const QString& firstCaption) {
        host.endpoints.news = server.url("/");
        Application& app = host.start(20, 0); // no class left: the panel stays up
        [&] {
            QTRY_COMPARE(app.panel().newsLabel->text(), firstCaption);
            WAIT_FOR_WORKERS();
        }();
        return app;
    }
};

} // namespace

class NewsTest : public QObject {
    Q_OBJECT

private slots:
    void firstActivationFetchesOnAWorker();
    void longHeadlineShowsTheMarkAndTip();
    void timerAnnouncesOnlyAChangedLine();
    void emptyLineMakesTheScanFetch();
    void pressOnTheLineOpensTheNewsAndMinimises();
    void workerStillRunningWhenTheTimerWrites();
    void quittingDuringFetches();
    void noPortalSetUpLeavesTheLineEmpty();
};

void NewsTest::firstActivationFetchesOnAWorker() {
    // The portal answers slowly, so the line is seen loading first.
    LoopbackServer server(LoopbackReply::drip(
        httpResponse(200, "OK", newsFrontPage(gbk("国产芯片迎来新突破"), "http://t.cn/a1.html")), 64, 40ms));
    AppHost host;
    host.endpoints.news = server.url("/");
    Application& app = host.start(20, 0); // no class left: the panel stays up
    MainPanel& panel = app.panel();
    panel.waitNoteLabel->setText(QStringLiteral("请稍后，等待时间依当前网络质量而定"));

    QTRY_COMPARE(panel.newsLabel->text(), QStringLiteral("读取中……"));
    QVERIFY(panel.newsLabel->alignment().testFlag(Qt::AlignHCenter));
    QTRY_COMPARE(panel.newsLabel->text(), QStringLiteral("今日要闻：国产芯片迎来新突破"));
    QVERIFY(panel.newsLabel->alignment().testFlag(Qt::AlignLeft));
    QCOMPARE(panel.newsLabel->toolTip(), QStringLiteral("阅读这则新闻"));
    QVERIFY(!panel.newsEllipsisLabel->isVisible());
    QCOMPARE(app.state().newsLink, std::string("http://t.cn/a1.html"));
    QCOMPARE(panel.waitNoteLabel->text(), QString());
    // The start-up scan found the line empty as well: both fetches asked for the front page.
    WAIT_FOR_WORKERS();
    QCOMPARE(server.requests().size(), std::size_t{2});
    for (const std::string& request : server.requests()) {
        QCOMPARE(requestLine(request), std::string("GET / HTTP/1.0"));
    }
    saveShot(&panel, QStringLiteral("news-short"));
}

void NewsTest::longHeadlineShowsTheMarkAndTip() {
    // 20 Chinese characters: with "今日要闻：" the caption is 50 bytes.
    const char* longHeadline = "教育部发布二零二七年寒假安排通知全文公布";
    Portal portal(frontPage(longHeadline));
    Application& app = portal.start(QStringLiteral("今日要闻：") + QString::fromUtf8(longHeadline));
    MainPanel& panel = app.panel();
    QVERIFY(panel.newsEllipsisLabel->isVisible());
    QCOMPARE(panel.newsLabel->toolTip(), QString::fromUtf8(longHeadline));
    saveShot(&panel, QStringLiteral("news-long"));

    // The portal goes away: the failure stays centred, the mark and the tip stay as they were.
    portal.server.setReply(LoopbackReply::closeAtOnce());
    app.news().fetchNewsHeadline();
    QCOMPARE(panel.newsLabel->text(), QStringLiteral("读取失败，当前网络不可用！"));
    QVERIFY(panel.newsLabel->alignment().testFlag(Qt::AlignHCenter));
    QVERIFY(panel.newsEllipsisLabel->isVisible());
    QCOMPARE(panel.newsLabel->toolTip(), QString::fromUtf8(longHeadline));
    QCOMPARE(app.state().newsLink, std::string());
}

void NewsTest::timerAnnouncesOnlyAChangedLine() {
    Portal portal(frontPage("国产芯片迎来新突破"));
    Application& app = portal.start(QStringLiteral("今日要闻：国产芯片迎来新突破"));
    LoopbackServer& server = portal.server;
    AppHost& host = portal.host;
    MainPanel& panel = app.panel();
    ProgramState& state = app.state();
    const int stopsBefore = host.ring->stops;

    {
        // Same headline on the next tick: nothing is announced.
        ToastWatch watch(state, false);
        QMetaObject::invokeMethod(panel.newsTimer, "timeout");
        QTest::qWait(30);
        QCOMPARE(watch.seen.count, 0);
        QCOMPARE(state.lastNewsCaption, gbk("今日要闻：国产芯片迎来新突破"));
    }
    QCOMPARE(host.ring->stops, stopsBefore);

    {
        // A new headline: a news toast with the line and the button, which opens the link.
        server.setReply(frontPage("新一代气象卫星成功发射", "https://tech.example.cn/b2.html"));
        state.toastRepeatPending = true; // a class toast that timed out earlier
        ToastWatch watch(state, true);
        QMetaObject::invokeMethod(panel.newsTimer, "timeout");
        QCOMPARE(watch.seen.count, 1);
        QCOMPARE(watch.seen.message, QStringLiteral("今日要闻：新一代气象卫星成功发射"));
        QVERIFY(watch.seen.buttonShown);
        QVERIFY(watch.seen.toastIsNews);
        QVERIFY(!watch.seen.repeatPendingAtCreation);
        QCOMPARE(host.openedLinks, QStringList{QStringLiteral("https://tech.example.cn/b2.html")});
    }
    QVERIFY(!state.toastIsNews);
    QVERIFY(!state.toastRepeatPending);
    QCOMPARE(host.ring->stops, stopsBefore + 1); // the news toast stops a ring too

    {
        // Headline, then no network: the failure text is announced, and a news toast
        // that times out does not come back.
        server.setReply(LoopbackReply::closeAtOnce());
        ToastWatch watch(state, false);
        QMetaObject::invokeMethod(panel.newsTimer, "timeout");
        QCOMPARE(watch.seen.count, 1);
        QCOMPARE(watch.seen.message, QStringLiteral("读取失败，当前网络不可用！"));
        QCOMPARE(state.lastNewsCaption, gbk("今日要闻：新一代气象卫星成功发射"));
    }
    QVERIFY(!state.toastRepeatPending);
    QVERIFY(!state.toastIsNews);
    QCOMPARE(host.openedLinks.size(), 1);
}

void NewsTest::emptyLineMakesTheScanFetch() {
    Portal portal(frontPage("国产芯片迎来新突破"));
    Application& app = portal.start(QStringLiteral("今日要闻：国产芯片迎来新突破"));
    LoopbackServer& server = portal.server;
    MainPanel& panel = app.panel();
    const std::size_t asked = server.requests().size();

    // A line that shows something is left alone by the scan.
    app.scan().run();
    QTest::qWait(50);
    QCOMPARE(server.requests().size(), asked);

    // An empty line is filled again.
    panel.newsLabel->setText(QString());
    app.scan().run();
    QVERIFY(server.waitForRequests(asked + 1, 5s));
    QTRY_COMPARE(panel.newsLabel->text(), QStringLiteral("今日要闻：国产芯片迎来新突破"));
}

void NewsTest::pressOnTheLineOpensTheNewsAndMinimises() {
    struct Case {
        const char* href;
        QStringList opened;
    };
    const Case cases[] = {
        {"http://tech.example.cn/a1.html", {"http://tech.example.cn/a1.html"}},
        {"/2026/1212/a1.html", {}}, // filled in below: relative to the portal
        {"javascript:alert(1)", {}},
        {"file:///etc/passwd", {}},
    };
    for (const Case& c : cases) {
        Portal portal(frontPage("国产芯片迎来新突破", c.href));
        MainPanel& panel = portal.start(QStringLiteral("今日要闻：国产芯片迎来新突破")).panel();
        const QStringList& opened = portal.host.openedLinks;
        QStringList expected = c.opened;
        if (std::string_view(c.href).starts_with('/')) {
            expected = {QString::fromStdString(portal.server.url(c.href))};
        }

        QTest::mousePress(panel.newsLabel, Qt::LeftButton);
        QCOMPARE(opened, expected);
        QVERIFY(panel.windowState().testFlag(Qt::WindowMinimized));
        QTest::mousePress(panel.newsLabel, Qt::RightButton);
        QCOMPARE(opened, expected);
    }
}

void NewsTest::workerStillRunningWhenTheTimerWrites() {
    // The workers' requests (start-up scan and first activation) drip in slowly; the
    // timer's own fetch is answered at once.
    std::atomic<int> served{0};
    LoopbackServer server([&served](const std::string&) {
        if (served++ < 2) {
            return LoopbackReply::drip(httpResponse(200, "OK", newsFrontPage(gbk("较早的新闻"), "/old.html")), 20,
                                       100ms);
        }
        return page(newsFrontPage(gbk("较新的新闻"), "/new.html"));
    });
    AppHost host;
    host.endpoints.news = server.url("/");
    Application& app = host.start(20, 0);
    MainPanel& panel = app.panel();
    QTRY_COMPARE(server.requests().size(), std::size_t{2});

    ToastWatch watch(app.state(), false);
    QMetaObject::invokeMethod(panel.newsTimer, "timeout");
    // The timer's line is announced; the worker, still reading, has not written over it yet.
    QCOMPARE(watch.seen.count, 1);
    QCOMPARE(watch.seen.message, QStringLiteral("今日要闻：较新的新闻"));
    QVERIFY(NewsHeadline::runningWorkers() > 0);

    // The worker ends later and its write, the last one, wins.
    QTRY_COMPARE_WITH_TIMEOUT(panel.newsLabel->text(), QStringLiteral("今日要闻：较早的新闻"), 10000);
    QCOMPARE(app.state().newsLink, std::string("/old.html"));
}

void NewsTest::quittingDuringFetches() {
    {
        // A portal that never answers: quitting abandons the fetch instead of waiting
        // for its time limit.
        LoopbackServer server(LoopbackReply::hold());
        AppHost host;
        host.endpoints.news = server.url("/");
        host.start(20, 0);
        QTRY_COMPARE(server.requests().size(), std::size_t{2});
        QCOMPARE(NewsHeadline::runningWorkers(), 2);
        host.app.reset();
        QTRY_COMPARE(NewsHeadline::runningWorkers(), 0);
    }
    {
        // A worker that has written while the program was already going: its writes
        // are dropped with the panel.
        LoopbackServer server(frontPage("国产芯片迎来新突破"));
        AppHost host;
        host.endpoints.news = server.url("/");
        host.start(20, 0);
        QTRY_COMPARE(server.requests().size(), std::size_t{2});
        for (int i = 0; i < 500 && NewsHeadline::runningWorkers() > 0; ++i) {
            std::this_thread::sleep_for(10ms); // no event processing: the writes stay queued
        }
        QCOMPARE(NewsHeadline::runningWorkers(), 0);
        host.app.reset();
        QTest::qWait(20);
    }
}

// Without a news portal nothing is fetched: no "读取中……", and above all no claim that
// the network is down, at start, after a scan or on the timer.
void NewsTest::noPortalSetUpLeavesTheLineEmpty() {
    AppHost host;
    host.endpoints.news.clear();
    Application& app = host.start(20, 0);
    MainPanel& panel = app.panel();
    QTest::qWait(50); // the first activation
    WAIT_FOR_WORKERS();
    QCOMPARE(panel.newsLabel->text(), QString());

    app.scan().run();
    WAIT_FOR_WORKERS();
    QCOMPARE(panel.newsLabel->text(), QString());

    ToastWatch watch(app.state(), false);
    QMetaObject::invokeMethod(panel.newsTimer, "timeout");
    QTest::qWait(30);
    QCOMPARE(watch.seen.count, 0);
    QCOMPARE(panel.newsLabel->text(), QString());
    QCOMPARE(app.state().newsLink, std::string());
}

QTEST_MAIN(NewsTest)
#include "news_test.moc"
