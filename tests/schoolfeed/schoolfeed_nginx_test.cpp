#include "schoolfeed/schoolfeedsource.h"

#include "support/nginxserver.h"
#include "support/schooloffice.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace tidelark {
namespace {

using testing::fileBytes;
using testing::NginxServer;
using testing::SchoolOffice;
using testing::TempDir;
using testing::writeAll;

const std::string kDays = R"({"year": 2027, "days": [
    {"name": "春节", "date": "2027-02-08", "isOffDay": true},
    {"name": "春节", "date": "2027-02-07", "isOffDay": false}]})";

struct Computer {
    TempDir data;
    std::filesystem::path kept = data / "school-feed.json";
    SchoolFeedSource source;

    Computer(const NginxServer& server, const SchoolOffice& office)
        : source(SchoolFeedConfig{server.baseUrl(), office.publicKey}, kept) {}
};

TEST(SchoolFeedOnNginx, FirstFetchThenA304ThenOnlyTheChangedFile) {
    SchoolOffice office;
    office.put("days.json", kDays);
    office.put("bell.json", R"({"offset": 90})");
    office.put("timetables/初一2班.yaml", "version: 1\n");
    office.publish("2027-01-04T07:00:00+08:00", {"days.json", "bell.json", "timetables/初一2班.yaml"});
    NginxServer server(office.folder);
    Computer computer(server, office);

    const FeedCheckOutcome first = computer.source.check();
    ASSERT_EQ(first.result, FeedCheckResult::Updated) << first.problem;
    ASSERT_TRUE(computer.source.held());
    EXPECT_EQ(computer.source.held()->bellOffset, 90);
    EXPECT_EQ(computer.source.held()->days->size(), 2u);
    EXPECT_EQ(computer.source.held()->timetables, std::vector<std::string>{"timetables/初一2班.yaml"});
    EXPECT_TRUE(std::filesystem::exists(computer.kept));
    server.waitForLog(5);

    // Unchanged: one conditional request answered 304, no body, nothing else asked.
    server.clearAccessLog();
    const FeedCheckOutcome again = computer.source.check();
    EXPECT_EQ(again.result, FeedCheckResult::Unchanged) << again.problem;
    EXPECT_EQ(server.waitForLog(1), "304 GET /feed.json\n");

    // The bell changes: only the bell is fetched anew.
    office.put("bell.json", R"({"offset": -30})");
    office.publish("2027-01-05T07:00:00+08:00", {"days.json", "bell.json", "timetables/初一2班.yaml"});
    server.clearAccessLog();
    const FeedCheckOutcome changed = computer.source.check();
    ASSERT_EQ(changed.result, FeedCheckResult::Updated) << changed.problem;
    EXPECT_EQ(computer.source.held()->bellOffset, -30);
    const std::string log = server.waitForLog(3);
    EXPECT_NE(log.find("200 GET /bell.json"), std::string::npos) << log;
    EXPECT_EQ(log.find("days.json"), std::string::npos) << log;

    // A week offline: the next start follows the last good feed from the data folder.
    server.stop();
    SchoolFeedSource restarted(computer.source.config(), computer.kept);
    ASSERT_TRUE(restarted.loadKept());
    EXPECT_EQ(restarted.held()->bellOffset, -30);
    EXPECT_EQ(restarted.check().result, FeedCheckResult::Unreachable);
    EXPECT_EQ(restarted.held()->bellOffset, -30);
}

TEST(SchoolFeedOnNginx, AKeptCopyThatNoLongerVerifiesIsNotFollowed) {
    SchoolOffice office;
    office.put("bell.json", R"({"offset": 90})");
    office.publish("2027-01-04T07:00:00+08:00", {"bell.json"});
    NginxServer server(office.folder);
    Computer computer(server, office);
    ASSERT_EQ(computer.source.check().result, FeedCheckResult::Updated);

    // The school changed its key: the copy signed with the old one is not trusted.
    SchoolOffice::makeKey(office.dir / "new.key", office.publicKey);
    SchoolFeedSource restarted(computer.source.config(), computer.kept);
    EXPECT_FALSE(restarted.loadKept());
    EXPECT_FALSE(restarted.held());
}

// Whatever the server serves after a good feed was taken, the held feed and its
// kept file stay exactly as they were unless the new feed passes every check.
TEST(SchoolFeedOnNginx, EveryRefusalLeavesTheHeldFeedByteForByte) {
    struct Case {
        const char* what;
        std::function<void(SchoolOffice&, NginxServer&)> serve;
        FeedCheckResult expected;
    };
    const std::vector<std::string> names{"days.json", "bell.json"};
    const std::string later = "2027-01-05T07:00:00+08:00";
    const std::vector<Case> cases{
        {"a bad signature",
         [&](SchoolOffice& o, NginxServer&) {
             o.publish(later, names);
             std::string sig = fileBytes(o.folder / "feed.json.sig");
             sig[5] = static_cast<char>(sig[5] ^ 0x40);
             writeAll(o.folder / "feed.json.sig", sig);
         },
         FeedCheckResult::Refused},
        {"signed with another key",
         [&](SchoolOffice& o, NginxServer&) {
             SchoolOffice::makeKey(o.dir / "other.key", o.dir / "other.pub");
             o.publish(later, names, {}, o.dir / "other.key");
         },
         FeedCheckResult::Refused},
        {"a file whose SHA-256 differs",
         [&](SchoolOffice& o, NginxServer&) {
             o.put("bell.json", R"({"offset": 80})");
             o.publish(later, names);
             o.put("bell.json", R"({"offset": 81})"); // same size, other bytes
         },
         FeedCheckResult::Refused},
        {"an index replayed from before",
         [&](SchoolOffice& o, NginxServer&) { o.publish("2027-01-03T07:00:00+08:00", names); },
         FeedCheckResult::Refused},
        {"the server down", [&](SchoolOffice&, NginxServer& s) { s.stop(); }, FeedCheckResult::Unreachable},
        {"a half-written file",
         [&](SchoolOffice& o, NginxServer&) {
             o.put("days.json", kDays + "\n\n");
             o.publish(later, names);
             o.put("days.json", kDays.substr(0, kDays.size() / 2));
         },
         FeedCheckResult::Refused},
        {"an index larger than its cap",
         [&](SchoolOffice& o, NginxServer&) {
             o.publish(later, names, R"("pad": ")" + std::string(kMaxIndexBytes, ' ') + R"(", )");
         },
         FeedCheckResult::Refused},
        {"a file larger than its cap",
         [&](SchoolOffice& o, NginxServer&) {
             o.put("days.json", R"({"days": []})" + std::string(kMaxFeedFileBytes, ' '));
             o.publish(later, names);
         },
         FeedCheckResult::Refused},
        {"a file larger than the index says",
         [&](SchoolOffice& o, NginxServer&) {
             o.put("bell.json", R"({"offset": 80})");
             o.publish(later, names);
             o.put("bell.json", R"({"offset": 80}          )");
         },
         FeedCheckResult::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchoolOffice office;
        office.put("days.json", kDays);
        office.put("bell.json", R"({"offset": 90})");
        office.publish("2027-01-04T07:00:00+08:00", names);
        NginxServer server(office.folder);
        Computer computer(server, office);
        ASSERT_EQ(computer.source.check().result, FeedCheckResult::Updated);
        const std::string keptBefore = fileBytes(computer.kept);
        const SchoolFeedCopy heldBefore = *computer.source.heldCopy();

        c.serve(office, server);
        const FeedCheckOutcome outcome = computer.source.check();
        EXPECT_EQ(outcome.result, c.expected) << outcome.problem;
        EXPECT_FALSE(outcome.problem.empty());
        EXPECT_EQ(fileBytes(computer.kept), keptBefore);
        EXPECT_EQ(*computer.source.heldCopy(), heldBefore);
        EXPECT_EQ(computer.source.held()->bellOffset, 90);
    }
}

TEST(SchoolFeedOnNginx, WithoutTheKeyFileNothingIsTaken) {
    SchoolOffice office;
    office.put("bell.json", R"({"offset": 90})");
    office.publish("2027-01-04T07:00:00+08:00", {"bell.json"});
    NginxServer server(office.folder);
    TempDir data;
    SchoolFeedSource source(SchoolFeedConfig{server.baseUrl(), data / "missing.pub"}, data / "school-feed.json");
    EXPECT_EQ(source.check().result, FeedCheckResult::Refused);
    EXPECT_FALSE(source.held());
    EXPECT_FALSE(std::filesystem::exists(data / "school-feed.json"));
}

// What school IT does, as the README tells it: make the keys and publish with the script.
TEST(SchoolFeedOnNginx, ThePublishScriptMakesAFeedTheComputersFollow) {
    TempDir office;
    const std::string script = TIDELARK_PUBLISH_SCRIPT;
    const std::filesystem::path www = office / "www";
    ASSERT_EQ(std::system((script + " --make-key '" + (office / "keys").string() + "' >/dev/null").c_str()), 0);
    writeAll(www / "days.json", kDays);
    writeAll(www / "bell.json", "45\n");
    writeAll(www / "timetables" / "初一2班.yaml", "version: 1\n");
    writeAll(www / "readme.txt", "not part of the feed\n");
    const std::string publish =
        script + " '" + www.string() + "' '" + (office / "keys" / "school.key").string() + "' 15 >/dev/null";
    ASSERT_EQ(std::system(publish.c_str()), 0);

    NginxServer server(www);
    TempDir data;
    SchoolFeedSource source(SchoolFeedConfig{server.baseUrl(), office / "keys" / "school.pub"},
                            data / "school-feed.json");
    const FeedCheckOutcome outcome = source.check();
    ASSERT_EQ(outcome.result, FeedCheckResult::Updated) << outcome.problem;
    EXPECT_EQ(source.held()->bellOffset, 45);
    EXPECT_EQ(source.held()->index.intervalMinutes, 15);
    EXPECT_EQ(source.held()->days->size(), 2u);
    EXPECT_EQ(source.held()->timetables, std::vector<std::string>{"timetables/初一2班.yaml"});

    // Refuses an interval under ten minutes, and never overwrites a key.
    const std::string publicKey = fileBytes(office / "keys" / "school.pub");
    EXPECT_NE(std::system(
                  (script + " '" + www.string() + "' '" + (office / "keys" / "school.key").string() + "' 5 2>/dev/null")
                      .c_str()),
              0);
    EXPECT_NE(std::system((script + " --make-key '" + (office / "keys").string() + "' 2>/dev/null").c_str()), 0);
    EXPECT_EQ(fileBytes(office / "keys" / "school.pub"), publicKey);
}

} // namespace
} // namespace tidelark
