#pragma once

#include <string>
#include <string_view>

namespace tidelark {

// What one news fetch writes on the panel, cut out of the portal's front page.
// Texts are GBK bytes.
struct NewsLine {
    // newsLink: the first quoted value after the page's second "<ul>"; empty for an empty page.
    std::string link;
    // The page was empty: the caption is the failure text and stays centred; the
    // ellipsis mark and the hover tip keep what they showed before.
    bool failed = false;
    // "今日要闻：" and the headline, or the failure text.
    std::string caption;
    // The headline alone (no prefix).
    std::string headline;
    // The caption is too long for the line (50 bytes or more): the "……" mark shows and
    // the hover tip carries the whole headline; otherwise the tip is "阅读这则新闻".
    bool showEllipsis = false;
    std::string hoverTip;
};

NewsLine newsLineFromPage(std::string_view page);

// "读取中……": the line while a fetch runs.
std::string newsLoadingText();

// The address a click on the headline may open: the link resolved against the
// page it came from, and only when it is an http or https address. Empty otherwise
// (an empty link, "javascript:", a local file), so nothing is opened.
std::string openableNewsLink(std::string_view link, std::string_view pageUrl);

} // namespace tidelark
