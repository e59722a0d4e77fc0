#include "online/newstext.h"

#include "text/gbk.h"
#include "text/textops.h"

#include <QString>
#include <QUrl>

namespace tidelark {

namespace {

// A caption of this many bytes no longer fits beside the "……" mark.
constexpr std::size_t kEllipsisFromBytes = 50;

} // namespace

NewsLine newsLineFromPage(std::string_view page) {
    NewsLine line;
    // The headline is the first entry of the page's second list: its link is the
    // first quoted value there, its title the unquoted value after it.
    const int firstList = findText(page, "<ul>", 1);
    const int secondList = findText(page, "<ul>", firstList + 4);
    const int openQuote = findText(page, "\"", secondList + 4);
    const int closeQuote = findText(page, "\"", openQuote + 1);
    line.link = midText(page, openQuote + 1, closeQuote - openQuote - 1);
    const int nextTag = findText(page, "<", closeQuote + 1);

    if (page.empty()) {
        line.failed = true;
        line.caption = gbk("读取失败，当前网络不可用！");
        return line;
    }
    const std::string anchor = midText(page, closeQuote + 2, nextTag - closeQuote - 2);
    line.headline = textBetween(anchor, "=", ">");
    line.caption = gbk("今日要闻：") + line.headline;
    line.showEllipsis = line.caption.size() >= kEllipsisFromBytes;
    line.hoverTip = line.showEllipsis ? line.headline : gbk("阅读这则新闻");
    return line;
}

std::string newsLoadingText() {
    return gbk("读取中……");
}

std::string openableNewsLink(std::string_view link, std::string_view pageUrl) {
    const auto utf8 = gbkToUtf8(link);
    const QString text = utf8 ? QString::fromStdString(*utf8).trimmed() : QString();
    if (text.isEmpty()) {
        return {};
    }
    const QUrl base(QString::fromUtf8(pageUrl.data(), static_cast<qsizetype>(pageUrl.size())));
    const QUrl target = base.resolved(QUrl(text));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        target.host().isEmpty()) {
        return {};
    }
    return target.toString(QUrl::FullyEncoded).toStdString();
}

} // namespace tidelark
