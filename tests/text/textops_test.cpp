/*
 * Tests the text helpers on GBK byte strings. findText, findTextReverse, splitText, replaceAll and
 * removeSpaces treat a byte of 0x80 or more as the lead of a two-byte character and match only at
 * character starts. So bytes that form the needle across the boundary of two characters never
 * count. midText and rightText cut plain bytes with 1-based positions and clamp out-of-range
 * counts. textToNumber and textToInteger read the number at the start of the text, full-width
 * forms included, and saturate instead of failing. textBetween, asciiDigits and removeSpaces are
 * checked on their edge cases.
 */
#include "text/gbk.h"
#include "text/textops.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace tidelark {
namespace {

// Byte strings used where the character boundaries are the point of the test.
const std::string kZhong = "\xD6\xD0";           // 中
const std::string kXingqi = "\xD0\xC7\xC6\xDA";  // 星期
const std::string kAhComma = "\xB0\xA1\xA1\xA2"; // 啊、: trail 0xA1 then lead 0xA1, not a full-width space
const std::string kFullWidthSpace = "\xA1\xA1";  // 　

// start is the 1-based byte where the search begins, and expected the 1-based position of the
// match or -1. A start below 1 acts as 1: "abcabc", "b" from -7 gives 2, the b at byte index 1.
struct FindCase {
    std::string text;
    std::string needle;
    int start;
    int expected;
};

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, FindsAtCharacterStartsOnly) {
    const FindCase& c = GetParam();
    EXPECT_EQ(findText(c.text, c.needle, c.start), c.expected);
}

// In "ab" plus 中 plus "c" the bytes are a, b, D6, D0, c, so "c" is at 5. "\xD0\x63" starts at the
// trail byte of 中 and is rejected. An empty needle matches at start in a non-empty text but gives
// -1 in an empty one.
INSTANTIATE_TEST_SUITE_P(Cases, FindTextTest,
                         ::testing::Values(FindCase{"ab" + kZhong + "c", "c", 1, 5},
                                           FindCase{"ab" + kZhong + "c", "\xD0\x63", 1, -1}, // trail byte of 中 then c
                                           FindCase{kXingqi, "\xC7\xC6", 1, -1},             // spans two characters
                                           FindCase{kAhComma, kFullWidthSpace, 1, -1},
                                           FindCase{kXingqi + "1", "\xC6\xDA", 1, 3}, // 期 at its own lead byte
                                           FindCase{"abcabc", "b", 0, 2}, FindCase{"abcabc", "b", 1, 2},
                                           FindCase{"abcabc", "b", -7, 2}, FindCase{"abcabc", "b", 3, 5},
                                           FindCase{"abcabc", "b", 6, -1}, FindCase{"abcabc", "c", 6, 6},
                                           FindCase{"abcabc", "c", 7, -1}, FindCase{"abc", "abcd", 1, -1},
                                           FindCase{"abc", "", 1, 1}, FindCase{"", "", 1, -1},
                                           FindCase{"", "a", 1, -1}));

// The last match counts: "bc" in "abcabc" sits at byte indexes 1 and 4, giving 5. In 期星期 the bytes
// C6 DA occur at indexes 0 and 4, both character starts, so 5.
TEST(FindTextReverse, FindsTheLastMatchAtCharacterStarts) {
    EXPECT_EQ(findTextReverse("abcabc", "bc"), 5);
    EXPECT_EQ(findTextReverse("abcabc", "x"), -1);
    EXPECT_EQ(findTextReverse("\xC6\xDA" + kXingqi, "\xC6\xDA"), 5); // 期星期
    EXPECT_EQ(findTextReverse(kXingqi + kXingqi, "\xC7\xC6"), -1);
    EXPECT_EQ(findTextReverse("", "a"), -1);
}

// midText(text, start, count) starts at 1-based byte start. A start of 0 gives "", unlike
// findText's clamping, and INT_MAX as count gives the rest of the text without overflow.
TEST(MidText, CutsBytesWithinTheText) {
    EXPECT_EQ(midText("abc", 3, 10), "c");
    EXPECT_EQ(midText("abc", 4, 10), "");
    EXPECT_EQ(midText("abc", 0, 10), "");
    EXPECT_EQ(midText("abc", 2, 1), "b");
    EXPECT_EQ(midText("abc", 2, INT_MAX), "bc");
    EXPECT_EQ(midText("abc", 1, 0), "");
    EXPECT_EQ(midText("abc", 1, -1), "");
    EXPECT_EQ(midText(kXingqi, 2, 2), "\xC7\xC6"); // may cut characters in half
}

// A count beyond the length gives the whole text; zero or negative gives "".
TEST(RightText, TakesTheLastBytes) {
    EXPECT_EQ(rightText("abc", 2), "bc");
    EXPECT_EQ(rightText("abc", 3), "abc");
    EXPECT_EQ(rightText("abc", 10), "abc");
    EXPECT_EQ(rightText("abc", 0), "");
    EXPECT_EQ(rightText("abc", -1), "");
    EXPECT_EQ(rightText("", 2), "");
}

// expected lists the pieces in order; an empty vector means no piece at all.
struct SplitCase {
    std::string text;
    std::string separator;
    std::vector<std::string> expected;
};

class SplitTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, GivesThePiecesBetweenSeparators) {
    const SplitCase& c = GetParam();
    EXPECT_EQ(splitText(c.text, c.separator), c.expected);
}

// Each separator closes a piece, but text after the last separator is a piece only if non-empty.
// So ",a" gives "" and "a", "a," gives only "a", and ",," gives two empty pieces. An empty text
// gives no pieces, and an empty separator gives the whole text.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextTest,
    ::testing::Values(SplitCase{",a", ",", {"", "a"}}, SplitCase{"a,", ",", {"a"}},
                      SplitCase{"a,,b", ",", {"a", "", "b"}}, SplitCase{",", ",", {""}}, SplitCase{",,", ",", {"", ""}},
                      SplitCase{"", ",", {}}, SplitCase{"abc", ",", {"abc"}},
                      SplitCase{"a\r\nb\r\n", "\r\n", {"a", "b"}},
                      SplitCase{kXingqi + "\xA3\xBA\x33", "\xA3\xBA", {kXingqi, "3"}}, // 星期：3 on ：
                      SplitCase{kAhComma + "x", kFullWidthSpace, {kAhComma + "x"}}, SplitCase{"ab", "", {"ab"}}));

// Matching runs left to right and resumes after each replacement. For "aaa", "aa" matches at byte
// 0 and the scan goes on at byte 2, leaving "ba". Matching is case-sensitive, and an empty needle
// changes nothing.
TEST(ReplaceAll, ReplacesNonOverlappingMatchesAtCharacterStarts) {
    EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(replaceAll("abab", "ab", ""), "");
    EXPECT_EQ(replaceAll("a*b*", "*", "\r\n"), "a\r\nb\r\n");
    EXPECT_EQ(replaceAll("a.b", ".", ".."), "a..b"); // the replacement is not scanned again
    EXPECT_EQ(replaceAll("aAa", "a", "x"), "xAx");
    EXPECT_EQ(replaceAll(kXingqi + "1 " + kXingqi + "2", kXingqi, "W"), "W1 W2");
    EXPECT_EQ(replaceAll(kAhComma, kFullWidthSpace, "X"), kAhComma);
    EXPECT_EQ(replaceAll("abc", "", "x"), "abc");
}

struct NumberCase {
    std::string text;
    double expected;
};

class TextToNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(TextToNumberTest, ReadsTheNumberAtTheStart) {
    const NumberCase& c = GetParam();
    EXPECT_DOUBLE_EQ(textToNumber(c.text), c.expected) << c.text;
}

// Leading spaces and tabs, a sign, digits, a fraction and an exponent are read. An incomplete
// exponent such as "1e+" is dropped, giving 1. Hex, "inf" and a number not at the start give 0. A
// huge negative exponent underflows to 0. Full-width digits, point and signs read like ASCII ones.
INSTANTIATE_TEST_SUITE_P(Cases, TextToNumberTest,
                         ::testing::Values(NumberCase{"Tidelark3.1105", 0}, NumberCase{"12/34", 12},
                                           NumberCase{"  -3.5e2x", -350}, NumberCase{"\t+7", 7}, NumberCase{"1e", 1},
                                           NumberCase{"1e+", 1}, NumberCase{"2E-2", 0.02}, NumberCase{".5", 0.5},
                                           NumberCase{"5.", 5}, NumberCase{".", 0}, NumberCase{"-", 0},
                                           NumberCase{"", 0}, NumberCase{"0x10", 0}, NumberCase{"inf", 0},
                                           NumberCase{"1e-99999", 0}, NumberCase{"8\xCA\xB1", 8}, // 8时
                                           NumberCase{"\xA3\xB9\xA3\xB0\xA3\xAE\xA3\xB5", 90.5},  // ９０．５
                                           NumberCase{"\xA3\xAD\xA3\xB3", -3},                    // －３
                                           NumberCase{"\xA3\xAB\x34", 4}));                       // ＋4

// Overflow gives plus or minus infinity, even with an exponent of more than twenty digits, and 400
// nines also overflow to infinity.
TEST(TextToNumber, HugeExponentsGiveInfinityWithoutFailing) {
    EXPECT_EQ(textToNumber("1e99999"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(textToNumber("-1e999999999999999999999999"), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(textToNumber("1e-999999999999999999999999"), 0.0);
    EXPECT_EQ(textToNumber(std::string(400, '9')), std::numeric_limits<double>::infinity());
}

// Truncation is toward zero, so -12.9 gives -12. Values beyond int, infinity included, clamp to
// INT_MAX or INT_MIN.
TEST(TextToInteger, TruncatesAndStaysWithinRange) {
    EXPECT_EQ(textToInteger("12.9"), 12);
    EXPECT_EQ(textToInteger("-12.9"), -12);
    EXPECT_EQ(textToInteger("abc"), 0);
    EXPECT_EQ(textToInteger("99999999999"), INT_MAX);
    EXPECT_EQ(textToInteger("1e999"), INT_MAX);
    EXPECT_EQ(textToInteger("-1e999"), INT_MIN);
}

struct BetweenCase {
    std::string text;
    std::string startMarker;
    std::string endMarker;
    std::string expected;
};

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, CutsBetweenTheMarkers) {
    const BetweenCase& c = GetParam();
    EXPECT_EQ(textBetween(c.text, c.startMarker, c.endMarker), c.expected);
}

// The first start marker is used, then the first end marker after it. An empty start marker takes
// the text from its beginning.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetweenTest,
    ::testing::Values(BetweenCase{"x[a]y[b]", "[", "]", "a"}, // first start marker, first end after it
                      BetweenCase{"]x[y]", "[", "]", "y"},    // an end marker in front of the start does not count
                      BetweenCase{"[]x]", "[", "]", ""},      // end marker right after the start marker
                      BetweenCase{"[abc", "[", "]", ""},      // end marker missing
                      BetweenCase{"", "[", "]", ""},
                      // A missing start marker of length L leaves the text from byte L - 1 on.
                      BetweenCase{"a>b", "=", ">", ""},                  // L = 1: nothing is left
                      BetweenCase{"abc</p>def", "\r\n", "</p>", "abc"},  // L = 2: the whole text
                      BetweenCase{"xyzabc</p>", "<br>", "</p>", "zabc"}, // L = 4: two bytes skipped
                      BetweenCase{"=1.2</p>", "", "</p>", "=1.2"}));

// With the start marker present but no end marker the result is empty. Once "</p>" follows, the
// cut ends at the first one after the marker, and the second is ignored.
TEST(TextBetween, VersionMarkerWithoutEndMarkerIsEmpty) {
    const std::string page = "<p>" + gbk("版本=") + "3.1105";
    EXPECT_EQ(textBetween(page, gbk("版本="), "</p>"), "");
    EXPECT_EQ(textBetween(page + "</p>x</p>", gbk("版本="), "</p>"), "3.1105");
}

// At most nine plain digits are read, so the value always fits in int; ten digits, an empty text,
// a sign, a space, any other byte or a full-width digit give nullopt. Leading zeros are allowed.
TEST(AsciiDigits, ReadsOnlyPlainDigits) {
    const struct {
        std::string_view text;
        std::optional<int> value;
    } cases[] = {{"0", 0},
                 {"07", 7},
                 {"123456789", 123456789},
                 {"", std::nullopt},
                 {"1234567890", std::nullopt},
                 {"4a", std::nullopt},
                 {" 4", std::nullopt},
                 {"-4", std::nullopt},
                 {"\xA3\xB4", std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(asciiDigits(c.text), c.value) << c.text;
    }
}

// A full-width space is dropped only as a whole character. In 啊、 the pair 0xA1 0xA1 spans two
// characters and stays. Only 0x20 is removed, so tabs stay.
TEST(RemoveSpaces, DropsAsciiAndWholeFullWidthSpaces) {
    EXPECT_EQ(removeSpaces(" a b  "), "ab");
    EXPECT_EQ(removeSpaces("8" + kFullWidthSpace + "\xCA\xB1 "), "8\xCA\xB1");
    EXPECT_EQ(removeSpaces(kFullWidthSpace + kFullWidthSpace), "");
    EXPECT_EQ(removeSpaces(kAhComma), kAhComma); // 0xA1 0xA1 across two characters stays
    EXPECT_EQ(removeSpaces("a\xA1"), "a\xA1");   // a lead byte cut off at the end is kept
    EXPECT_EQ(removeSpaces("a\tb"), "a\tb");
}

// 0x20 is never a GBK trail byte: after a byte of 0x80 or more it is still a space.
TEST(RemoveSpaces, AsciiSpaceAfterAHighByteIsASpace) {
    EXPECT_EQ(removeSpaces("\xA1 "), "\xA1");
    EXPECT_EQ(removeSpaces("\xA3\xB5 "), "\xA3\xB5"); // a full-width 5 with its trailing space
    EXPECT_EQ(removeSpaces("\xB5 "), "\xB5");         // the last two bytes of that line
    EXPECT_EQ(removeSpaces("\xB0 \xA1\xA1"), "\xB0"); // the lone byte ends; then a whole full-width space
    EXPECT_EQ(removeSpaces("\xD0 \xC7\xC6\xDA"), "\xD0\xC7\xC6\xDA");
}

} // namespace
} // namespace tidelark
