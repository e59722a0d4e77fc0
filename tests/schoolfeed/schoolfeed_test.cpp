/*
 * Checks the school feed code: a signed JSON index that gives each file's size and SHA-256,
 * Ed25519 checks against one or several school keys, parsers for the index, special days, bell
 * offset and notices, and the rule for which index may follow the last one taken. The helpers
 * build a feed the way a publisher would, signing the exact index bytes, so each case can change
 * one thing and expect a refusal. The guard and the kept copy are written to a temporary folder
 * and read back. kNow pins the computer's clock, so time windows, the two-year date cap and the
 * one-day lookahead give the same result on every run.
 */
#include "schoolfeed/schoolfeed.h"

#include "support/feedkeys.h"
#include "support/schooloffice.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>

namespace tidelark {
namespace {

using testing::fileBytes;

using testing::Ed25519Key;
using testing::TempDir;

// Builds one index entry whose size is the byte count and whose hash is sha256Hex of the same
// bytes, so the entry matches the file exactly. The name goes in unescaped, so it must be a name
// that JSON needs no escaping for.
std::string fileEntry(const std::string& name, const std::string& bytes) {
    return R"({"name": ")" + name + R"(", "size": )" + std::to_string(bytes.size()) + R"(, "sha256": ")" +
           sha256Hex(bytes) + R"("})";
}

// A feed as the school's office publishes it: the index names each file, signed with `key`.
SchoolFeedCopy signedFeed(const Ed25519Key& key, const std::string& made,
                          const std::map<std::string, std::string>& files) {
    // The copy carries the index text, its signature and the files, which is everything
    // verifyFeedCopy later checks against one another.
    SchoolFeedCopy copy;
    std::string list;
    for (const auto& [name, bytes] : files) {
        // A separator goes in only between entries. std::map walks the names in sorted order, so
        // "bell.json" comes before "days.json" whatever order the caller gave.
        list += (list.empty() ? "" : ", ") + fileEntry(name, bytes);
    }
    // Version, interval and layout are fixed, so only `made` and the files vary between the feeds
    // the tests build.
    copy.index = R"({"version": 1, "made": ")" + made + R"(", "interval": 30, "files": [)" + list + "]}";
    // The signature covers these exact index bytes, so any later change to copy.index stops it
    // verifying.
    copy.signature = key.sign(copy.index);
    // The files are stored apart from the index, so a test can change, cut or drop one after
    // signing and the index still names the original.
    copy.files = files;
    return copy;
}

// The computer's clock in these tests: Monday 4 January 2027, noon in Beijing.
const long long kNow = *parseFeedTime("2027-01-04T12:00:00+08:00");

// The entries are deliberately out of date order and mix an off day, a working Sunday without
// "follows" (2027-02-07) and a working Saturday that follows day 3 (2027-02-20), so the parser has
// to sort them and fill in the missing rule.
const std::string kDays = R"({"year": 2027, "days": [
    {"name": "春节", "date": "2027-02-08", "isOffDay": true},
    {"name": "春节", "date": "2027-02-07", "isOffDay": false},
    {"name": "春节", "date": "2027-02-20", "isOffDay": false, "follows": 3}]})";

TEST(SchoolFeed, Sha256IsLowerCaseHex) {
    // These are the standard SHA-256 test vectors for "abc" and for no bytes, checked in
    // lower-case hex.
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(SchoolFeed, OnlyTheSchoolsKeyOverTheExactIndexVerifies) {
    const Ed25519Key school;
    const Ed25519Key other;
    const std::string index = R"({"version": 1})";
    const std::string signature = school.sign(index);
    std::string flipped = signature;
    // Flipping one bit of a single byte is enough to make an Ed25519 signature fail.
    flipped[10] = static_cast<char>(flipped[10] ^ 1);
    EXPECT_TRUE(signatureVerifies(index, signature, school.publicPem()));
    // A single trailing space changes the signed bytes, so nothing that re-serialises the index
    // may come between reading and checking.
    EXPECT_FALSE(signatureVerifies(index + " ", signature, school.publicPem()));
    EXPECT_FALSE(signatureVerifies(index, flipped, school.publicPem()));
    EXPECT_FALSE(signatureVerifies(index, signature, other.publicPem()));
    // A signature cut to its first 63 characters must be refused rather than read as far as it
    // goes.
    EXPECT_FALSE(signatureVerifies(index, signature.substr(0, 63), school.publicPem()));
    EXPECT_FALSE(signatureVerifies(index, signature, testing::rsaPublicPem()));
    EXPECT_FALSE(signatureVerifies(index, signature, "not a key"));
    // An empty signature is refused, not treated as absent.
    EXPECT_FALSE(signatureVerifies(index, "", school.publicPem()));
}

// While a school moves to a new key its computers hold both: either one is enough,
// whatever else the file holds, and a key of another kind never is.
TEST(SchoolFeed, AnyOfSeveralKeysVerifies) {
    const Ed25519Key oldKey;
    const Ed25519Key newKey;
    const Ed25519Key stranger;
    const std::string index = R"({"version": 1})";
    const std::string rsa = testing::rsaPublicPem();
    // Two PEM blocks simply joined end to end are how several keys sit in one text.
    const std::string both = oldKey.publicPem() + newKey.publicPem();
    EXPECT_EQ(ed25519KeyCount(both), 2u);
    EXPECT_TRUE(signatureVerifies(index, oldKey.sign(index), both));
    EXPECT_TRUE(signatureVerifies(index, newKey.sign(index), both));
    EXPECT_FALSE(signatureVerifies(index, stranger.sign(index), both));
    // Passed over: an RSA key before it, a garbled block, words around the blocks.
    const std::string garbled = "-----BEGIN PUBLIC KEY-----\nAAAA!!!!\n-----END PUBLIC KEY-----\n";
    // Text outside the blocks, an RSA key and a block whose body will not decode are all skipped,
    // so only newKey counts here.
    const std::string mixed = "old key:\n" + rsa + garbled + "new key:\n" + newKey.publicPem() + "end\n";
    EXPECT_EQ(ed25519KeyCount(mixed), 1u);
    EXPECT_TRUE(signatureVerifies(index, newKey.sign(index), mixed));
    // oldKey is not in `mixed`, so its signature fails even though it verified against `both`
    // above.
    EXPECT_FALSE(signatureVerifies(index, oldKey.sign(index), mixed));
    EXPECT_EQ(ed25519KeyCount(rsa), 0u);
    EXPECT_EQ(ed25519KeyCount("not a key"), 0u);
}

TEST(SchoolFeed, TheSchoolsKeysAsPublicKeyNamesThem) {
    const TempDir dir;
    const Ed25519Key oldKey;
    const Ed25519Key newKey;
    const std::string index = R"({"version": 1})";
    testing::writeAll(dir / "one.pub", newKey.publicPem());
    testing::writeAll(dir / "both.pem", oldKey.publicPem() + newKey.publicPem());
    testing::writeAll(dir / "rsa.pub", testing::rsaPublicPem());
    // A one-line SSH-format key is not a PEM block, so it is reported the same way as the RSA
    // file.
    testing::writeAll(dir / "garbage.pub", "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI school\n");
    testing::writeAll(dir / "rotating" / "2026.pub", oldKey.publicPem());
    testing::writeAll(dir / "rotating" / "2027.pem", newKey.publicPem());
    // Only .pub and .pem files in a folder are read, so this file adds no key and no problem.
    testing::writeAll(dir / "rotating" / "readme.txt", "not a key, not read\n");
    // A dangling link with a key extension; the "a folder of keys" case still expects two keys and
    // no problem, so the link is passed over quietly.
    std::filesystem::create_symlink(dir / "removed.pub", dir / "rotating" / "removed.pub"); // leads nowhere
    // A folder with no keys is a problem, unlike the folder above.
    std::filesystem::create_directories(dir / "empty");

    struct Case {
        const char* what;
        std::filesystem::path path;
        std::size_t keys;
        // Only the start of the message is compared, because some messages go on to name the path
        // that was tried.
        std::string problem; // its beginning
    };
    for (const Case& c : {
             Case{"one key", dir / "one.pub", 1, ""},
             Case{"two keys in one file", dir / "both.pem", 2, ""},
             Case{"a folder of keys", dir / "rotating", 2, ""},
             Case{"no such file", dir / "none.pub", 0, "找不到学校公钥文件 "},
             Case{"an RSA key", dir / "rsa.pub", 0, "公钥文件不是 Ed25519 公钥"},
             Case{"an SSH key", dir / "garbage.pub", 0, "公钥文件不是 Ed25519 公钥"},
             Case{"a folder without keys", dir / "empty", 0, "学校公钥文件夹 "},
         }) {
        SCOPED_TRACE(c.what);
        const SchoolKeysReading r = readSchoolKeys(c.path);
        EXPECT_EQ(ed25519KeyCount(r.pem), c.keys);
        // When no problem is expected, substr(0, 0) is empty and this check passes whatever came
        // back, which is why the next line also requires the problem to be empty.
        EXPECT_EQ(r.problem.substr(0, c.problem.size()), c.problem);
        EXPECT_EQ(r.problem.empty(), c.problem.empty()) << r.problem;
    }
    // For a file that is not an Ed25519 key, the message is exactly this text with nothing after
    // it.
    EXPECT_EQ(readSchoolKeys(dir / "rsa.pub").problem, "公钥文件不是 Ed25519 公钥");
    // The text read from a folder joins the keys of every file in it, so a signature by either key
    // verifies.
    EXPECT_TRUE(signatureVerifies(index, oldKey.sign(index), readSchoolKeys(dir / "rotating").pem));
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
    // 07:00 at +08:00 is 23:00 UTC the day before, so the offset is applied, not dropped.
    EXPECT_EQ(ok.index->madeSeconds, 1'799'017'200); // 2027-01-03 23:00 UTC
    EXPECT_EQ(ok.index->intervalMinutes, 30);
    ASSERT_EQ(ok.index->files.size(), 1u);
    EXPECT_EQ(ok.index->files[0].size, 812u);

    // The school may ask for less than ten minutes; the computers do not follow.
    const FeedIndexReading fast = index(R"("version": 1, "made": "2027-01-04T07:00:00Z", "interval": 2, "files": [])");
    ASSERT_TRUE(fast.index);
    // An interval under the minimum is raised to kMinPollMinutes rather than refused.
    EXPECT_EQ(fast.index->intervalMinutes, kMinPollMinutes);

    // The earlier publisher wrote neither serial nor expires.
    EXPECT_FALSE(ok.index->serial);
    EXPECT_TRUE(ok.index->expires.empty());
    // With no `expires` there are neither text nor seconds, and the text form is kept beside the
    // parsed seconds.
    EXPECT_FALSE(ok.index->expiresSeconds);
    const FeedIndexReading counted =
        index(good + R"("serial": 9007199254740991, )" + R"("expires": "2027-02-03T07:00:00+08:00", "files": [])");
    ASSERT_TRUE(counted.index) << counted.problem;
    EXPECT_EQ(counted.index->serial, 9'007'199'254'740'991);
    EXPECT_EQ(counted.index->expires, "2027-02-03T07:00:00+08:00");
    // 2027-02-03 is 30 days after 2027-01-04 at the same offset, so expiresSeconds is made plus 30
    // × 86,400.
    EXPECT_EQ(counted.index->expiresSeconds, 1'799'017'200 + 30 * 86'400);

    const std::vector<std::string> refused = {
        good + R"("serial": 0, "files": [])",
        good + R"("serial": -3, "files": [])",
        good + R"("serial": 2.5, "files": [])",
        good + R"("serial": "7", "files": [])",
        good + R"("serial": 9007199254740992, "files": [])", // past what JSON carries exactly
        good + R"("expires": "2027-02-03T07:00:00", "files": [])",
        good + R"("expires": 1800000000, "files": [])",
        // Two readers could each take a different one of a name given twice.
        good + R"("made": "2030-01-01T00:00:00Z", "files": [])",
        good + R"("m\u0061de": "2030-01-01T00:00:00Z", "files": [])",
        good + R"("files": [], "files": [])",
        good + R"("files": [{"name": "days.json", "size": 1, "size": 2, "sha256": ")" + sha + R"("}])",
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
        // A refusal always carries a reason, never just an empty index.
        EXPECT_FALSE(r.problem.empty()) << body;
    }
    // A top-level array is not an index.
    EXPECT_FALSE(parseFeedIndex("[1, 2]").index);
}

TEST(SchoolFeed, NamesGivenTwiceInOneObject) {
    struct Case {
        const char* json;
        std::optional<std::string> twice;
    };
    for (const Case& c : {
             // Names are counted per object, so the same name in nested or sibling objects is not
             // a repeat.
             Case{R"({"a": 1, "b": {"a": 2}, "c": [{"a": 3}, {"a": 4}]})", std::nullopt},
             Case{R"({"a": "a", "b": ["a", "a"], "c": {"x": "c"}})", std::nullopt}, // values are no names
             Case{R"({"a\"": 1, "a": 2, "a\\": 3})", std::nullopt},
             Case{R"({"made": 1, "made": 2})", "made"},
             Case{R"({"made": 1, "m\u0061de": 2})", "made"},
             Case{R"({"x": {"k": [1, {"k": 1, "k": 2}]}})", "k"},
             Case{R"({"files": [], "n": {"files": 1}, "files": 2})", "files"},
             Case{R"({"春": 1, "\u6625": 2})", "春"},
             Case{R"([{"a": 1}, {"b": 1, "b": 1}])", "b"},
         }) {
        EXPECT_EQ(duplicateJsonKey(c.json), c.twice) << c.json;
    }
}

TEST(SchoolFeed, FileNames) {
    for (const char* name : {"days.json", "timetables/初一2班.yaml", "a/b/c.txt"}) {
        EXPECT_TRUE(isSafeFeedName(name)) << name;
    }
    for (const char* name :
         {"", "/etc/passwd", "../x", "a/../b", "a//b", "a/./b", "a\\b", "x?y", "x#y", "x%2e", "http://host/x", "a/"}) {
        EXPECT_FALSE(isSafeFeedName(name)) << name;
    }
    // Only .yaml files directly under timetables/ count as used; a deeper folder, another
    // extension or an unknown top-level name does not.
    EXPECT_TRUE(isUsedFeedName("timetables/初一2班.yaml"));
    EXPECT_FALSE(isUsedFeedName("timetables/sub/x.yaml"));
    EXPECT_FALSE(isUsedFeedName("timetables/x.exe"));
    EXPECT_FALSE(isUsedFeedName("other.json"));
}

TEST(SchoolFeed, NamesShownWithoutControlsThatTurnThemAround) {
    struct Case {
        std::string name;
        std::string shown;
    };
    for (const Case& c : {
             // Only the direction controls U+200E, U+200F, U+202A–U+202E and U+2066–U+2069 are
             // removed; code points next to those ranges stay.
             Case{"初一2班.yaml", "初一2班.yaml"}, Case{"\u202Elmay.ssalc\u202C", "lmay.ssalc"},
             Case{"a\u200Eb\u200Fc", "abc"}, Case{"\u202A\u202B\u202D初二\u2066\u2067\u2068\u2069", "初二"},
             Case{"\u2010dash\u2065\u206A", "\u2010dash\u2065\u206A"},           // neighbours stay
             Case{"\u200D\u2028", "\u200D\u2028"}, Case{"\xE2\x80", "\xE2\x80"}, // cut short: left as it is
         }) {
        EXPECT_EQ(withoutBidiControls(c.name), c.shown) << c.name;
    }
}

TEST(SchoolFeed, DaysAndWhoseClassesAWorkingDayTakes) {
    const SchoolDaysReading r = parseSchoolDays(kDays, 2027);
    ASSERT_TRUE(r.days) << r.problem;
    // The holiday, a working Sunday taking Friday's classes, a working Saturday following Wednesday.
    const SpecialDays expected{{{2027, 2, 7}, 5}, {{2027, 2, 8}, SpecialDay::kHoliday}, {{2027, 2, 20}, 3}};
    EXPECT_EQ(*r.days, expected);

    // A working weekday without "follows" is an ordinary day, not a rule.
    const SchoolDaysReading plain =
        parseSchoolDays(R"({"days": [{"name": "x", "date": "2027-02-10", "isOffDay": false}]})", 2027);
    ASSERT_TRUE(plain.days);
    EXPECT_TRUE(plain.days->empty());

    for (const char* bad :
         {R"({"days": [{"date": "2027-02-30", "isOffDay": true}]})",
          R"({"days": [{"date": "2027-02-07", "isOffDay": "yes"}]})",
          R"({"days": [{"date": "2027-02-07", "isOffDay": false, "follows": 8}]})", R"({"year": 2027})", "not json"}) {
        EXPECT_FALSE(parseSchoolDays(bad, 2027).days) << bad;
    }
}

// A list of dates is a school year's, not a generator's: at most a thousand, none
// further than two years from the computer's.
TEST(SchoolFeed, DaysWithinTheirCaps) {
    const auto daysJson = [](int count, int firstYear) {
        std::string list;
        for (int i = 0; i < count; ++i) {
            // 336 is 28 × 12, so each year gets days 1–28 of every month. For example, i = 1000
            // gives year +2, month 1000/28 = 35, 35 % 12 + 1 = 12, and day 1000 % 28 + 1 = 21.
            const CalendarDate d{firstYear + i / 336, i / 28 % 12 + 1, i % 28 + 1};
            list += (list.empty() ? "" : ", ") + (R"({"date": ")" + d.text() + R"(", "isOffDay": true})");
        }
        return R"({"days": [)" + list + "]}";
    };
    struct Case {
        const char* what;
        std::string json;
        bool taken;
    };
    for (const Case& c : {
             // A thousand dates from 2025 end in 2027 (i = 999 gives 2025 + 2), so only the count
             // is at its limit.
             Case{"a thousand dates", daysJson(1000, 2025), true},
             Case{"a thousand and one", daysJson(1001, 2025), false},
             Case{"two years back", daysJson(1, 2025), true},
             Case{"two years ahead", daysJson(1, 2029), true},
             Case{"three years back", daysJson(1, 2024), false},
             Case{"three years ahead", daysJson(1, 2030), false},
         }) {
        const SchoolDaysReading r = parseSchoolDays(c.json, 2027);
        EXPECT_EQ(r.days.has_value(), c.taken) << c.what << ": " << r.problem;
        EXPECT_EQ(r.problem.empty(), c.taken) << c.what;
    }
    const SchoolDaysReading thousand = parseSchoolDays(daysJson(1000, 2025), 2027);
    ASSERT_TRUE(thousand.days);
    EXPECT_EQ(thousand.days->size(), 1000u);
    // The parser returns its days in date order whatever order they came in.
    EXPECT_TRUE(std::is_sorted(thousand.days->begin(), thousand.days->end(),
                               [](const SpecialDay& a, const SpecialDay& b) { return a.date < b.date; }));
}

TEST(SchoolFeed, BellOffset) {
    EXPECT_EQ(parseBellOffset(R"({"offset": 90})"), 90);
    // A bare number, with a newline after it, is read as well as the object form.
    EXPECT_EQ(parseBellOffset("-45\n"), -45);
    // The school's bell within ten minutes of the computers' clocks; more is a mistake.
    EXPECT_EQ(parseBellOffset(R"({"offset": 600})"), 600);
    EXPECT_EQ(parseBellOffset("-600"), -600);
    // The offset must be a whole number from −600 to 600; 601, a fraction, a quoted number, an
    // empty object and a word are all refused.
    for (const char* bad : {R"({"offset": 601})", "-601", R"({"offset": 3600})", R"({"offset": 1.5})",
                            R"({"offset": "90"})", "{}", "ninety"}) {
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
    // At 07:00 neither notice has begun.
    EXPECT_TRUE(noticesDue(*r.notices, eight - 3600, {}).empty());
    const auto atEight = noticesDue(*r.notices, eight, {});
    ASSERT_EQ(atEight.size(), 1u);
    EXPECT_EQ(atEight[0].text, "今天下午大扫除");
    // A notice whose key is in the shown set is not due again within its window.
    EXPECT_TRUE(noticesDue(*r.notices, eight, {atEight[0].key()}).empty());
    // At noon the first has gone, the second is still to be shown.
    const auto atNoon = noticesDue(*r.notices, noon, {atEight[0].key()});
    ASSERT_EQ(atNoon.size(), 1u);
    EXPECT_EQ(atNoon[0].text, "明天开家长会");
    // Notices differ in text and time, so their keys differ too.
    EXPECT_NE(atEight[0].key(), atNoon[0].key());

    // Refused: empty text, an end before the start, a time not in zoned ISO form, and a top-level
    // name other than "notices".
    for (const char* bad :
         {R"({"notices": [{"text": "", "from": "2027-01-04T07:30:00Z", "until": "2027-01-04T08:00:00Z"}]})",
          R"({"notices": [{"text": "x", "from": "2027-01-04T07:30:00Z", "until": "2027-01-04T07:00:00Z"}]})",
          R"({"notices": [{"text": "x", "from": "2027-01-04 07:30", "until": "2027-01-04T08:00:00Z"}]})",
          R"({"notes": []})"}) {
        EXPECT_FALSE(parseNotices(bad).notices) << bad;
    }
}

TEST(SchoolFeed, AtMostAHundredNotices) {
    const auto noticesJson = [](int count) {
        std::string list;
        for (int i = 0; i < count; ++i) {
            // Each notice gets its own text, so the hundred are not all the same notice.
            list += std::string(list.empty() ? "" : ", ") + R"({"text": "通知)" + std::to_string(i) +
                    R"(", "from": "2027-01-04T07:30:00+08:00", "until": "2027-01-04T12:00:00+08:00"})";
        }
        return R"({"notices": [)" + list + "]}";
    };
    const SchoolNoticesReading hundred = parseNotices(noticesJson(100));
    ASSERT_TRUE(hundred.notices) << hundred.problem;
    EXPECT_EQ(hundred.notices->size(), 100u);
    const SchoolNoticesReading more = parseNotices(noticesJson(101));
    EXPECT_FALSE(more.notices);
    // Going one over the cap refuses the whole file with this exact message; the list is not cut
    // down to 100.
    EXPECT_EQ(more.problem, "notices.json 中的通知超过 100 条");
}

TEST(SchoolFeed, ACopyIsTakenOnlyWhenEveryCheckPasses) {
    const Ed25519Key school;
    const std::map<std::string, std::string> files{{"days.json", kDays}, {"bell.json", R"({"offset": 90})"}};
    const SchoolFeedCopy good = signedFeed(school, "2027-01-04T07:00:00+08:00", files);

    const FeedVerdict taken = verifyFeedCopy(good, school.publicPem(), kNow);
    // Every check passed, so the content is parsed: the bell offset from bell.json and the three
    // special days from kDays.
    ASSERT_TRUE(taken.content) << taken.problem;
    EXPECT_EQ(taken.content->bellOffset, 90);
    ASSERT_TRUE(taken.content->days);
    EXPECT_EQ(taken.content->days->size(), 3u);

    struct Case {
        const char* what;
        SchoolFeedCopy copy;
    };
    std::vector<Case> cases;
    // A valid signature by a key other than the school's is still refused.
    cases.push_back({"signed by another key", signedFeed(Ed25519Key(), "2027-01-04T07:00:00+08:00", files)});
    cases.push_back({"a file changed after signing", good});
    // cases.back() is a copy of `good`, so the change leaves `good` itself as it was.
    cases.back().copy.files["bell.json"] = R"({"offset": 99})";
    cases.push_back({"a file cut short", good});
    // kDays is longer than 100 bytes, so both its size and its hash now differ from the index.
    cases.back().copy.files["days.json"].resize(100);
    cases.push_back({"a file missing", good});
    cases.back().copy.files.erase("bell.json");
    cases.push_back({"a file the index does not name", good});
    // A file the index does not name is refused, not ignored.
    cases.back().copy.files["notices.json"] = "{}";
    cases.push_back(
        {"days that do not read", signedFeed(school, "2027-01-04T07:00:00+08:00", {{"days.json", R"({"days": 3})"}})});
    cases.push_back({"the bell an hour off",
                     signedFeed(school, "2027-01-04T07:00:00+08:00", {{"bell.json", R"({"offset": 3600})"}})});
    // A file can be signed and match its hash and still be refused because its content breaks a
    // cap; 2037 is more than two years past the clock's 2027.
    cases.push_back({"days of another decade",
                     signedFeed(school, "2027-01-04T07:00:00+08:00",
                                {{"days.json", R"({"days": [{"date": "2037-02-08", "isOffDay": true}]})"}})});
    for (const Case& c : cases) {
        const FeedVerdict v = verifyFeedCopy(c.copy, school.publicPem(), kNow);
        EXPECT_FALSE(v.content) << c.what;
        EXPECT_FALSE(v.problem.empty()) << c.what;
    }
}

// Which index may follow the one taken last: the serial decides where both have
// one, the earlier publisher's are compared by time, and nothing made more than a
// day ahead of the computer's clock is taken.
TEST(SchoolFeed, WhichIndexMayFollowTheLastOneTaken) {
    // Only the serial and the made time matter to feedSuccession, so the rest of the index stays
    // empty.
    const auto indexOf = [](std::optional<long long> serial, const std::string& made) {
        FeedIndex index;
        index.serial = serial;
        index.made = made;
        index.madeSeconds = *parseFeedTime(made);
        return index;
    };
    const auto guard = [](std::optional<long long> serial, const std::string& made, const std::string& sha) {
        return FeedGuard{serial, made, *parseFeedTime(made), sha};
    };
    const std::string shaA(64, 'a');
    const std::string shaB(64, 'b');
    const std::string monday = "2027-01-04T07:00:00+08:00";
    // 23:59:59Z is 07:59:59 on Monday in Beijing, 3,599 seconds after `monday`, so it is later by
    // time but not by serial.
    const std::string sundayUtc = "2027-01-03T23:59:59Z"; // 16:00 later than Monday 07:00 in Beijing
    const std::string earlier = "2027-01-04T06:59:59+08:00";
    const std::string yearAhead = "2028-01-04T07:00:00+08:00";
    // kNow is 2027-01-04 12:00+08:00, so this is exactly 86,400 s ahead and still accepted. One
    // second more is refused.
    const std::string dayAhead = "2027-01-05T12:00:00+08:00"; // exactly a day after kNow
    const std::string dayAndASecond = "2027-01-05T12:00:01+08:00";

    using S = FeedSuccession;
    struct Case {
        const char* what;
        std::optional<FeedGuard> held;
        std::optional<long long> serial;
        std::string made;
        std::string sha;
        S expected;
    };
    const std::vector<Case> cases{
        {"the first feed", std::nullopt, 1, monday, shaA, S::Newer},
        {"the first feed of the earlier publisher", std::nullopt, std::nullopt, monday, shaA, S::Newer},
        {"a greater serial", guard(4, monday, shaA), 5, monday, shaB, S::Newer},
        {"a greater serial made earlier", guard(4, monday, shaA), 5, earlier, shaB, S::Newer},
        {"the same index again", guard(4, monday, shaA), 4, monday, shaA, S::Same},
        {"the same serial, other bytes", guard(4, monday, shaA), 4, monday, shaB, S::Refused},
        {"a smaller serial", guard(4, monday, shaA), 3, sundayUtc, shaB, S::Refused},
        {"a serial after none", guard(std::nullopt, yearAhead, shaA), 1, monday, shaB, S::Newer},
        {"none after a serial", guard(4, monday, shaA), std::nullopt, sundayUtc, shaB, S::Refused},
        {"no serials, later", guard(std::nullopt, monday, shaA), std::nullopt, sundayUtc, shaB, S::Newer},
        {"no serials, made at the same moment", guard(std::nullopt, monday, shaA), std::nullopt, monday, shaB,
         S::Newer},
        {"no serials, earlier", guard(std::nullopt, monday, shaA), std::nullopt, earlier, shaB, S::Refused},
        {"no serials, the same index", guard(std::nullopt, monday, shaA), std::nullopt, monday, shaA, S::Same},
        {"a day ahead of the clock", guard(4, monday, shaA), 5, dayAhead, shaB, S::Newer},
        {"more than a day ahead", guard(4, monday, shaA), 5, dayAndASecond, shaB, S::Refused},
        {"a year ahead, the first feed", std::nullopt, 1, yearAhead, shaA, S::Refused},
        {"a year ahead, no serials", guard(std::nullopt, monday, shaA), std::nullopt, yearAhead, shaB, S::Refused},
    };
    for (const Case& c : cases) {
        const FeedIndex candidate = indexOf(c.serial, c.made);
        // A missing guard is passed as a null pointer.
        const FeedSuccessionVerdict v = feedSuccession(c.held ? &*c.held : nullptr, candidate, c.sha, kNow);
        EXPECT_EQ(v.succession, c.expected) << c.what << ": " << v.problem;
        // Every refusal carries a reason; Newer and Same carry none.
        EXPECT_EQ(v.problem.empty(), c.expected != S::Refused) << c.what;
    }
    // The reason names what to look at.
    const FeedSuccessionVerdict ahead = feedSuccession(nullptr, indexOf(1, yearAhead), shaA, kNow);
    EXPECT_NE(ahead.problem.find(yearAhead), std::string::npos) << ahead.problem;
    // The reason quotes the made time and mentions the clock, so whoever reads it can tell whether
    // the feed or the computer is wrong.
    EXPECT_NE(ahead.problem.find("时钟"), std::string::npos) << ahead.problem;
}

TEST(SchoolFeed, TheGuardIsKeptOnItsOwn) {
    const TempDir dir;
    const std::filesystem::path file = dir / "school-feed.guard";
    FeedIndex index;
    index.serial = 9'007'199'254'740'991;
    index.made = "2027-01-04T07:00:00+08:00";
    index.madeSeconds = *parseFeedTime(index.made);
    const std::string bytes = R"({"version": 1})";
    // The guard records the serial, the made time and the SHA-256 of the exact index bytes, not of
    // a re-encoded index.
    const FeedGuard counted = guardOf(index, bytes);
    EXPECT_EQ(counted.indexSha256, sha256Hex(bytes));
    ASSERT_TRUE(keepFeedGuard(file, counted));
    EXPECT_EQ(readFeedGuard(file), counted);
    index.serial.reset();
    const FeedGuard uncounted = guardOf(index, bytes);
    // A guard without a serial also survives encoding and decoding unchanged.
    EXPECT_EQ(decodeFeedGuard(encodeFeedGuard(uncounted)), uncounted);

    const std::string good = encodeFeedGuard(counted);
    // Refused: text cut in half, empty text, an empty object, serial 0, and a hash that is not 64
    // hex characters.
    for (const std::string& bad :
         {good.substr(0, good.size() / 2), std::string(), std::string("{}"),
          std::string(R"({"serial": 0, "made": "2027-01-04T07:00:00Z", "sha256": ")") + counted.indexSha256 + R"("})",
          std::string(R"({"made": "2027-01-04T07:00:00Z", "sha256": "abc"})")}) {
        EXPECT_FALSE(decodeFeedGuard(bad)) << bad;
    }
    // A missing guard file reads as no guard rather than as an error.
    EXPECT_FALSE(readFeedGuard(dir / "none.guard"));
}

TEST(SchoolFeed, TheKeptCopyIsReplacedWholeOrNotAtAll) {
    const TempDir dir;
    const Ed25519Key school;
    const std::filesystem::path kept = dir / "school-feed.json";
    SchoolFeedCopy first = signedFeed(school, "2027-01-04T07:00:00+08:00", {{"days.json", kDays}});
    first.etag = "\"65f1-32c\"";
    first.lastModified = "Mon, 04 Jan 2027 00:00:00 GMT";
    // The ETag and Last-Modified values are kept with the copy and read back equal.
    ASSERT_TRUE(keepFeedCopy(kept, first));
    EXPECT_EQ(readKeptFeedCopy(kept), first);

    // The new copy cannot be written beside the old one: the old stays byte for byte.
    const std::string before = fileBytes(kept);
    // A folder that is not empty now stands at the name "school-feed.json.new", which stops the
    // new copy from being put there.
    std::filesystem::create_directory(dir / "school-feed.json.new");
    std::filesystem::create_directory(dir / "school-feed.json.new" / "x");
    EXPECT_FALSE(keepFeedCopy(kept, signedFeed(school, "2027-01-05T07:00:00+08:00", {})));
    // The failed write leaves the kept file exactly as it was, so a reader never sees half of the
    // new copy.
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
    // The cases fit the interval being raised to at least ten minutes and then scaled by 0.8 + 0.4
    // × random: 30 gives 24 to 36, and 5 becomes 10 × 1.0 = 10.
    for (const Case& c : {Case{30, 0.0, milliseconds(24 * 60'000)}, Case{30, 0.5, milliseconds(30 * 60'000)},
                          Case{30, 1.0, milliseconds(36 * 60'000)}, Case{5, 0.5, milliseconds(10 * 60'000)},
                          Case{10, 0.0, milliseconds(8 * 60'000)}}) {
        EXPECT_EQ(nextPollDelay(c.minutes, c.random), c.expected) << c.minutes << " " << c.random;
    }
}

TEST(SchoolFeed, FileAddresses) {
    // Exactly one slash is put between the base and the name, whether or not the base ends in one.
    EXPECT_EQ(feedFileUrl("http://school.example/feed", "feed.json"), "http://school.example/feed/feed.json");
    EXPECT_EQ(feedFileUrl("http://school.example/feed/", "timetables/a.yaml"),
              "http://school.example/feed/timetables/a.yaml");
}

} // namespace
} // namespace tidelark
