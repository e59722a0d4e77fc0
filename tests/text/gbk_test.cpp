#include "text/gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tidelark {
namespace {

using namespace std::string_literals;

struct Mapping {
    const char* utf8;
    std::string gbk;
};

class GbkMapping : public ::testing::TestWithParam<Mapping> {};

// Exact bytes matter: the stored schedule lines and every marker are matched byte for byte.
TEST_P(GbkMapping, ConvertsBothWaysToTheExactBytes) {
    const Mapping& m = GetParam();
    EXPECT_EQ(utf8ToGbk(m.utf8), m.gbk);
    EXPECT_EQ(gbkToUtf8(m.gbk), std::string(m.utf8));
    EXPECT_EQ(gbk(m.utf8), m.gbk);
}

INSTANTIATE_TEST_SUITE_P(Texts, GbkMapping,
                         ::testing::Values(Mapping{"星期", "\xD0\xC7\xC6\xDA"}, Mapping{"　", "\xA1\xA1"},
                                           Mapping{"：", "\xA3\xBA"}, Mapping{"…", "\xA1\xAD"}, Mapping{"€", "\x80"},
                                           Mapping{"开始时间：", "\xBF\xAA\xCA\xBC\xCA\xB1\xBC\xE4\xA3\xBA"},
                                           Mapping{"第1节", "\xB5\xDA\x31\xBD\xDA"},
                                           Mapping{"Tidelark3.1104 ok", "Tidelark3.1104 ok"}, Mapping{"", ""}));

TEST(Gbk, KeepsZeroBytesInsideTheText) {
    const std::string utf8 = "a\0星"s;
    const auto converted = utf8ToGbk(utf8);
    ASSERT_TRUE(converted);
    EXPECT_EQ(*converted, "a\0\xD0\xC7"s);
    EXPECT_EQ(gbkToUtf8(*converted), utf8);
}

TEST(Gbk, RoundTripsAMixedSentence) {
    const std::string text = "5分钟后开始上课：初二（3）班 ppt页数：12…《提示》";
    const auto converted = utf8ToGbk(text);
    ASSERT_TRUE(converted);
    EXPECT_EQ(gbkToUtf8(*converted), text);
}

class Utf8WithoutGbkForm : public ::testing::TestWithParam<std::string> {};

// Nothing is replaced by "?": a text that cannot be stored exactly is refused whole.
TEST_P(Utf8WithoutGbkForm, IsReported) {
    EXPECT_EQ(utf8ToGbk(GetParam()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Texts, Utf8WithoutGbkForm,
                         ::testing::Values("😀", "星期😀", "한", "𠀀",
                                           "\xFF",                          // not UTF-8 at all
                                           "\xE6\x98",                      // character cut off at the end
                                           "\xC0\xAF",                      // overlong form of "/"
                                           "\xED\xA0\x80",                  // encoded surrogate
                                           "\xF3\xA0\x80\x80",              // the first tag character, U+E0000
                                           "3\xF3\xA0\x81\x81\xE7\x8F\xAD", // "3", tag A (U+E0041), 班
                                           "\xF3\xA0\x81\xBF"));            // the last one, U+E007F

class InvalidGbk : public ::testing::TestWithParam<std::string> {};

TEST_P(InvalidGbk, IsReported) {
    EXPECT_EQ(gbkToUtf8(GetParam()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Bytes, InvalidGbk,
                         ::testing::Values("\xD0",             // lead byte cut off at the end
                                           "\xD0\xC7\xD0",     // the same after a whole character
                                           "\xFF", "\x81\x7F", // no such lead byte; trail byte out of range
                                           "\xA2\xA0"));       // unassigned code

// A page from the web with a stray byte: only what cannot be read is replaced, the
// characters around it keep their meaning.
TEST(Gbk, DamagedTextReplacesOnlyTheBadBytes) {
    struct Case {
        const char* what;
        std::string gbk;
        const char* utf8;
    };
    const Case cases[] = {
        {"valid", "\xB5\xD8\xD6\xB7\xA3\xBA\xBA\xBC\xD6\xDD", "地址：杭州"},
        {"0xFF between two characters", "\xD0\xC7\xFF\xC6\xDA", "星\uFFFD期"},
        {"0xFF before a letter",
         "a\xFF"
         "b",
         "a\uFFFDb"},
        {"bad lead byte with a letter after it", "\x81\x7F\xD0\xC7", "\uFFFD\x7F星"},
        {"lead byte before a blank", "\xD0 \xD0\xC7", "\uFFFD 星"},
        {"unassigned pair",
         "\xA2\xA0"
         "ab",
         "\uFFFDab"},
        {"truncated last character", "\xD0\xC7\xD0", "星\uFFFD"},
        {"0x80 is the euro sign", "\x80\xFF", "€\uFFFD"},
        {"only 0xFF", "\xFF", "\uFFFD"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gbkToUtf8Replacing(c.gbk), std::string(c.utf8)) << c.what;
    }
}

TEST(GbkDeathTest, LiteralWithoutGbkFormAborts) {
    EXPECT_DEATH(gbk("😀"), "no GBK form");
}

// News fetches convert on worker threads while the windows convert on theirs.
TEST(Gbk, ConvertsOnSeveralThreadsAtOnce) {
    const std::string utf8 = "快去【初二3班】上课吧";
    const std::string expected = *utf8ToGbk(utf8);
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < failures.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (utf8ToGbk(utf8) != expected || gbkToUtf8(expected) != utf8) {
                    ++failures[t];
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
} // namespace tidelark
