/*
 * Checks two functions of the news panel against fixed inputs: newsLineFromPage, which cuts a
 * link, a caption and a hover tip out of a fetched front page, and openableNewsLink, which turns a
 * scraped link into an address to open or into an empty string. Both are table-driven. The lambda
 * passed to INSTANTIATE_TEST_SUITE_P names each row, so a failing row reports its name rather than
 * an index.
 */
#include "online/newstext.h"

#include "support/fixturepages.h"
#include "text/gbk.h"

#include <gtest/gtest.h>

#include <string>

namespace tidelark {
namespace {

using testing::newsFrontPage;

// One row for newsLineFromPage: the page given in, then the five fields the resulting NewsLine
// must carry.
struct NewsCase {
    const char* name;
    std::string page;
    std::string link;
    bool failed;
    std::string caption;
    bool showEllipsis;
    std::string hoverTip;
};

class NewsLineTest : public ::testing::TestWithParam<NewsCase> {};

TEST_P(NewsLineTest, CutsLinkAndHeadlineFromThePage) {
    const NewsCase& c = GetParam();
    const NewsLine line = newsLineFromPage(c.page);
    EXPECT_EQ(line.link, c.link);
    EXPECT_EQ(line.failed, c.failed);
    EXPECT_EQ(line.caption, c.caption);
    EXPECT_EQ(line.showEllipsis, c.showEllipsis);
    EXPECT_EQ(line.hoverTip, c.hoverTip);
}

// Headlines are held as GBK bytes, so every length below counts bytes, two per Chinese character.
const std::string kChip = gbk("国产芯片迎来新突破");
// The caption prefix adds 10 bytes, so 20 characters make exactly 50 and switch the mark on; the
// tip then carries the headline itself.
const std::string k20Chars = gbk("教育部发布二零二七年寒假安排通知全文公布");     // 40 bytes: caption of 50
// Nineteen characters and one ASCII byte give 39, so the caption stays one byte under 50 and the
// tip keeps its default text.
const std::string k39Bytes = gbk("教育部发布二零二七年寒假安排通知全文公") + "!"; // caption of 49

INSTANTIATE_TEST_SUITE_P(Cases, NewsLineTest,
                         ::testing::Values(
                             // The second list's first link: the href value, and the unquoted title as the headline.
                             NewsCase{"FrontPage", newsFrontPage(kChip, "http://tech.example.cn/2026/1212/a1.html"),
                                      "http://tech.example.cn/2026/1212/a1.html", false, gbk("今日要闻：") + kChip,
                                      false, gbk("阅读这则新闻")},
                             NewsCase{"FiftyByteCaptionShowsTheMark", newsFrontPage(k20Chars, "/a.html"), "/a.html",
                                      false, gbk("今日要闻：") + k20Chars, true, k20Chars},
                             NewsCase{"FortyNineBytesFit", newsFrontPage(k39Bytes, "/b.html"), "/b.html", false,
                                      gbk("今日要闻：") + k39Bytes, false, gbk("阅读这则新闻")},
                             NewsCase{"EmptyPageIsTheFailure", "", "", true, gbk("读取失败，当前网络不可用！"), false,
                                      ""},
                             // A page without the markers is no failure: the prefix alone is shown.
                             NewsCase{"PageWithoutMarkers", "Service Unavailable", "", false, gbk("今日要闻："), false,
                                      gbk("阅读这则新闻")}),
                         [](const auto& row) { return std::string(row.param.name); });

struct LinkCase {
    const char* name;
    std::string link;
    std::string opened;
};

class OpenableNewsLinkTest : public ::testing::TestWithParam<LinkCase> {};

// Every link is resolved against the same portal address. A bare path takes that address's scheme
// and host, while a leading double slash takes only its scheme.
TEST_P(OpenableNewsLinkTest, OpensOnlyWebAddresses) {
    EXPECT_EQ(openableNewsLink(GetParam().link, "http://tech.example.cn/"), GetParam().opened);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenableNewsLinkTest,
    ::testing::Values(LinkCase{"Http", "http://tech.example.cn/a.html", "http://tech.example.cn/a.html"},
                      LinkCase{"Https", "https://news.example.org/x?id=1", "https://news.example.org/x?id=1"},
                      LinkCase{"RelativeToThePortal", "/2026/1212/a1.html", "http://tech.example.cn/2026/1212/a1.html"},
                      LinkCase{"WithoutScheme", "//cdn.example.cn/a.html", "http://cdn.example.cn/a.html"},
                      LinkCase{"Empty", "", ""}, LinkCase{"Blank", "  ", ""},
                      LinkCase{"Script", "javascript:alert(1)", ""}, LinkCase{"LocalFile", "file:///etc/passwd", ""},
                      LinkCase{"Mail", "mailto:a@example.cn", ""}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace tidelark
