#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidelark {

// The decisions of the resumable update download, free of any transfer, so each
// one is checked as a table. Positions and lengths are 64-bit: an archive of
// 2 GiB or more downloads and resumes like a small one.

// Bytes asked for per request and the longest time one range may take: the
// kilobytes (0 counts as 4) times 1024, and 10240 ms for every kilobyte, so a
// range must come at no less than 100 bytes a second.
struct ChunkSettings {
    std::int64_t chunkSize = 0;
    std::int64_t timeoutMs = 0;
};
ChunkSettings chunkSettingsFor(std::uint8_t kilobytes);

// The "Range" request header's value for the range starting at `start` (0-based).
std::string rangeHeaderValue(std::int64_t start, std::int64_t chunkSize);

// What an answer's status means for the download.
enum class AnswerKind {
    Range,        // 206: the range asked for
    AlreadyWhole, // 416: the local file already holds every byte
    NoRanges,     // below 300 but not 206: the server ignored the range
    Refused,      // 300 and more: the answer's reason is shown
};
AnswerKind answerKindOf(long status);

// A "Content-Range" header ("bytes 0-20479/50000") read the way the teacher's
// program always read it: the total after the last "/", the last byte after the
// last "-". Each is empty when its text does not begin with a number (a total
// of "*" is unknown).
struct ContentRange {
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    std::optional<std::int64_t> total;
};
ContentRange readContentRange(std::string_view header);

// Whether a 206 answer's bytes belong at the end of the local file.
enum class RangeVerdict {
    Append,        // exactly the bytes asked for, of the file whose length we know
    LengthUnknown, // before the total is known, no "Content-Range" or a total that is no number:
                   // append, then stop
    Foreign,       // bytes from elsewhere (another start, another length, another file), or a
                   // range that no longer says where it lies once the total is known: write nothing
};
// `askedStart` is the first byte asked for, `knownTotal` the total learned earlier in
// this download (0 = none yet).
RangeVerdict judgeRange(std::string_view contentRange, std::int64_t askedStart, std::int64_t chunkSize,
                        std::int64_t bodyLength, std::int64_t knownTotal);

// What a 416 answer ("nothing at or after the start you asked for") says of the local file.
enum class WholeAnswerVerdict {
    Complete,      // its "Content-Range" names a total equal to the local file's length
    OtherFile,     // it names another total: the file on the server changed or shrank since
    LengthUnknown, // it names none (no header, "bytes */*", junk): nothing shows the file is whole
};
WholeAnswerVerdict judgeWholeAnswer(std::string_view contentRange, std::int64_t localLength);

// What the teacher is told when the server refuses with a status of 300 or more: its
// own reason, or, when it gave none (HTTP/2 has none), "服务器返回错误（HTTP 404）。" with
// the status. GBK.
std::string refusalMessage(long status, std::string_view reason);

// position x 100 / total, truncated; 0 while the total is unknown.
int percentOf(std::int64_t position, std::int64_t total);

// Kilobytes a second, from the requested range size and the time the range took,
// truncated; 0 when the range came within the same millisecond.
std::int64_t speedKilobytesPerSecond(std::int64_t chunkSize, std::int64_t elapsedMs);

} // namespace tidelark
