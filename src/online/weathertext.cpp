#include "online/weathertext.h"

#include "text/gbk.h"
#include "text/textops.h"

#include <array>
#include <vector>

namespace tidelark {

namespace {

// Labels of the first eleven values, in the order the service sends them.
std::string labelFor(std::size_t valueIndex) {
    static const std::array<std::string, 11> labels{gbk("地址："),     gbk("日期："),     gbk("\r\n今天温度："),
                                                    gbk("今天天气："), gbk("今天风向："), gbk("\r\n明天温度："),
                                                    gbk("明天天气："), gbk("明天风向："), gbk("\r\n后天温度："),
                                                    gbk("后天天气："), gbk("后天风向：")};
    return valueIndex < labels.size() ? labels[valueIndex] : std::string();
}

} // namespace

std::string weatherBoardText(std::string_view page) {
    const std::vector<std::string> pieces = splitText(page, "CDATA");
    std::string board;
    // The text before the first CDATA carries no value.
    for (std::size_t k = 1; k < pieces.size(); ++k) {
        const std::string& piece = pieces[k];
        // A piece starts with the "[" after the word CDATA; the value runs to the first "]".
        const int open = findText(piece, "[", 1);
        const int close = findText(piece, "]", 1);
        board += labelFor(k - 1);
        board += midText(piece, open + 1, close - 2);
        board += "\r\n";
    }
    if (!page.empty()) {
        board += "\r\n\r\n" + gbk("双击返回");
    }
    return board;
}

std::string weatherFailureText() {
    return gbk("当前网络不可用！");
}

std::string weatherFinalFailureText() {
    return gbk("当前网络不可用！\r\n请按双击返回");
}

std::string weatherCountdownText(int seconds) {
    return std::to_string(seconds) + gbk("秒后，重试\r\n可按双击返回");
}

std::string weatherRetryingText() {
    return gbk("查询中……");
}

std::string weatherUnsetText() {
    return gbk("未设置天气服务，请联系学校的网络管理员。");
}

} // namespace tidelark
