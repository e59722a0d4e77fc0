/*
 * Runs SchoolFeedSource against a real nginx server, or a scripted loopback server, that serves a
 * folder filled and signed by the SchoolOffice helper. Each test publishes a signed index with its
 * files and lets a Computer check at the fixed clock kNow. It then asserts on the outcome, the
 * held feed, the kept copy and its guard file. Later steps change what is served, such as new
 * publications, replays, broken keys, damaged copies and slow replies, and assert that only feeds
 * passing every check are taken, with the last good one held otherwise. Sources built again from
 * the same config and kept path show what a new start finds in the data folder.
 */
#include "schoolfeed/schoolfeedsource.h"

#include "support/feedkeys.h"
#include "support/loopbackserver.h"
#include "support/nginxserver.h"
#include "support/schooloffice.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace tidelark {
namespace {

using testing::fileBytes;
using testing::LoopbackReply;
using testing::LoopbackServer;
using testing::NginxServer;
using testing::SchoolOffice;
using testing::TempDir;
using testing::writeAll;

// Two entries share one holiday name, one an off day and one a working day, and the tests expect
// both to be held, so days has size 2.
const std::string kDays = R"({"year": 2027, "days": [
    {"name": "春节", "date": "2027-02-08", "isOffDay": true},
    {"name": "春节", "date": "2027-02-07", "isOffDay": false}]})";

// The computers' clock in these tests: Monday 4 January 2027, noon in Beijing.
const long long kNow = *parseFeedTime("2027-01-04T12:00:00+08:00");

// One client computer: a temporary data folder, the kept copy and guard paths inside it, and a
// source over the kept copy. The guard path is never passed to the source; the tests expect the
// source to write its guard at this path, beside the kept copy.
struct Computer {
    TempDir data;
    // Members are built in declaration order, so data exists before kept and guard are joined onto
    // it.
    std::filesystem::path kept = data / "school-feed.json";
    std::filesystem::path guard = data / "school-feed.guard";
    // Declared after kept, so the constructor receives an initialised path.
    SchoolFeedSource source;

    // Uses the office's own public key file.
    Computer(const NginxServer& server, const SchoolOffice& office)
        : source(SchoolFeedConfig{server.baseUrl(), office.publicKey}, kept) {}
    // Takes any key path, such as a file holding two keys or a folder of keys.
    Computer(const NginxServer& server, const std::filesystem::path& publicKey)
        : source(SchoolFeedConfig{server.baseUrl(), publicKey}, kept) {}
};

// What the office's folder serves at a moment: the index, its signature and the files.
std::map<std::string, std::string> served(const SchoolOffice& office, const std::vector<std::string>& names) {
    // The bytes are copied now, so a later publish can be undone by serveAgain.
    std::map<std::string, std::string> files;
    for (const std::string& name : names) {
        files[name] = fileBytes(office.folder / name);
    }
    // The index and its signature always go in, because a replayed publication is only whole with
    // its own signed index.
    files["feed.json"] = fileBytes(office.folder / "feed.json");
    files["feed.json.sig"] = fileBytes(office.folder / "feed.json.sig");
    return files;
}

// The server serves whatever is on disk, so writing the snapshot back replays that publication
// byte for byte. Files not in the map are left as they are.
void serveAgain(const SchoolOffice& office, const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : files) {
        testing::writeAll(office.folder / name, bytes);
    }
}

// Compares the first start.size() characters. A text shorter than start cannot match, and an empty
// start always matches.
bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

// nginx answers the conditional request for an unchanged index with 304. After a change, only
// files whose entries changed are fetched.
TEST(SchoolFeedOnNginx, FirstFetchThenA304ThenOnlyTheChangedFile) {
    SchoolOffice office;
    office.put("days.json", kDays);
    office.put("bell.json", R"({"offset": 90})");
    office.put("timetables/初一2班.yaml", "version: 1\n");
    office.publish("2027-01-04T07:00:00+08:00", {"days.json", "bell.json", "timetables/初一2班.yaml"});
    NginxServer server(office.folder);
    Computer computer(server, office);

    const FeedCheckOutcome first = computer.source.check(kNow);
    ASSERT_EQ(first.result, FeedCheckResult::Updated) << first.problem;
    ASSERT_TRUE(computer.source.held());
    EXPECT_EQ(computer.source.held()->bellOffset, 90);
    EXPECT_EQ(computer.source.held()->days->size(), 2u);
    EXPECT_EQ(computer.source.held()->timetables, std::vector<std::string>{"timetables/初一2班.yaml"});
    EXPECT_TRUE(std::filesystem::exists(computer.kept));
    EXPECT_EQ(readFeedGuard(computer.guard), computer.source.guard());
    // The first publication from a fresh office carries serial 1, and the guard written to disk
    // matches the source's own.
    EXPECT_EQ(computer.source.guard()->serial, 1);
    // Five access lines are the index, its signature and the three files. Waiting for them before
    // clearing the log keeps late lines out of the next count.
    server.waitForLog(5);

    // Unchanged: one conditional request answered 304, no body, nothing else asked.
    server.clearAccessLog();
    const FeedCheckOutcome again = computer.source.check(kNow);
    EXPECT_EQ(again.result, FeedCheckResult::Unchanged) << again.problem;
    // A single line: the signature and the files are not asked for when the index is unchanged.
    EXPECT_EQ(server.waitForLog(1), "304 GET /feed.json\n");

    // The bell changes: only the bell is fetched anew.
    office.put("bell.json", R"({"offset": -30})");
    // Same three names and a later time; only the bell's bytes differ.
    office.publish("2027-01-05T07:00:00+08:00", {"days.json", "bell.json", "timetables/初一2班.yaml"});
    server.clearAccessLog();
    const FeedCheckOutcome changed = computer.source.check(kNow);
    ASSERT_EQ(changed.result, FeedCheckResult::Updated) << changed.problem;
    EXPECT_EQ(computer.source.held()->bellOffset, -30);
    // Three lines: the index, its signature and the bell.
    const std::string log = server.waitForLog(3);
    EXPECT_NE(log.find("200 GET /bell.json"), std::string::npos) << log;
    EXPECT_EQ(log.find("days.json"), std::string::npos) << log;

    // A week offline: the next start follows the last good feed from the data folder.
    // A copy kept by the program before it kept guards gets its guard at start.
    server.stop();
    // The guard is saved and then removed, as if the copy had been kept without one. loadKept must
    // write the same bytes back.
    const std::string guardBytes = fileBytes(computer.guard);
    std::filesystem::remove(computer.guard);
    SchoolFeedSource restarted(computer.source.config(), computer.kept);
    // loadKept verifies the kept copy with the configured key at kNow before holding it.
    ASSERT_TRUE(restarted.loadKept(kNow));
    EXPECT_FALSE(restarted.keptCopyDamaged());
    EXPECT_EQ(restarted.keyProblem(), "");
    EXPECT_EQ(restarted.held()->bellOffset, -30);
    EXPECT_EQ(fileBytes(computer.guard), guardBytes);
    // With nginx stopped the check is Unreachable and the copy loaded at start stays held.
    EXPECT_EQ(restarted.check(kNow).result, FeedCheckResult::Unreachable);
    EXPECT_EQ(restarted.held()->bellOffset, -30);
}

// A key that cannot verify the kept copy at start is named as a key problem: the
// copy is not followed, its guard still holds, and the right key puts all back.
TEST(SchoolFeedOnNginx, AKeyProblemAtStartIsNamedAndTheGuardHolds) {
    // breakKey changes the key on disk after the first fetch; problem is the beginning the message
    // must have.
    struct Case {
        const char* what;
        std::function<void(SchoolOffice&)> breakKey;
        std::string problem; // its beginning
    };
    const std::vector<Case> cases{
        {"the key file removed", [](SchoolOffice& o) { std::filesystem::remove(o.publicKey); }, "找不到学校公钥文件 "},
        {"another key in its place", [](SchoolOffice& o) { SchoolOffice::makeKey(o.dir / "new.key", o.publicKey); },
         "学校公钥无法验证本地保存的学校数据（公钥可能已更换）"},
        {"an RSA key in its place", [](SchoolOffice& o) { testing::writeAll(o.publicKey, testing::rsaPublicPem()); },
         "公钥文件不是 Ed25519 公钥"},
        {"garbage in its place", [](SchoolOffice& o) { testing::writeAll(o.publicKey, "school key\n"); },
         "公钥文件不是 Ed25519 公钥"},
    };
    // Each case gets a fresh office, server and computer, so no case sees another's key or guard.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchoolOffice office;
        office.put("bell.json", R"({"offset": 90})");
        office.publish("2027-01-04T07:00:00+08:00", {"bell.json"});
        NginxServer server(office.folder);
        Computer computer(server, office);
        ASSERT_EQ(computer.source.check(kNow).result, FeedCheckResult::Updated);
        // Saved so the right key can be put back after the case breaks it.
        const std::string key = fileBytes(office.publicKey);

        c.breakKey(office);
        SchoolFeedSource restarted(computer.source.config(), computer.kept);
        // A key problem is kept apart from damage: loadKept fails, but keptCopyDamaged stays
        // false.
        EXPECT_FALSE(restarted.loadKept(kNow));
        EXPECT_FALSE(restarted.held());
        EXPECT_FALSE(restarted.keptCopyDamaged());
        EXPECT_TRUE(startsWith(restarted.keyProblem(), c.problem)) << restarted.keyProblem();
        // Every key message, whatever its start, also says the kept data is not used for now.
        EXPECT_NE(restarted.keyProblem().find("本地保存的学校数据暂不使用"), std::string::npos);
        // The guard file is read even though the copy could not be verified, so it still refuses
        // older feeds.
        EXPECT_EQ(restarted.guard(), computer.source.guard());

        // With the right key back, the next check fetches again and clears the key problem.
        testing::writeAll(office.publicKey, key);
        const FeedCheckOutcome mended = restarted.check(kNow);
        ASSERT_EQ(mended.result, FeedCheckResult::Updated) << mended.problem;
        EXPECT_EQ(restarted.keyProblem(), "");
        EXPECT_EQ(restarted.held()->bellOffset, 90);
    }
}

// A copy cut short by a power cut, or lost, is named, and nothing of it is applied;
// its guard still refuses an older feed until the school's current one comes again.
TEST(SchoolFeedOnNginx, ADamagedKeptCopyStillRefusesAnOlderFeed) {
    // damage acts on the kept copy's path only; the guard file is left untouched.
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> damage;
    };
    const std::vector<Case> cases{
        {"cut short",
         [](const std::filesystem::path& f) {
             // Truncating to 100 bytes leaves JSON cut off mid-way, as after a power cut.
             std::filesystem::resize_file(f, 100);
         }},
        {"emptied",
         [](const std::filesystem::path& f) {
             std::filesystem::resize_file(f, 0);
         }},
        {"gone",
         [](const std::filesystem::path& f) {
             std::filesystem::remove(f);
         }},
        {"another file over it",
         [](const std::filesystem::path& f) {
             // Valid JSON, but not a kept feed copy.
             testing::writeAll(f, R"({"index": 3})");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchoolOffice office;
        office.put("bell.json", R"({"offset": 90})");
        office.publish("2027-01-04T07:00:00+08:00", {"bell.json"});
        // Snapshot of the first publication, serial 1, made at 07:00.
        const auto first = served(office, {"bell.json"});
        NginxServer server(office.folder);
        Computer computer(server, office);
        ASSERT_EQ(computer.source.check(kNow).result, FeedCheckResult::Updated);
        office.put("bell.json", R"({"offset": -30})");
        // An hour later; the computer's guard moves on to serial 2.
        office.publish("2027-01-04T08:00:00+08:00", {"bell.json"});
        const auto second = served(office, {"bell.json"});
        ASSERT_EQ(computer.source.check(kNow).result, FeedCheckResult::Updated);

        c.damage(computer.kept);
        SchoolFeedSource restarted(computer.source.config(), computer.kept);
        // Every damage case reads as damaged, not as a key problem, and nothing is held.
        EXPECT_FALSE(restarted.loadKept(kNow));
        EXPECT_TRUE(restarted.keptCopyDamaged());
        EXPECT_FALSE(restarted.held());
        EXPECT_EQ(restarted.keyProblem(), "");
        // The guard survives the damaged copy and still holds serial 2.
        ASSERT_TRUE(restarted.guard());
        EXPECT_EQ(restarted.guard()->serial, 2);

        // The server hands out the first publication again: refused, and nothing taken.
        serveAgain(office, first);
        const FeedCheckOutcome replayed = restarted.check(kNow);
        EXPECT_EQ(replayed.result, FeedCheckResult::Refused) << replayed.problem;
        EXPECT_NE(replayed.problem.find("旧的数据"), std::string::npos) << replayed.problem;
        EXPECT_FALSE(restarted.held());
        EXPECT_TRUE(restarted.keptCopyDamaged());

        // The current publication is taken again, and the copy is whole for the next start.
        serveAgain(office, second);
        const FeedCheckOutcome current = restarted.check(kNow);
        ASSERT_EQ(current.result, FeedCheckResult::Updated) << current.problem;
        EXPECT_EQ(restarted.held()->bellOffset, -30);
        EXPECT_FALSE(restarted.keptCopyDamaged());
        // A source built afresh loads the rewritten copy, proving it is whole on disk.
        SchoolFeedSource again(computer.source.config(), computer.kept);
        EXPECT_TRUE(again.loadKept(kNow));
        EXPECT_FALSE(again.keptCopyDamaged());
    }
}

// An office computer with its clock a year ahead publishes once; the computers
// refuse it with the reason, and take the next correct publication.
TEST(SchoolFeedOnNginx, AFeedFromTheFutureLocksNoComputerOut) {
    SchoolOffice office;
    office.put("bell.json", R"({"offset": 90})");
    NginxServer server(office.folder);
    Computer computer(server, office);

    // Published with a time a year after kNow.
    office.publish("2028-01-04T07:00:00+08:00", {"bell.json"});
    const FeedCheckOutcome ahead = computer.source.check(kNow);
    EXPECT_EQ(ahead.result, FeedCheckResult::Refused);
    // The refusal names the feed's own time so the office can find its wrong clock.
    EXPECT_NE(ahead.problem.find("2028-01-04T07:00:00+08:00"), std::string::npos) << ahead.problem;
    EXPECT_FALSE(computer.source.held());
    // No guard is written for a refused feed, so the year-ahead time cannot block the later
    // correct one.
    EXPECT_FALSE(std::filesystem::exists(computer.guard));

    office.put("bell.json", R"({"offset": 60})");
    // Made at 08:00 Beijing time, four hours before kNow, so within the allowed time.
    office.publish("2027-01-04T08:00:00+08:00", {"bell.json"});
    const FeedCheckOutcome correct = computer.source.check(kNow);
    ASSERT_EQ(correct.result, FeedCheckResult::Updated) << correct.problem;
    EXPECT_EQ(computer.source.held()->bellOffset, 60);
}

// A computer that took such a feed from the earlier publisher (no serial) before it
// checked the time refuses every later feed of that publisher as older, and is let
// in again by the first feed that carries a serial.
TEST(SchoolFeedOnNginx, TheFirstFeedWithASerialUndoesAnEarlierLockOut) {
    SchoolOffice office;
    office.put("bell.json", R"({"offset": 90})");
    NginxServer server(office.folder);
    Computer computer(server, office);
    // Without a serial, and made a year ahead of kNow.
    office.publishWithoutSerial("2028-01-04T07:00:00+08:00", {"bell.json"});
    const long long thenWrongToo = *parseFeedTime("2028-01-04T08:00:00+08:00");
    // Checked with the clock an hour after that feed's time, so it is taken.
    ASSERT_EQ(computer.source.check(thenWrongToo).result, FeedCheckResult::Updated);

    office.put("bell.json", R"({"offset": 60})");
    office.publishWithoutSerial("2027-01-04T08:00:00+08:00", {"bell.json"});
    // Without a serial, the 2027 feed counts as older than the held 2028 one and is refused; bell
    // offset 90 stays.
    EXPECT_EQ(computer.source.check(kNow).result, FeedCheckResult::Refused);
    EXPECT_EQ(computer.source.held()->bellOffset, 90);

    // Carries a serial, so it is taken although its time is a year before the held feed's.
    office.publish("2027-01-04T09:00:00+08:00", {"bell.json"});
    const FeedCheckOutcome counted = computer.source.check(kNow);
    ASSERT_EQ(counted.result, FeedCheckResult::Updated) << counted.problem;
    EXPECT_EQ(computer.source.held()->bellOffset, 60);
    EXPECT_EQ(computer.source.held()->index.serial, 1);
}

// Whatever the server serves after a good feed was taken, the held feed and its
// kept file stay exactly as they were unless the new feed passes every check.
TEST(SchoolFeedOnNginx, EveryRefusalLeavesTheHeldFeedByteForByte) {
    // serve changes what the server hands out after a good feed is held; expected is the result
    // that change must give.
    struct Case {
        const char* what;
        std::function<void(SchoolOffice&, NginxServer&)> serve;
        FeedCheckResult expected;
    };
    const std::vector<std::string> names{"days.json", "bell.json"};
    // One day after the held publication.
    const std::string later = "2027-01-05T07:00:00+08:00";
    const std::vector<Case> cases{
        {"a bad signature",
         [&](SchoolOffice& o, NginxServer&) {
             o.publish(later, names);
             std::string sig = fileBytes(o.folder / "feed.json.sig");
             // Flipping one bit in one byte of the signature must break verification.
             sig[5] = static_cast<char>(sig[5] ^ 0x40);
             writeAll(o.folder / "feed.json.sig", sig);
         },
         FeedCheckResult::Refused},
        {"signed with another key",
         [&](SchoolOffice& o, NginxServer&) {
             SchoolOffice::makeKey(o.dir / "other.key", o.dir / "other.pub");
             // Signed with a key the computer was never given.
             o.publish(later, names, {}, o.dir / "other.key");
         },
         FeedCheckResult::Refused},
        {"a file whose SHA-256 differs",
         [&](SchoolOffice& o, NginxServer&) {
             o.put("bell.json", R"({"offset": 80})");
             o.publish(later, names);
             // The served bytes have the same length as the listed ones, so only the SHA-256 can
             // catch the change.
             o.put("bell.json", R"({"offset": 81})"); // same size, other bytes
         },
         FeedCheckResult::Refused},
        {"an earlier publication served again",
         [&](SchoolOffice& o, NginxServer&) {
             // Serial 4, below the held serial 5, with an earlier time.
             o.publishIndex({"2027-01-03T07:00:00+08:00", 4, {}, {}}, names);
         },
         FeedCheckResult::Refused},
        {"the same serial with other content",
         [&](SchoolOffice& o, NginxServer&) {
             // Serial 5, the same as the held one, but with a later time and so other content.
             o.publishIndex({later, 5, {}, {}}, names);
         },
         FeedCheckResult::Refused},
        {"no serial after one", [&](SchoolOffice& o, NginxServer&) { o.publishWithoutSerial(later, names); },
         FeedCheckResult::Refused},
        {"made more than a day ahead",
         [&](SchoolOffice& o, NginxServer&) { o.publish("2027-01-05T12:00:01+08:00", names); },
         FeedCheckResult::Refused},
        {"a name given twice in the index",
         [&](SchoolOffice& o, NginxServer&) { o.publish(later, names, R"("made": "2027-01-09T07:00:00+08:00", )"); },
         FeedCheckResult::Refused},
        {"more than a hundred notices",
         [&](SchoolOffice& o, NginxServer&) {
             std::string list;
             // 101 notices, one past a hundred.
             for (int i = 0; i < 101; ++i) {
                 list += std::string(list.empty() ? "" : ", ") + R"({"text": "通知)" + std::to_string(i) +
                         R"(", "from": "2027-01-04T07:30:00+08:00", "until": "2027-01-04T12:00:00+08:00"})";
             }
             o.put("notices.json", R"({"notices": [)" + list + "]}");
             o.publish(later, {"days.json", "bell.json", "notices.json"});
         },
         FeedCheckResult::Refused},
        {"the bell more than ten minutes off",
         [&](SchoolOffice& o, NginxServer&) {
             // The case sets 601 as just past ten minutes off.
             o.put("bell.json", R"({"offset": 601})");
             o.publish(later, names);
         },
         FeedCheckResult::Refused},
        {"days three years away",
         [&](SchoolOffice& o, NginxServer&) {
             // 2030 is three years after the 2027 feeds.
             o.put("days.json", R"({"days": [{"date": "2030-02-08", "isOffDay": true}]})");
             o.publish(later, names);
         },
         FeedCheckResult::Refused},
        {"the server down", [&](SchoolOffice&, NginxServer& s) { s.stop(); }, FeedCheckResult::Unreachable},
        {"a half-written file",
         [&](SchoolOffice& o, NginxServer&) {
             o.put("days.json", kDays + "\n\n");
             o.publish(later, names);
             // The index lists kDays plus two newlines; only half of kDays is served.
             o.put("days.json", kDays.substr(0, kDays.size() / 2));
         },
         FeedCheckResult::Refused},
        {"an index larger than its cap",
         [&](SchoolOffice& o, NginxServer&) {
             // Padding of kMaxIndexBytes spaces alone puts the index past its cap.
             o.publish(later, names, R"("pad": ")" + std::string(kMaxIndexBytes, ' ') + R"(", )");
         },
         FeedCheckResult::Refused},
        {"a file larger than its cap",
         [&](SchoolOffice& o, NginxServer&) {
             // A valid days file padded past kMaxFeedFileBytes.
             o.put("days.json", R"({"days": []})" + std::string(kMaxFeedFileBytes, ' '));
             o.publish(later, names);
         },
         FeedCheckResult::Refused},
        {"a file larger than the index says",
         [&](SchoolOffice& o, NginxServer&) {
             o.put("bell.json", R"({"offset": 80})");
             o.publish(later, names);
             // Ten spaces added after publishing make the served file longer than the size the
             // index lists.
             o.put("bell.json", R"({"offset": 80}          )");
         },
         FeedCheckResult::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchoolOffice office;
        office.put("days.json", kDays);
        office.put("bell.json", R"({"offset": 90})");
        // The held publication is serial 5 at 07:00, so the cases can serve serials below, equal
        // to and missing.
        office.publishIndex({"2027-01-04T07:00:00+08:00", 5, {}, {}}, names);
        NginxServer server(office.folder);
        Computer computer(server, office);
        ASSERT_EQ(computer.source.check(kNow).result, FeedCheckResult::Updated);
        // Byte snapshots of the kept copy and guard, and the held copy, taken before the case
        // changes the server.
        const std::string keptBefore = fileBytes(computer.kept);
        const std::string guardBefore = fileBytes(computer.guard);
        const SchoolFeedCopy heldBefore = *computer.source.heldCopy();

        c.serve(office, server);
        const FeedCheckOutcome outcome = computer.source.check(kNow);
        EXPECT_EQ(outcome.result, c.expected) << outcome.problem;
        // Every refusal, and an unreachable server, carries a problem text.
        EXPECT_FALSE(outcome.problem.empty());
        EXPECT_EQ(fileBytes(computer.kept), keptBefore);
        EXPECT_EQ(fileBytes(computer.guard), guardBefore);
        EXPECT_EQ(*computer.source.heldCopy(), heldBefore);
        EXPECT_EQ(computer.source.held()->bellOffset, 90);
    }
}

// The configured key path does not exist.
TEST(SchoolFeedOnNginx, WithoutTheKeyFileNothingIsTaken) {
    SchoolOffice office;
    office.put("bell.json", R"({"offset": 90})");
    office.publish("2027-01-04T07:00:00+08:00", {"bell.json"});
    NginxServer server(office.folder);
    TempDir data;
    SchoolFeedSource source(SchoolFeedConfig{server.baseUrl(), data / "missing.pub"}, data / "school-feed.json");
    const FeedCheckOutcome outcome = source.check(kNow);
    // A missing key gives KeyProblem before any feed is taken, and no kept copy is written.
    EXPECT_EQ(outcome.result, FeedCheckResult::KeyProblem);
    EXPECT_EQ(outcome.problem, "找不到学校公钥文件 " + (data / "missing.pub").string());
    EXPECT_TRUE(startsWith(source.keyProblem(), outcome.problem));
    EXPECT_FALSE(source.held());
    EXPECT_FALSE(std::filesystem::exists(data / "school-feed.json"));
}

// What school IT does, as the README tells it: make the keys and publish with the script.
TEST(SchoolFeedOnNginx, ThePublishScriptMakesAFeedTheComputersFollow) {
    TempDir office;
    // The script's path comes from a build macro.
    const std::string script = TIDELARK_PUBLISH_SCRIPT;
    const std::filesystem::path www = office / "www";
    // Makes school.key and school.pub in the keys folder.
    ASSERT_EQ(std::system((script + " --make-key '" + (office / "keys").string() + "' >/dev/null").c_str()), 0);
    // The script stamps the office computer's own time: the computers' clock here is the same.
    const long long now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The days must fall in the current year, or the date range check would refuse them.
    const std::string year = std::to_string(localYearAt(now));
    writeAll(www / "days.json", R"({"days": [{"date": ")" + year + R"(-02-08", "isOffDay": true}, {"date": ")" + year +
                                    R"(-03-01", "isOffDay": true}]})");
    // The bell file is a bare number here; the held offset is 45.
    writeAll(www / "bell.json", "45\n");
    writeAll(www / "timetables" / "初一2班.yaml", "version: 1\n");
    // A stray file in the served folder that is not part of the feed.
    writeAll(www / "readme.txt", "not part of the feed\n");
    const std::string publish =
        script + " '" + www.string() + "' '" + (office / "keys" / "school.key").string() + "' 15 >/dev/null";
    ASSERT_EQ(std::system(publish.c_str()), 0);

    NginxServer server(www);
    TempDir data;
    SchoolFeedSource source(SchoolFeedConfig{server.baseUrl(), office / "keys" / "school.pub"},
                            data / "school-feed.json");
    const FeedCheckOutcome outcome = source.check(now);
    ASSERT_EQ(outcome.result, FeedCheckResult::Updated) << outcome.problem;
    EXPECT_EQ(source.held()->bellOffset, 45);
    EXPECT_EQ(source.held()->index.intervalMinutes, 15);
    EXPECT_EQ(source.held()->days->size(), 2u);
    EXPECT_EQ(source.held()->timetables, std::vector<std::string>{"timetables/初一2班.yaml"});

    // Refuses an interval under ten minutes, and never overwrites a key.
    const std::string publicKey = fileBytes(office / "keys" / "school.pub");
    // An interval of 5 must make the script exit non-zero.
    EXPECT_NE(std::system(
                  (script + " '" + www.string() + "' '" + (office / "keys" / "school.key").string() + "' 5 2>/dev/null")
                      .c_str()),
              0);
    // Making a key a second time fails, and the public key stays byte for byte the same.
    EXPECT_NE(std::system((script + " --make-key '" + (office / "keys").string() + "' 2>/dev/null").c_str()), 0);
    EXPECT_EQ(fileBytes(office / "keys" / "school.pub"), publicKey);
}

// A server that answers slowly cannot hold a look past its deadline, and what the
// look had checked by then is not fetched again. The deadline runs on the test's
// own steady clock, which the server moves past it when the slow file is asked for.
TEST(SchoolFeedOnNginx, ALookEndsAtItsDeadlineAndKeepsWhatItChecked) {
    SchoolOffice office;
    const std::vector<std::string> names{"days.json", "timetables/a.yaml", "bell.json"};
    office.put("days.json", kDays);
    office.put("timetables/a.yaml", "version: 1\n");
    office.put("bell.json", R"({"offset": 90})");
    office.publish("2027-01-04T07:00:00+08:00", names);

    // slow makes asking for the bell hold its reply; elapsedMs is the test's clock offset.
    std::atomic<bool> slow{true};
    std::atomic<long long> elapsedMs{0};
    const auto start = std::chrono::steady_clock::now();
    LoopbackServer server([&](const std::string& request) {
        const std::string line = testing::requestLine(request);
        // For "GET /bell.json HTTP/1.1", the text from index 5 up to the last space is
        // "bell.json".
        const std::string path = line.substr(5, line.rfind(' ') - 5); // "GET /x HTTP/1.1"
        if (path == "bell.json" && slow) {
            // Asking for the bell moves the test clock ten minutes forward and holds the reply
            // open, so the 3 second deadline has already passed.
            elapsedMs += 10 * 60'000;
            return LoopbackReply::hold();
        }
        std::error_code error;
        // Paths not in the office folder get 404.
        if (!std::filesystem::is_regular_file(office.folder / path, error)) {
            return LoopbackReply::send(testing::httpResponse(404, "Not Found", ""));
        }
        return LoopbackReply::send(testing::httpResponse(200, "OK", fileBytes(office.folder / path)));
    });
    TempDir data;
    FetchLimits patient;
    patient.totalTimeout = std::chrono::minutes(10); // longer than any test may wait: only the deadline ends it
    // A 3 second deadline, timed by the test clock rather than the real one.
    const FeedLookTime lookTime{std::chrono::seconds(3), [&] {
                                    return start + std::chrono::milliseconds(elapsedMs.load());
                                }};
    SchoolFeedSource source(SchoolFeedConfig{server.url("/"), office.publicKey}, data / "school-feed.json", patient,
                            lookTime);

    const FeedCheckOutcome stopped = source.check(kNow);
    EXPECT_EQ(stopped.result, FeedCheckResult::Unreachable);
    EXPECT_TRUE(startsWith(stopped.problem, "获取学校数据超过 3 秒，已停止")) << stopped.problem;
    EXPECT_FALSE(source.held());
    EXPECT_FALSE(std::filesystem::exists(data / "school-feed.json"));
    const std::size_t asked = server.requests().size();
    // Five requests: the index, its signature and the three files, the last held open.
    ASSERT_EQ(asked, 5u);

    // The bell is answered from now on.
    slow = false;
    const FeedCheckOutcome finished = source.check(kNow);
    ASSERT_EQ(finished.result, FeedCheckResult::Updated) << finished.problem;
    EXPECT_EQ(source.held()->bellOffset, 90);
    EXPECT_EQ(source.held()->timetables, std::vector<std::string>{"timetables/a.yaml"});
    std::vector<std::string> again;
    for (std::size_t i = asked; i < server.requests().size(); ++i) {
        again.push_back(testing::requestLine(server.requests()[i]));
    }
    // The days and timetable checked in the first look are not asked for again; only the index,
    // signature and bell are.
    EXPECT_EQ(again, (std::vector<std::string>{"GET /feed.json HTTP/1.1", "GET /feed.json.sig HTTP/1.1",
                                               "GET /bell.json HTTP/1.1"}));
}

// A school moving to a new key puts the new public key beside the old on every
// computer, signs with the new one, then takes the old away: the computers follow
// throughout, and the old key is no use any more once it is gone.
TEST(SchoolFeedOnNginx, TwoKeysWhileTheSchoolMovesToANewOne) {
    // Both forms of holding two keys are tried: one file with both keys, and a folder with one key
    // per file.
    for (const bool folder : {false, true}) {
        SCOPED_TRACE(folder ? "a folder of keys" : "both keys in one file");
        SchoolOffice office;
        const std::filesystem::path newKey = office.dir / "2027.key";
        const std::filesystem::path newPublic = office.dir / "2027.pub";
        SchoolOffice::makeKey(newKey, newPublic);
        const std::filesystem::path keys = folder ? office.dir / "keys" : office.dir / "keys.pem";
        if (folder) {
            // Files ending .pub and .pem are both read from the folder.
            testing::writeAll(keys / "2026.pub", fileBytes(office.publicKey));
            testing::writeAll(keys / "2027.pem", fileBytes(newPublic));
        } else {
            testing::writeAll(keys, fileBytes(office.publicKey) + fileBytes(newPublic));
        }
        office.put("bell.json", R"({"offset": 90})");
        NginxServer server(office.folder);
        // The computer is given the two-key file or folder, not a single key.
        Computer computer(server, keys);

        office.publish("2027-01-04T07:00:00+08:00", {"bell.json"});
        ASSERT_EQ(computer.source.check(kNow).result, FeedCheckResult::Updated);
        office.put("bell.json", R"({"offset": 60})");
        // Signed with the new key while the computer still holds both.
        office.publish("2027-01-04T08:00:00+08:00", {"bell.json"}, {}, newKey);
        const FeedCheckOutcome withNew = computer.source.check(kNow);
        ASSERT_EQ(withNew.result, FeedCheckResult::Updated) << withNew.problem;
        EXPECT_EQ(computer.source.held()->bellOffset, 60);

        // The old key is taken away from the computer.
        if (folder) {
            std::filesystem::remove(keys / "2026.pub");
        } else {
            testing::writeAll(keys, fileBytes(newPublic));
        }
        office.put("bell.json", R"({"offset": 0})");
        // Signed with the office's original key, which the computer no longer holds, so it is
        // refused and bell offset 60 stays.
        office.publish("2027-01-04T09:00:00+08:00", {"bell.json"}); // the old key, taken from the office
        EXPECT_EQ(computer.source.check(kNow).result, FeedCheckResult::Refused);
        EXPECT_EQ(computer.source.held()->bellOffset, 60);
        office.publish("2027-01-04T10:00:00+08:00", {"bell.json"}, {}, newKey);
        ASSERT_EQ(computer.source.check(kNow).result, FeedCheckResult::Updated);
        EXPECT_EQ(computer.source.held()->bellOffset, 0);

        // At a new start the kept copy, signed with the new key, verifies with the new key alone.
        SchoolFeedSource restarted(computer.source.config(), computer.kept);
        EXPECT_TRUE(restarted.loadKept(kNow));
        EXPECT_EQ(restarted.keyProblem(), "");
    }
}

} // namespace
} // namespace tidelark
