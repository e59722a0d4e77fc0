#pragma once

// Pages as the news portal and the weather service send them, GBK bytes, made for
// the tests: small, but with the markup around the values that the cuts must step over.

#include "text/gbk.h"

#include <string>
#include <string_view>
#include <vector>

namespace tidelark::testing {

// A technology channel's front page: a navigation list first, then the news list,
// whose first item links with a quoted href and an unquoted title. `headline` is GBK.
inline std::string newsFrontPage(const std::string& headline, std::string_view href) {
    return gbk("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
               "<title>科技频道</title></head>\r\n<body>\r\n<div id=\"nav\"><ul>"
               "<li><a href=\"/\">首页</a></li><li><a href=\"/it/\">业界</a></li></ul></div>\r\n"
               "<div class=\"news\"><h2>今日要闻</h2><ul>\r\n<li><a href=\"") +
           std::string(href) + "\" title=" + headline + ">" + headline +
           gbk("</a></li>\r\n<li><a href=\"/2026/1212/b2.html\" title=第二条新闻>第二条新闻</a></li>\r\n"
               "</ul></div>\r\n</body></html>\r\n");
}

// The weather service's XML answer with every value in a CDATA section. `values` are UTF-8.
inline std::string weatherAnswer(const std::vector<std::string>& values) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"gb2312\"?>\r\n<weather>\r\n";
    int n = 0;
    for (const std::string& value : values) {
        const std::string tag = "v" + std::to_string(++n);
        xml += "  <" + tag + "><![CDATA[" + gbk(value) + "]]></" + tag + ">\r\n";
    }
    return xml + "</weather>\r\n";
}

// The eleven values of a complete forecast: place, date, then temperature, weather and
// wind for today, tomorrow and the day after.
inline std::vector<std::string> threeDayForecast() {
    return {"杭州", "2026年12月14日", "3℃~11℃", "多云", "东北风3-4级", "2℃~9℃",
            "小雨", "北风4-5级",      "1℃~8℃",  "阴",   "西北风3级"};
}

} // namespace tidelark::testing
