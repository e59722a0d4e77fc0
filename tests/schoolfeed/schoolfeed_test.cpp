#include "schoolfeed/schoolfeed.h"

#include "support/feedkeys.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tidelark {
namespace {

using testing::fileBytes;

using testing::Ed25519Key;
using testing::TempDir;

std::string fileEntry(const std::string& name, const std::string& bytes) {
    return R"({"name": ")" + name + R"(", "size": )" + std::to_string(bytes.size()) + R"(, "sha256": ")" +
           sha256Hex(bytes) + R"("})";
}

// A feed as the school's office publishes it: the index names each file, signed with `key`.
SchoolFeedCopy signedFeed(const Ed25519Key& key, const std::string& made,
                          const std::map<std::string, std::string>& files) {
    SchoolFeedCopy copy;
    std::string list;
    for (const auto& [name, bytes] : files) {
        list += (list.empty() ? "" : ", ") + fileEntry(name, bytes);
    }
    copy.index = R"({"version": 1, "made": ")" + made + R"(", "interval": 30, "files": [)" + list + "]}";
    copy.signature = key.sign(copy.index);
    copy.files = files;
    return copy;
}

const std::string kDays = R"({"year": 2027, "days": [
    {"name": "春节", "date": "2027-02-08", "isOffDay": true},
    {"name": "春节", "date": "2027-02-07", "isOffDay": false},
    {"name": "春节", "date": "2027-02-20", "isOffDay": false, "follows": 3}]})";

TEST(SchoolFeed, Sha256IsLowerCaseHex) {
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SchoolFeed, OnlyTheSchoolsKeyOverTheExactIndexVerifies) {
    const Ed25519Key school;
    const Ed25519Key other;
    const std::string index = R"({"version": 1})";
    const std::string signature = school.sign(index);
    std::string flipped = signature;
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    EXPECT_TRUE(signatureVerifies(index, signature, school.publicPem()));
    EXPECT_FALSE(signatureVerifies(index + " ", signature, school.publicPem()));
    EXPECT_FALSE(signatureVerifies(index, flipped, school.publicPem()));
    EXPECT_FALSE(signatureVerifies(index, signature, other.publicPem()));
    EXPECT_FALSE(signatureVerifies(index, signature.substr(0, 63), school.publicPem()));
    EXPECT_FALSE(signatureVerifies(index, signature, testing::rsaPublicPem()));
    EXPECT_FALSE(signatureVerifies(index, signature, "not a key"));
    EXPECT_FALSE(signatureVerifies(index, "", school.publicPem()));
}

TEST(SchoolFeed, IndexFormat) {
    const std::string sha(64, 'a');
    const auto index = [&](const std::string& body) {
        return parseFeedIndex("{" + body + "}");
    };
    const std::string good = R"("version": 1, "made": "2027-01-04T07:00:00+08:00", "interval": 30, )";

    const FeedIndexReading ok =
        index(good + R"("files": [{"name": "days.json", "size": 812, "sha256": ")" + sha + R"("}])");
    ASSERT_TRUE(ok.index) << ok.problem;
    EXPECT_EQ(ok.index->madeSeconds, 1'799'017'200); // 2027-01-03 23:00 UTC
    EXPECT_EQ(ok.index->intervalMinutes, 30);
    ASSERT_EQ(ok.index->files.size(), 1u);
    EXPECT_EQ(ok.index->files[0].size, 812u);

    // The school may ask for less than ten minutes; the computers do not follow.
    const FeedIndexReading fast = index(R"("version": 1, "made": "2027-01-04T07:00:00Z", "interval": 2, "files": [])");
    ASSERT_TRUE(fast.index);
    EXPECT_EQ(fast.index->intervalMinutes, kMinPollMinutes);

    const std::vector<std::string> refused = {
        R"("version": 2, "made": "2027-01-04T07:00:00+08:00", "files": [])",
        R"("version": 1, "made": "2027-01-04T07:00:00", "files": [])", // no zone
        R"("version": 1, "made": "yesterday", "files": [])",
        R"("version": 1, "made": "2027-01-04T07:00:00+08:00")",
        good + R"("files": [{"name": "days.json", "size": 1, "sha256": ")" + std::string(64, 'A') + R"("}])",
        good + R"("files": [{"name": "days.json", "size": -1, "sha256": ")" + sha + R"("}])",
        good + R"("files": [{"name": "../days.json", "size": 1, "sha256": ")" + sha + R"("}])",
        good + R"("files": [{"name": "days.json", "size": 1, "sha256": ")" + sha +
            R"("}, {"name": "days.json", "size": 1, "sha256": ")" + sha + R"("}])",
    };
    for (const std::string& body : refused) {
        const FeedIndexReading r = index(body);
        EXPECT_FALSE(r.index) << body;
        EXPECT_FALSE(r.problem.empty()) << body;
    }
    EXPECT_FALSE(parseFeedIndex("[1, 2]").index);
}

TEST(SchoolFeed, FileNames) {
    for (const char* name : {"days.json", "timetables/初一2班.yaml", "a/b/c.txt"}) {
        EXPECT_TRUE(isSafeFeedName(name)) << name;
    }
    for (const char* name :
         {"", "/etc/passwd", "../x", "a/../b", "a//b", "a/./b", "a\\b", "x?y", "x#y", "x%2e", "http://host/x", "a/"}) {
        EXPECT_FALSE(isSafeFeedName(name)) << name;
    }
    EXPECT_TRUE(isUsedFeedName("timetables/初一2班.yaml"));
    EXPECT_FALSE(isUsedFeedName("timetables/sub/x.yaml"));
    EXPECT_FALSE(isUsedFeedName("timetables/x.exe"));
    EXPECT_FALSE(isUsedFeedName("other.json"));
}

TEST(SchoolFeed, DaysAndWhoseClassesAWorkingDayTakes) {
    const SchoolDaysReading r = parseSchoolDays(kDays);
    ASSERT_TRUE(r.days) << r.problem;
    // The holiday, a working Sunday taking Friday's classes, a working Saturday following Wednesday.
    const SpecialDays expected{{{2027, 2, 7}, 5}, {{2027, 2, 8}, SpecialDay::kHoliday}, {{2027, 2, 20}, 3}};
    EXPECT_EQ(*r.days, expected);

    // A working weekday without "follows" is an ordinary day, not a rule.
    const SchoolDaysReading plain =
        parseSchoolDays(R"({"days": [{"name": "x", "date": "2027-02-10", "isOffDay": false}]})");
    ASSERT_TRUE(plain.days);
    EXPECT_TRUE(plain.days->empty());

    for (const char* bad :
         {R"({"days": [{"date": "2027-02-30", "isOffDay": true}]})",
          R"({"days": [{"date": "2027-02-07", "isOffDay": "yes"}]})",
          R"({"days": [{"date": "2027-02-07", "isOffDay": false, "follows": 8}]})", R"({"year": 2027})", "not json"}) {
        EXPECT_FALSE(parseSchoolDays(bad).days) << bad;
    }
}

TEST(SchoolFeed, BellOffset) {
    EXPECT_EQ(parseBellOffset(R"({"offset": 90})"), 90);
    EXPECT_EQ(parseBellOffset("-45\n"), -45);
    EXPECT_EQ(parseBellOffset(R"({"offset": 3600})"), 3600);
    for (const char* bad : {R"({"offset": 3601})", R"({"offset": 1.5})", R"({"offset": "90"})", "{}", "ninety"}) {
        EXPECT_FALSE(parseBellOffset(bad)) << bad;
    }
}

TEST(SchoolFeed, NoticesShowOnceWithinTheirTime) {
    const SchoolNoticesReading r = parseNotices(R"({"notices": [
        {"text": "今天下午大扫除", "from": "2027-01-04T07:30:00+08:00", "until": "2027-01-04T12:00:00+08:00"},
        {"text": "明天开家长会", "from": "2027-01-04T11:00:00+08:00", "until": "2027-01-05T00:00:00+08:00"}]})");
    ASSERT_TRUE(r.notices) << r.problem;
    ASSERT_EQ(r.notices->size(), 2u);
    const long long eight = *parseFeedTime("2027-01-04T08:00:00+08:00");
    const long long noon = *parseFeedTime("2027-01-04T12:00:00+08:00");
    EXPECT_TRUE(noticesDue(*r.notices, eight - 3600, {}).empty());
    const auto atEight = noticesDue(*r.notices, eight, {});
    ASSERT_EQ(atEight.size(), 1u);
    EXPECT_EQ(atEight[0].text, "今天下午大扫除");
    EXPECT_TRUE(noticesDue(*r.notices, eight, {atEight[0].key()}).empty());
    // At noon the first has gone, the second is still to be shown.
    const auto atNoon = noticesDue(*r.notices, noon, {atEight[0].key()});
    ASSERT_EQ(atNoon.size(), 1u);
    EXPECT_EQ(atNoon[0].text, "明天开家长会");
    EXPECT_NE(atEight[0].key(), atNoon[0].key());

    for (const char* bad :
         {R"({"notices": [{"text": "", "from": "2027-01-04T07:30:00Z", "until": "2027-01-04T08:00:00Z"}]})",
          R"({"notices": [{"text": "x", "from": "2027-01-04T07:30:00Z", "until": "2027-01-04T07:00:00Z"}]})",
          R"({"notices": [{"text": "x", "from": "2027-01-04 07:30", "until": "2027-01-04T08:00:00Z"}]})",
          R"({"notes": []})"}) {
        EXPECT_FALSE(parseNotices(bad).notices) << bad;
    }
}

TEST(SchoolFeed, ACopyIsTakenOnlyWhenEveryCheckPasses) {
    const Ed25519Key school;
    const std::map<std::string, std::string> files{{"days.json", kDays}, {"bell.json", R"({"offset": 90})"}};
    const SchoolFeedCopy good = signedFeed(school, "2027-01-04T07:00:00+08:00", files);

    const FeedVerdict taken = verifyFeedCopy(good, school.publicPem());
    ASSERT_TRUE(taken.content) << taken.problem;
    EXPECT_EQ(taken.content->bellOffset, 90);
    ASSERT_TRUE(taken.content->days);
    EXPECT_EQ(taken.content->days->size(), 3u);

    struct Case {
        const char* what;
        SchoolFeedCopy copy;
    };
    std::vector<Case> cases;
    cases.push_back({"signed by another key", signedFeed(Ed25519Key(), "2027-01-04T07:00:00+08:00", files)});
    cases.push_back({"a file changed after signing", good});
    cases.back().copy.files["bell.json"] = R"({"offset": 99})";
    cases.push_back({"a file cut short", good});
    cases.back().copy.files["days.json"].resize(100);
    cases.push_back({"a file missing", good});
    cases.back().copy.files.erase("bell.json");
    cases.push_back({"a file the index does not name", good});
    cases.back().copy.files["notices.json"] = "{}";
    cases.push_back(
        {"days that do not read", signedFeed(school, "2027-01-04T07:00:00+08:00", {{"days.json", R"({"days": 3})"}})});
    for (const Case& c : cases) {
        const FeedVerdict v = verifyFeedCopy(c.copy, school.publicPem());
        EXPECT_FALSE(v.content) << c.what;
        EXPECT_FALSE(v.problem.empty()) << c.what;
    }
}

TEST(SchoolFeed, AnOlderIndexThanTheHeldOneIsAReplay) {
    const Ed25519Key school;
    const SchoolFeedCopy monday = signedFeed(school, "2027-01-04T07:00:00+08:00", {});
    const SchoolFeedCopy sunday = signedFeed(school, "2027-01-03T23:59:59Z", {}); // 16:00 later, by the clock
    const SchoolFeedCopy earlier = signedFeed(school, "2027-01-04T06:59:59+08:00", {});
    const FeedVerdict held = verifyFeedCopy(monday, school.publicPem());
    ASSERT_TRUE(held.content);
    EXPECT_FALSE(verifyFeedCopy(earlier, school.publicPem(), &*held.content).content);
    // Times compare as moments, not as text: 23:59:59Z is after 07:00+08:00.
    EXPECT_TRUE(verifyFeedCopy(sunday, school.publicPem(), &*held.content).content);
    EXPECT_TRUE(verifyFeedCopy(monday, school.publicPem(), &*held.content).content);
}

TEST(SchoolFeed, TheKeptCopyIsReplacedWholeOrNotAtAll) {
    const TempDir dir;
    const Ed25519Key school;
    const std::filesystem::path kept = dir / "school-feed.json";
    SchoolFeedCopy first = signedFeed(school, "2027-01-04T07:00:00+08:00", {{"days.json", kDays}});
    first.etag = "\"65f1-32c\"";
    first.lastModified = "Mon, 04 Jan 2027 00:00:00 GMT";
    ASSERT_TRUE(keepFeedCopy(kept, first));
    EXPECT_EQ(readKeptFeedCopy(kept), first);

    // The new copy cannot be written beside the old one: the old stays byte for byte.
    const std::string before = fileBytes(kept);
    std::filesystem::create_directory(dir / "school-feed.json.new");
    std::filesystem::create_directory(dir / "school-feed.json.new" / "x");
    EXPECT_FALSE(keepFeedCopy(kept, signedFeed(school, "2027-01-05T07:00:00+08:00", {})));
    EXPECT_EQ(fileBytes(kept), before);
    EXPECT_FALSE(readKeptFeedCopy(dir / "none.json"));
}

TEST(SchoolFeed, PollsSpreadAroundTheIntervalAndNeverUnderTenMinutes) {
    using std::chrono::milliseconds;
    struct Case {
        int minutes;
        double random;
        milliseconds expected;
    };
    for (const Case& c : {Case{30, 0.0, milliseconds(24 * 60'000)}, Case{30, 0.5, milliseconds(30 * 60'000)},
                          Case{30, 1.0, milliseconds(36 * 60'000)}, Case{5, 0.5, milliseconds(10 * 60'000)},
                          Case{10, 0.0, milliseconds(8 * 60'000)}}) {
        EXPECT_EQ(nextPollDelay(c.minutes, c.random), c.expected) << c.minutes << " " << c.random;
    }
}

TEST(SchoolFeed, FileAddresses) {
    EXPECT_EQ(feedFileUrl("http://school.example/feed", "feed.json"), "http://school.example/feed/feed.json");
    EXPECT_EQ(feedFileUrl("http://school.example/feed/", "timetables/a.yaml"),
              "http://school.example/feed/timetables/a.yaml");
}

} // namespace
} // namespace tidelark
