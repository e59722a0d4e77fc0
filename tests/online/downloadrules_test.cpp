/*
 * Checks the plain rules a ranged download follows. These cover the chunk size and time limit, the
 * Range header asked for, how a status and a Content-Range answer are judged, the message for a
 * refusal, and the percent and speed shown. Each function gets fixed values and no network is
 * touched. Offsets past 2 GiB recur to show they are carried in 64 bits.
 */
#include "online/downloadrules.h"

#include "text/gbk.h"

#include <gtest/gtest.h>

using namespace tidelark;

namespace {

// Zero kilobytes falls back to a 4096-byte chunk. Otherwise the chunk is kilobytes times 1024 and
// the time limit is ten times the chunk, so 20 gives 20480 and 204800. 255 is the most a uint8_t
// setting holds.
TEST(DownloadRules, ChunkSizeAndTimeLimit) {
    struct Case {
        std::uint8_t kilobytes;
        std::int64_t chunk;
        std::int64_t timeout;
    };
    for (const Case& c : {Case{0, 4096, 40960}, Case{1, 1024, 10240}, Case{10, 10240, 102400}, Case{20, 20480, 204800},
                          Case{255, 261120, 2611200}}) {
        const ChunkSettings s = chunkSettingsFor(c.kilobytes);
        EXPECT_EQ(s.chunkSize, c.chunk) << int(c.kilobytes);
        EXPECT_EQ(s.timeoutMs, c.timeout) << int(c.kilobytes);
    }
}

TEST(DownloadRules, RangeHeader) {
    // The range is inclusive and ends at start plus chunk minus one, so 30000 + 20480 - 1 = 50479.
    EXPECT_EQ(rangeHeaderValue(0, 20480), "bytes=0-20479");
    EXPECT_EQ(rangeHeaderValue(30000, 20480), "bytes=30000-50479");
    EXPECT_EQ(rangeHeaderValue(3000000000LL, 20480), "bytes=3000000000-3000020479");
}

// 206 is a range and 416 says the file is already whole. Any other 2xx, such as 200 or 299, means
// ranges are ignored, and each other listed status, redirects included, is a refusal.
TEST(DownloadRules, StatusKinds) {
    struct Case {
        long status;
        AnswerKind kind;
    };
    for (const Case& c :
         {Case{206, AnswerKind::Range}, Case{416, AnswerKind::AlreadyWhole}, Case{200, AnswerKind::NoRanges},
          Case{299, AnswerKind::NoRanges}, Case{300, AnswerKind::Refused}, Case{302, AnswerKind::Refused},
          Case{404, AnswerKind::Refused}, Case{500, AnswerKind::Refused}}) {
        EXPECT_EQ(answerKindOf(c.status), c.kind) << c.status;
    }
}

TEST(DownloadRules, ContentRangeIsReadFromItsLastSlashAndDash) {
    const ContentRange plain = readContentRange("bytes 40960-49999/50000");
    EXPECT_EQ(plain.first, 40960);
    EXPECT_EQ(plain.last, 49999);
    EXPECT_EQ(plain.total, 50000);

    const ContentRange star = readContentRange("bytes 0-20479/*");
    EXPECT_EQ(star.last, 20479);
    // A star leaves the total empty rather than zero, so an unknown length stays apart from a
    // known one.
    EXPECT_FALSE(star.total.has_value());

    const ContentRange big = readContentRange("bytes 3221204992-3221225471/3221225472");
    EXPECT_EQ(big.first, 3221204992LL);
    EXPECT_EQ(big.last, 3221225471LL);
    EXPECT_EQ(big.total, 3221225472LL);
}

// Append needs four things. The header's first byte must equal start, its length (last - first +
// 1) must equal the body, the body must fit the 20480-byte chunk, and the total must exceed last
// and match any total already known. For example, 40960-49999 is 9040 bytes against 50000. Rows
// with knownTotal 0 have no total to compare. With no header or a star total, a body that fits
// gives LengthUnknown only until a total is known; after that it gives Foreign.
TEST(DownloadRules, OnlyTheBytesAskedForAreAppended) {
    struct Case {
        const char* what;
        const char* contentRange;
        std::int64_t start;
        std::int64_t body;
        std::int64_t knownTotal;
        RangeVerdict verdict;
    };
    const Case cases[] = {
        {"first range", "bytes 0-20479/50000", 0, 20480, 0, RangeVerdict::Append},
        {"last, short range", "bytes 40960-49999/50000", 40960, 9040, 50000, RangeVerdict::Append},
        {"beyond 2 GiB", "bytes 3000000000-3000020479/3221225472", 3000000000LL, 20480, 0, RangeVerdict::Append},
        {"another start", "bytes 0-20479/50000", 20480, 20480, 50000, RangeVerdict::Foreign},
        {"body shorter than named", "bytes 0-20479/50000", 0, 20000, 0, RangeVerdict::Foreign},
        {"body longer than the chunk", "bytes 0-40959/50000", 0, 40960, 0, RangeVerdict::Foreign},
        {"no header, body longer than the chunk", "", 0, 20481, 0, RangeVerdict::Foreign},
        {"another total", "bytes 20480-40959/60000", 20480, 20480, 50000, RangeVerdict::Foreign},
        {"range past the total", "bytes 0-20479/10000", 0, 20480, 0, RangeVerdict::Foreign},
        {"last before first", "bytes 100-50/50000", 100, 0, 0, RangeVerdict::Foreign},
        {"no numbers", "bytes x-y/50000", 0, 20480, 0, RangeVerdict::Foreign},
        {"no header", "", 0, 20480, 0, RangeVerdict::LengthUnknown},
        {"no header once the total is known", "", 20480, 20480, 50000, RangeVerdict::Foreign},
        {"total unknown", "bytes 0-20479/*", 0, 20480, 0, RangeVerdict::LengthUnknown},
        {"total lost midway", "bytes 20480-40959/*", 20480, 20480, 50000, RangeVerdict::Foreign},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(judgeRange(c.contentRange, c.start, 20480, c.body, c.knownTotal), c.verdict) << c.what;
    }
}

// A 416 is Complete only when its total equals the local length, so 40000 or 60000 against 50000,
// or 50000 against an empty file, is another file. A missing, starred or unreadable total gives
// LengthUnknown.
TEST(DownloadRules, AnAlreadyWholeAnswerMustNameTheLocalLength) {
    struct Case {
        const char* contentRange;
        std::int64_t local;
        WholeAnswerVerdict verdict;
    };
    for (const Case& c :
         {Case{"bytes */50000", 50000, WholeAnswerVerdict::Complete},
          Case{"bytes */40000", 50000, WholeAnswerVerdict::OtherFile},
          Case{"bytes */60000", 50000, WholeAnswerVerdict::OtherFile},
          Case{"bytes */50000", 0, WholeAnswerVerdict::OtherFile}, Case{"", 0, WholeAnswerVerdict::LengthUnknown},
          Case{"bytes */*", 0, WholeAnswerVerdict::LengthUnknown},
          Case{"junk", 50000, WholeAnswerVerdict::LengthUnknown},
          Case{"bytes */", 0, WholeAnswerVerdict::LengthUnknown}}) {
        EXPECT_EQ(judgeWholeAnswer(c.contentRange, c.local), c.verdict) << c.contentRange << " " << c.local;
    }
}

// A non-empty reason phrase is returned as it is; an empty one becomes a GBK message carrying the
// status number.
TEST(DownloadRules, ARefusalWithoutAReasonNamesItsStatus) {
    EXPECT_EQ(refusalMessage(404, "Not Found"), "Not Found");
    EXPECT_EQ(refusalMessage(404, ""), gbk("服务器返回错误（HTTP 404）。"));
    EXPECT_EQ(refusalMessage(503, ""), gbk("服务器返回错误（HTTP 503）。"));
}

// percentOf rounds down, so 40960 * 100 / 50000 = 81.92 gives 81, and a zero total gives 0. Speed
// is KiB per second rounded down: 20480 bytes in 3 ms is 6666.7, giving 6666, and zero
// milliseconds gives 0.
TEST(DownloadRules, PercentAndSpeed) {
    EXPECT_EQ(percentOf(20480, 50000), 40);
    EXPECT_EQ(percentOf(40960, 50000), 81);
    EXPECT_EQ(percentOf(50000, 50000), 100);
    EXPECT_EQ(percentOf(20480, 0), 0);
    EXPECT_EQ(percentOf(3000000000LL, 3221225472LL), 93);

    EXPECT_EQ(speedKilobytesPerSecond(20480, 1000), 20);
    EXPECT_EQ(speedKilobytesPerSecond(20480, 20), 1000);
    EXPECT_EQ(speedKilobytesPerSecond(20480, 3), 6666);
    EXPECT_EQ(speedKilobytesPerSecond(20480, 0), 0);
}

} // namespace
