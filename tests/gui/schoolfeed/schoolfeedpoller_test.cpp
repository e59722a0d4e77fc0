#include "schoolfeed/schoolfeedpoller.h"

#include "support/fakeclock.h"
#include "support/feedkeys.h"
#include "support/nginxserver.h"
#include "support/schooloffice.h"
#include "support/tempdir.h"

#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <memory>

namespace tidelark {

using testing::FakeClock;
using testing::NginxServer;
using testing::SchoolOffice;
using testing::TempDir;

namespace {

// A look at nginx on a busy machine: generous room, never a fixed sleep.
constexpr int kLookTimeoutMs = 60'000;

// One computer following one school: the office's folder on nginx, the data
// folder, and the computer's clock, Monday 14 December 2026 in the morning.
struct Follower {
    SchoolOffice office;
    NginxServer server{office.folder};
    TempDir data;
    FakeClock clock;

    Follower() {
        office.put("bell.json", R"({"offset": 90})");
        office.publish("2026-12-14T07:00:00+08:00", {"bell.json"}); // expires 2027-01-13T07:00:00+08:00
    }
    std::unique_ptr<SchoolFeedPoller> poller(std::filesystem::path publicKey = {}) {
        const SchoolFeedConfig config{server.baseUrl(), publicKey.empty() ? office.publicKey : publicKey};
        return std::make_unique<SchoolFeedPoller>(config, data / "school-feed.json", clock, FetchLimits{},
                                                  [] { return 0.5; });
    }
};

// One look (the first one takes up the kept copy), to its end.
bool looked(SchoolFeedPoller& poller) {
    QSignalSpy finished(&poller, &SchoolFeedPoller::checkFinished);
    poller.checkNow();
    return finished.wait(kLookTimeoutMs);
}

} // namespace

class SchoolFeedPollerTest : public QObject {
    Q_OBJECT

private slots:
    void anExpiredFeedStillAppliesAndSaysSo();
    void failedLooksAreCountedAndToldApart();
    void aDamagedCopyOrAKeyProblemIsTold();
};

// A server or proxy that keeps answering "unchanged" past the feed's expiry is
// noticed: the feed still applies, and the status says it has expired.
void SchoolFeedPollerTest::anExpiredFeedStillAppliesAndSaysSo() {
    Follower f;
    auto poller = f.poller();
    QVERIFY(looked(*poller));
    QCOMPARE(poller->status().expires, std::string("2027-01-13T07:00:00+08:00"));
    QVERIFY(!poller->status().expired);

    f.clock.setDate(2027, 1, 13, 3);
    f.clock.setTime(0, 0); // 08:00 in Beijing: an hour past
    f.server.clearAccessLog();
    QVERIFY(looked(*poller));
    QCOMPARE(f.server.waitForLog(1), std::string("304 GET /feed.json\n"));
    QVERIFY(poller->status().expired);
    QCOMPARE(poller->status().failedLooksInRow, 0);
    QVERIFY(poller->content());
    QCOMPARE(poller->content()->bellOffset, 90);

    // The school publishes again: in date once more.
    f.office.publish("2027-01-13T07:30:00+08:00", {"bell.json"});
    QVERIFY(looked(*poller));
    QVERIFY(!poller->status().expired);
    QCOMPARE(poller->status().expires, std::string("2027-02-12T07:30:00+08:00"));
}

// A server out of reach is a failure, a feed that fails a check a refusal; both
// count in a row until a good look, a 304 included.
void SchoolFeedPollerTest::failedLooksAreCountedAndToldApart() {
    Follower f;
    auto poller = f.poller();
    QVERIFY(looked(*poller));
    const SchoolFeedStatus& s = poller->status();
    QCOMPARE(s.failedLooksInRow, 0);
    QVERIFY(s.lastFailure.empty() && s.lastRefusal.empty());

    f.server.stop();
    QVERIFY(looked(*poller));
    QCOMPARE(s.failedLooksInRow, 1);
    QVERIFY2(s.lastFailure.find("无法连接学校服务器") != std::string::npos, s.lastFailure.c_str());
    QVERIFY(s.lastFailureAt.has_value());
    QVERIFY(s.lastRefusal.empty());
    QVERIFY(looked(*poller));
    QCOMPARE(s.failedLooksInRow, 2);

    f.server.start();
    QVERIFY(looked(*poller)); // 304
    QCOMPARE(s.failedLooksInRow, 0);

    SchoolOffice::makeKey(f.office.dir / "other.key", f.office.dir / "other.pub");
    f.office.publish("2026-12-14T08:00:00+08:00", {"bell.json"}, {}, f.office.dir / "other.key");
    const std::string failureBefore = s.lastFailure;
    QVERIFY(looked(*poller));
    QCOMPARE(s.failedLooksInRow, 1);
    QVERIFY2(s.lastRefusal.find("签名") != std::string::npos, s.lastRefusal.c_str());
    QVERIFY(s.lastRefusalAt.has_value());
    QCOMPARE(s.lastFailure, failureBefore);

    f.office.publish("2026-12-14T09:00:00+08:00", {"bell.json"});
    QVERIFY(looked(*poller));
    QCOMPARE(s.failedLooksInRow, 0);
}

void SchoolFeedPollerTest::aDamagedCopyOrAKeyProblemIsTold() {
    Follower f;
    {
        auto first = f.poller();
        QVERIFY(looked(*first));
    }
    // A power cut left the kept copy cut short; the server is out of reach at start.
    std::filesystem::resize_file(f.data / "school-feed.json", 64);
    f.server.stop();
    auto poller = f.poller();
    QVERIFY(looked(*poller));
    QVERIFY(poller->status().keptCopyDamaged);
    QVERIFY(!poller->content());
    QVERIFY(poller->status().made.empty());
    f.server.start();
    QVERIFY(looked(*poller));
    QVERIFY(!poller->status().keptCopyDamaged);
    QVERIFY(poller->content());

    // The key file goes while the program runs: the verified feed still applies.
    const std::string key = testing::fileBytes(f.office.publicKey);
    std::filesystem::remove(f.office.publicKey);
    QVERIFY(looked(*poller));
    QCOMPARE(poller->status().keyProblem,
             "找不到学校公钥文件 " + f.office.publicKey.string() + "；继续使用已验证的学校数据");
    QVERIFY(poller->content());
    QCOMPARE(poller->status().failedLooksInRow, 1);

    // An RSA key in its place at the next start: named, and the kept copy waits.
    testing::writeAll(f.office.publicKey, testing::rsaPublicPem());
    poller = f.poller();
    QVERIFY(looked(*poller));
    QCOMPARE(poller->status().keyProblem, std::string("公钥文件不是 Ed25519 公钥；本地保存的学校数据暂不使用"));
    QVERIFY(!poller->status().keptCopyDamaged);
    QVERIFY(!poller->content());

    testing::writeAll(f.office.publicKey, key);
    QVERIFY(looked(*poller));
    QVERIFY(poller->status().keyProblem.empty());
    QVERIFY(poller->content());
}

} // namespace tidelark

QTEST_MAIN(tidelark::SchoolFeedPollerTest)
#include "schoolfeedpoller_test.moc"
