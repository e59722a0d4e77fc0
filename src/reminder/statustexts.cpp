/*
 * Builds each status text from the clock, the next schedule row and the class counters, joining
 * GBK pieces with decimal numbers. The functions share no state and may be called in any order.
 * countdownTo makes the Countdown that countdownText, nextClassDisplay and nextClassBalloonText
 * turn into the bracketed hours-and-minutes text. The three display builders fill a StatusDisplay
 * for the idle, in-class and next-class cases.
 */
#include "reminder/statustexts.h"

#include "store/entryline.h"
#include "text/gbk.h"
#include "text/textops.h"

namespace tidelark {

namespace {

// Plain decimal form, with a minus sign for negative values, as a countdown or a remaining-class
// count may have.
std::string n(int value) {
    return std::to_string(value);
}

std::string countdownBrackets(const Countdown& left) {
    return gbk("离下节上课时间还有 【") + n(left.hours) + gbk("时") + n(left.minutes) + gbk("分】");
}

} // namespace

Countdown countdownTo(std::string_view nextRow, int hour, int minute) {
    // The hour column of a row the editor did not write may read as a huge
    // number: it is held within int, and the sums are made in 64 bits.
    long long hours = static_cast<long long>(ScheduleEntryLine::startHour(nextRow)) - hour;
    long long minutes = static_cast<long long>(ScheduleEntryLine::startMinute(nextRow)) - minute;
    // Borrows an hour when the minute difference is negative: a row starting 8:05 at clock 7:30
    // gives 1 and -25, then 0 hours 35 minutes.
    if (minutes < 0) {
        hours -= 1;
        minutes += 60;
    }
    return Countdown{clampToInt(hours), clampToInt(minutes)};
}

std::string countdownText(const Countdown& left) {
    return countdownBrackets(left);
}

std::string greetingText(int hour, int month, int day, int todayWeekday) {
    // The greeting is chosen by hour alone: the first for hours up to 11, the second for 12
    // exactly, the third for 13 to 17, the last for 18 and later.
    const char* greeting = hour <= 11 ? "早上好！" : hour == 12 ? "中午好！" : hour <= 17 ? "下午好！" : "晚上好！";
    return gbk(greeting) + gbk("，今天是") + n(month) + gbk("月") + n(day) + gbk("日 星期") + n(todayWeekday);
}

std::string trayTipFirstLine() {
    return ">Tidelark3.1105<";
}

std::string idleHeadline() {
    return gbk("今日已无上课班级！");
}

StatusDisplay idleDisplay(std::string_view skinTextColour) {
    StatusDisplay d;
    // Only the skin's two named text colours set the headline colour; any other value leaves it as
    // it is.
    d.colour = skinTextColour == gbk("白色")   ? HeadlineColour::White
               : skinTextColour == gbk("黑色") ? HeadlineColour::Black
                                               : HeadlineColour::Unchanged;
    d.headline = idleHeadline();
    d.prompt = gbk("下节上课班级：无");
    d.tipTail = "\r\n" + gbk("下节上课班级：无");
    return d;
}

StatusDisplay inClassDisplay() {
    StatusDisplay d;
    d.colour = HeadlineColour::Orange;
    d.headline = gbk("正在上课中！");
    d.prompt = gbk("下节上课班级：无");
    d.tipTail = "\r\n" + gbk("正在上课中！") + "\r\n" + gbk("下节上课班级：无");
    return d;
}

StatusDisplay nextClassDisplay(std::string_view className, std::string_view startTime, const Countdown& left) {
    StatusDisplay d;
    d.colour = HeadlineColour::Green;
    d.headline = gbk("上课信息");
    d.prompt =
        gbk("下节上课班级：") + std::string(className) + gbk("   上课时间：") + std::string(startTime) + gbk("分");
    d.tipTail = "\r\n" + gbk("状态：休息中！") + "\r\n" + nextClassBalloonText(className, startTime, left);
    return d;
}

std::string balloonTitle() {
    return gbk("提示");
}

std::string nextClassBalloonText(std::string_view className, std::string_view startTime, const Countdown& left) {
    return gbk("下节上课班级：") + std::string(className) + "\r\n" + gbk("上课时间：") + std::string(startTime) +
           gbk("分") + "\r\n" + countdownBrackets(left);
}

std::optional<std::string> pageCountLabel(std::string_view nextRow) {
    // The page count is the last two positions of the row; when they are blank, the row has none
    // and the label is hidden.
    const std::string lastTwo = rightText(nextRow, 2);
    if (removeSpaces(lastTwo).empty()) {
        return std::nullopt;
    }
    return gbk("PPT页数：") + lastTwo;
}

std::string skipTooltip(std::string_view rowAfterNext) {
    std::string name = ScheduleEntryLine::className(rowAfterNext);
    return gbk("跳过这个任务") + "\r\n" + gbk("下一个班级：") + (name.empty() ? gbk("无") : name);
}

std::string classCounterText(int tasksPassed, int storedToday) {
    // Classes left are the stored count minus those passed: 1 passed of 3 stored reads as 1 and 2.
    return gbk("已上") + n(tasksPassed) + gbk("节课，今日还有") + n(storedToday - tasksPassed) + gbk("节课");
}

std::string classToastMessage(std::string_view className, bool classHasStarted, int leadMinutes) {
    // At the lesson's start the toast names only the class; before it, the toast gives the lead
    // minutes and then the class.
    if (classHasStarted) {
        return gbk("快去【") + std::string(className) + gbk("】上课吧");
    }
    return n(leadMinutes) + gbk("分钟后开始上课") + "\r\n" + gbk("上课班级：【") + std::string(className) + gbk("】");
}

std::string classStartedPrompt(std::string_view className, std::string_view startTime) {
    return gbk("上课班级：") + std::string(className) + gbk("   上课时间：") + std::string(startTime) + gbk("分");
}

} // namespace tidelark
