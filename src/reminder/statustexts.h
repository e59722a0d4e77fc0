#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidelark {

// The wording of everything the teacher reads at a glance: main panel labels,
// the tray tooltip and balloon, the toast. All texts are GBK bytes; line
// breaks are "\r\n" as the program has always written them.

struct Countdown {
    int hours = 0;
    int minutes = 0;
};

// Time left from the clock's hour and minute to the class of the row.
Countdown countdownTo(std::string_view nextRow, int hour, int minute);

// "离下节上课时间还有 【0时35分】"
std::string countdownText(const Countdown& left);

// "早上好！，今天是11月6日 星期7"
std::string greetingText(int hour, int month, int day, int todayWeekday);

enum class HeadlineColour { Unchanged, White, Black, Orange, Green };

struct StatusDisplay {
    HeadlineColour colour = HeadlineColour::Unchanged;
    std::string headline; // 标签今日上课班级
    std::string prompt;   // 标签提示
    std::string tipTail;  // the tray tooltip after its first line
};

std::string trayTipFirstLine(); // ">Tidelark3.1105<"

// No class left today; the headline colour follows the skin's text colour.
StatusDisplay idleDisplay(std::string_view skinTextColour);
// A class is in progress and none follows it.
StatusDisplay inClassDisplay();
// A class is still to come.
StatusDisplay nextClassDisplay(std::string_view className, std::string_view startTime, const Countdown& left);

// The balloon that announces a new next class.
std::string balloonTitle(); // "提示"
std::string nextClassBalloonText(std::string_view className, std::string_view startTime, const Countdown& left);

// "PPT页数：" and the page count of the row; nothing (hide the label) when it has none.
std::optional<std::string> pageCountLabel(std::string_view nextRow);

// Tooltip of the skip label, naming the class in the row after the next one.
std::string skipTooltip(std::string_view rowAfterNext);

// "已上1节课，今日还有2节课"
std::string classCounterText(int tasksPassed, int storedToday);

// The class toast: "快去【16班】上课吧" at the start, the notice before it
// ("5分钟后开始上课", or the school's own lead).
std::string classToastMessage(std::string_view className, bool classHasStarted, int leadMinutes = 5);

// 标签提示 when a class has just begun: "上课班级：16班   上课时间：8时5分".
std::string classStartedPrompt(std::string_view className, std::string_view startTime);

std::string idleHeadline(); // "今日已无上课班级！"

} // namespace tidelark
