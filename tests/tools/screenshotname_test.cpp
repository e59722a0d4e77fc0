/*
 * Checks screenshotFileName against a table of date-times. A name is the year, month and day, then
 * hour, minute and second each followed by its marker, then ".jpg", compared as GBK bytes. Zero
 * fields are dropped from the end only, seconds first, then minutes, then hours. A zero that comes
 * before a non-zero field is written out.
 */
#include "tools/screenshotname.h"

#include "text/gbk.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tidelark {
namespace {

struct NameCase {
    LocalDateTime at;
    const char* expected; // UTF-8
};

// Lets gtest print a failing case as its date and time rather than as raw struct bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.at.year << '-' << c.at.month << '-' << c.at.day << ' ' << c.at.hour << ':' << c.at.minute << ':'
        << c.at.second;
}

class ScreenshotName : public ::testing::TestWithParam<NameCase> {};

// The expected names are written in UTF-8 and passed through gbk, so the comparison is byte for
// byte in GBK.
TEST_P(ScreenshotName, DateThenTimeWithoutTrailingZeros) {
    EXPECT_EQ(screenshotFileName(GetParam().at), gbk(GetParam().expected));
}

// The seventh LocalDateTime field is fixed at 1 for every case.
LocalDateTime at(int year, int month, int day, int hour, int minute, int second) {
    return {year, month, day, hour, minute, second, 1};
}

INSTANTIATE_TEST_SUITE_P(Table, ScreenshotName,
                         ::testing::Values(NameCase{at(2011, 11, 6, 9, 5, 7), "2011年11月6日9时5分7秒.jpg"},
                                           NameCase{at(2011, 11, 6, 9, 5, 0), "2011年11月6日9时5分.jpg"},
                                           NameCase{at(2011, 11, 6, 9, 0, 0), "2011年11月6日9时.jpg"},
                                           NameCase{at(2011, 11, 6, 0, 0, 0), "2011年11月6日.jpg"},
                                           // Seconds after midnight keep the zero hour and minute.
                                           NameCase{at(2026, 1, 1, 0, 0, 9), "2026年1月1日0时0分9秒.jpg"},
                                           NameCase{at(2026, 1, 1, 0, 30, 0), "2026年1月1日0时30分.jpg"},
                                           // The last second of the year and the first of the next.
                                           NameCase{at(2026, 12, 31, 23, 59, 59), "2026年12月31日23时59分59秒.jpg"},
                                           NameCase{at(2027, 1, 1, 0, 0, 0), "2027年1月1日.jpg"},
                                           // A zero minute inside a full time is written out.
                                           NameCase{at(2026, 12, 14, 10, 0, 1), "2026年12月14日10时0分1秒.jpg"}));

} // namespace
} // namespace tidelark
