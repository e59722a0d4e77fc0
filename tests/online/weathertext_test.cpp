/*
 * Checks weatherBoardText, which turns the values inside CDATA sections of a weather answer into
 * lines for the board. Up to eleven values get a label each, with an empty line before each day's
 * group, and further values get unlabelled lines. Every page, however broken, ends with the
 * closing line that tells how to return.
 */
#include "online/weathertext.h"

#include "support/fixturepages.h"
#include "text/gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tidelark {
namespace {

using testing::threeDayForecast;
using testing::weatherAnswer;

// Eleven labelled lines: place and date, then temperature, weather and wind for each of three
// days, each day opened by an empty line.
const std::string kForecastLines = gbk("地址：杭州\r\n日期：2026年12月14日\r\n"
                                       "\r\n今天温度：3℃~11℃\r\n今天天气：多云\r\n今天风向：东北风3-4级\r\n"
                                       "\r\n明天温度：2℃~9℃\r\n明天天气：小雨\r\n明天风向：北风4-5级\r\n"
                                       "\r\n后天温度：1℃~8℃\r\n后天天气：阴\r\n后天风向：西北风3级\r\n");

TEST(WeatherBoardText, CompleteForecastReadsAsThreeDays) {
    EXPECT_EQ(weatherBoardText(weatherAnswer(threeDayForecast())), kForecastLines + gbk("\r\n\r\n双击返回"));
}

struct BoardCase {
    const char* name;
    std::string page;
    std::string board;
};

class WeatherBoardTextTest : public ::testing::TestWithParam<BoardCase> {};

TEST_P(WeatherBoardTextTest, Cases) {
    EXPECT_EQ(weatherBoardText(GetParam().page), GetParam().board);
}

// threeDayForecast fills all eleven labels, so the three added values are the ones that run past
// them.
std::vector<std::string> fourteenValues() {
    std::vector<std::string> values = threeDayForecast();
    values.insert(values.end(), {"十二", "十三", "十四"});
    return values;
}

// The rows show a value taken from just after the CDATA opening up to the next closing bracket,
// with the GBK bytes of a multi-byte value left whole.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeatherBoardTextTest,
    ::testing::Values(BoardCase{"OneValue", weatherAnswer({"杭州"}), gbk("地址：杭州\r\n\r\n\r\n双击返回")},
                      // Values after the eleventh go on lines of their own, without a label.
                      BoardCase{"FourteenValues", weatherAnswer(fourteenValues()),
                                kForecastLines + gbk("十二\r\n十三\r\n十四\r\n\r\n\r\n双击返回")},
                      // No closing bracket: an empty value, still on its own line.
                      BoardCase{"ValueWithoutClosingBracket", "<a><![CDATA[abc", gbk("地址：\r\n\r\n\r\n双击返回")},
                      // An answer without values still leaves the way back.
                      BoardCase{"NoValues", "<html>502 Bad Gateway</html>", gbk("\r\n\r\n双击返回")},
                      BoardCase{"ChineseValueKeptWhole", "x CDATA[" + gbk("晴转多云") + "]",
                                gbk("地址：晴转多云\r\n\r\n\r\n双击返回")}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace tidelark
