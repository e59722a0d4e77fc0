// The text operations on a page-sized GBK text, as the news and weather pages give them.

#include "text/gbk.h"
#include "text/textops.h"

#include <benchmark/benchmark.h>

#include <string>

namespace tidelark::bench {
namespace {

// About 120 KB of a portal's front page: links with Chinese headlines, the
// marker the news reader looks for near the end.
const std::string& page() {
    // Built once, on the first call, and shared by every benchmark, so making the page never falls
    // inside a timed loop.
    static const std::string text = [] {
        std::string t = "<html><head><title>" + gbk("新闻中心") + "</title></head><body>\n";
        // Adds list items until the text reaches 120 * 1024 = 122,880 bytes; the last item can
        // carry it a little past that.
        for (int i = 0; t.size() < 120 * 1024; ++i) {
            t += "<li><a href=\"https://news.example.invalid/" + std::to_string(i) + ".html\">" +
                 gbk("教育部发布中小学课程安排　通知") + std::to_string(i) + "</a></li>\n";
        }
        // The marker pair comes after all list items, so a search from the front crosses nearly
        // the whole page before finding it.
        t += "<!-- headline --><a href=\"https://news.example.invalid/top.html\">" + gbk("今日要闻") +
             "</a><!-- /headline -->\n</body></html>";
        return t;
    }();
    return text;
}

void BM_FindTextNearTheEnd(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(findText(page(), "<!-- headline -->"));
    }
}
BENCHMARK(BM_FindTextNearTheEnd)->Unit(benchmark::kMicrosecond);

void BM_FindTextReverse(benchmark::State& state) {
    for (auto _ : state) {
        // Every list item holds "<li>", so a search from the back finds the last item soon after
        // the closing headline part.
        benchmark::DoNotOptimize(findTextReverse(page(), "<li>"));
    }
}
BENCHMARK(BM_FindTextReverse)->Unit(benchmark::kMicrosecond);

void BM_TextBetween(benchmark::State& state) {
    for (auto _ : state) {
        // Both markers sit at the page's end; the result is only the short headline link.
        benchmark::DoNotOptimize(textBetween(page(), "<!-- headline -->", "<!-- /headline -->"));
    }
}
BENCHMARK(BM_TextBetween)->Unit(benchmark::kMicrosecond);

void BM_ReplaceAll(benchmark::State& state) {
    for (auto _ : state) {
        // Each list item ends in "</a>", as does the headline, so every row yields one removal.
        benchmark::DoNotOptimize(replaceAll(page(), "</a>", ""));
    }
}
BENCHMARK(BM_ReplaceAll)->Unit(benchmark::kMicrosecond);

void BM_SplitText(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(splitText(page(), "\n"));
    }
}
BENCHMARK(BM_SplitText)->Unit(benchmark::kMicrosecond);

void BM_RemoveSpaces(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(removeSpaces(page()));
    }
}
BENCHMARK(BM_RemoveSpaces)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace tidelark::bench
