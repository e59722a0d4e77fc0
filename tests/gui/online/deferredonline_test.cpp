// The network: libcurl and the libraries behind it stay out of the process until
// the first fetch, and no fetch comes before the teacher has seen the panel.

#include "gui/support/apphost.h"

#include "online/newsheadline.h"
#include "panel/mainpanel.h"
#include "support/fixturepages.h"
#include "support/mappedfiles.h"

#include <cstdlib>

using namespace tidelark;
using namespace tidelark::testing;

namespace {

// A proxy set in the environment must not take the loopback requests elsewhere.
[[maybe_unused]] const bool loopbackBypassesProxy = ::setenv("no_proxy", "127.0.0.1", 1) == 0;

bool networkLoaded() {
    return hasMapped("libcurl.so");
}

// What the process held when the main panel was first painted.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(const LoopbackServer& portal) : portal_(portal) { qApp->installEventFilter(this); }
    bool painted = false;
    bool networkLoadedAtPaint = false;
    std::size_t requestsAtPaint = 0;
    int fetchesAtPaint = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!painted && event->type() == QEvent::Paint && qobject_cast<MainPanel*>(watched) != nullptr) {
            painted = true;
            networkLoadedAtPaint = networkLoaded();
            requestsAtPaint = portal_.requests().size();
            fetchesAtPaint = NewsHeadline::runningWorkers();
        }
        return false;
    }

private:
    const LoopbackServer& portal_;
};

LoopbackServer newsPortal() {
    return LoopbackServer(
        LoopbackReply::send(httpResponse(200, "OK", newsFrontPage(gbk("国产芯片迎来新突破"), "/a1.html"))));
}

} // namespace

// How long a test waits for the headline at most; it goes on as soon as it comes.
constexpr int kFetchWaitMs = 30000;

class DeferredOnlineTest : public QObject {
    Q_OBJECT

private slots:
    void networkComesWithTheFirstFetchAfterThePanelIsUp();
};

void DeferredOnlineTest::networkComesWithTheFirstFetchAfterThePanelIsUp() {
    QVERIFY(!networkLoaded());
    {
        // No class left: the panel stays up. The start-up scan finds the news line
        // empty, but nothing is fetched before the panel has been painted.
        LoopbackServer portal = newsPortal();
        FirstPaintWatch watch(portal);
        AppHost host;
        host.endpoints.news = portal.url("/");
        MainPanel& panel = host.start(20, 0).panel();
        QVERIFY(!networkLoaded());
        QTRY_VERIFY(watch.painted);
        QVERIFY(!watch.networkLoadedAtPaint);
        QCOMPARE(watch.fetchesAtPaint, 0);
        QCOMPARE(watch.requestsAtPaint, std::size_t{0});

        // The first fetch brings the library in and the portal's page out (loading it
        // takes a while on a busy machine, under the sanitizers all the more).
        QTRY_COMPARE_WITH_TIMEOUT(panel.newsLabel->text(), QStringLiteral("今日要闻：国产芯片迎来新突破"),
                                  kFetchWaitMs);
        QVERIFY(networkLoaded());
    }
    {
        // A class is still to come: the panel tucks itself away at once and the news
        // is fetched all the same.
        LoopbackServer portal = newsPortal();
        FirstPaintWatch watch(portal);
        AppHost host;
        host.storeClasses({classLine(1, "8班", 21, 0, 1)});
        host.endpoints.news = portal.url("/");
        MainPanel& panel = host.start(20, 0).panel();
        QTRY_VERIFY(!panel.isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(panel.newsLabel->text(), QStringLiteral("今日要闻：国产芯片迎来新突破"),
                                  kFetchWaitMs);
        QVERIFY(!watch.painted); // so the fetch came from the tucking away
    }
}

QTEST_MAIN(DeferredOnlineTest)
#include "deferredonline_test.moc"
