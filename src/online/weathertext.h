#pragma once

#include <string>
#include <string_view>

namespace tidelark {

// The texts of the weather board, GBK bytes with "\r\n" line breaks.

// The board for an answer that arrived: every value that stands in a CDATA section
// ("CDATA[value]") on a line of its own, the first eleven labelled as place, date and
// temperature, weather and wind for today, tomorrow and the day after, then two
// empty lines and "双击返回". Only for a non-empty answer; an empty one is a failure.
std::string weatherBoardText(std::string_view page);

// "当前网络不可用！": the first failure, before the countdown.
std::string weatherFailureText();
// "当前网络不可用！\r\n请按双击返回": the retry failed as well.
std::string weatherFinalFailureText();
// "<seconds>秒后，重试\r\n可按双击返回".
std::string weatherCountdownText(int seconds);
// "查询中……": the retry is under way.
std::string weatherRetryingText();
// "未设置天气服务，请联系学校的网络管理员。": this copy has no weather service to ask.
std::string weatherUnsetText();

} // namespace tidelark
