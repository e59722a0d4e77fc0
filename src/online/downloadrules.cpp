/*
 * Turns the update download's answers into decisions without touching any transfer: request sizes
 * and timeouts, the Range header, what a status means, and whether a Content-Range header matches
 * the bytes asked for. readContentRange splits the header text with the two private helpers, and
 * judgeRange and judgeWholeAnswer build their verdicts on it. The progress and speed figures are
 * plain arithmetic on those positions.
 */
#include "online/downloadrules.h"

#include "text/gbk.h"
#include "text/textops.h"

#include <limits>

namespace tidelark {

namespace {

// The number at the start of a piece of the header, when it starts with one.
std::optional<std::int64_t> leadingNumber(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    // Leading blanks are allowed, but the first other character must be a digit, so "*" or "-5"
    // give nothing.
    if (i == text.size() || text[i] < '0' || text[i] > '9') {
        return std::nullopt;
    }
    const double value = textToNumber(text);
    // The negated test also rejects NaN, and the upper bound keeps the cast below within the int64
    // range, which ends near 9.22e18.
    if (!(value >= 0.0) || value >= 9.0e18) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

// The text after the last occurrence of `mark`, or nothing when it does not occur.
std::optional<std::string> afterLast(std::string_view text, std::string_view mark) {
    const int at = findTextReverse(text, mark);
    // The position is taken as 1-based, with 0 meaning the mark is absent; the right-hand count is
    // everything after the mark's last character.
    if (at < 1) {
        return std::nullopt;
    }
    const int length = static_cast<int>(text.size());
    return rightText(text, length - (at - 1) - static_cast<int>(mark.size()));
}

} // namespace

ChunkSettings chunkSettingsFor(std::uint8_t kilobytes) {
    // For example, 20 gives a chunk of 20480 bytes and a timeout of 204800 ms; 255, the largest
    // byte, gives 261120 bytes.
    const std::int64_t kb = kilobytes == 0 ? 4 : kilobytes;
    ChunkSettings settings;
    settings.chunkSize = kb * 1024;
    settings.timeoutMs = settings.chunkSize * 10; // chunkSize / 0.1
    return settings;
}

std::string rangeHeaderValue(std::int64_t start, std::int64_t chunkSize) {
    // The end is inclusive: a start of 20480 with chunks of 20480 bytes asks for
    // "bytes=20480-40959".
    return "bytes=" + std::to_string(start) + "-" + std::to_string(start + chunkSize - 1);
}

AnswerKind answerKindOf(long status) {
    // 206 and 416 are tested before the ">= 300" split because 416 would otherwise count as
    // Refused.
    if (status == 206) {
        return AnswerKind::Range;
    }
    if (status == 416) {
        return AnswerKind::AlreadyWhole;
    }
    return status >= 300 ? AnswerKind::Refused : AnswerKind::NoRanges;
}

ContentRange readContentRange(std::string_view header) {
    ContentRange range;
    if (const auto total = afterLast(header, "/")) {
        range.total = leadingNumber(*total);
    }
    if (const auto last = afterLast(header, "-")) {
        range.last = leadingNumber(*last);
    }
    const int blank = findText(header, " ");
    // With no blank at all, first stays empty, and judgeRange then treats the answer as Foreign.
    if (blank > 0) {
        range.first = leadingNumber(header.substr(static_cast<std::size_t>(blank)));
    }
    return range;
}

RangeVerdict judgeRange(std::string_view contentRange, std::int64_t askedStart, std::int64_t chunkSize,
                        std::int64_t bodyLength, std::int64_t knownTotal) {
    // A body longer than the request is foreign before the header is even read.
    if (bodyLength > chunkSize) {
        return RangeVerdict::Foreign;
    }
    if (contentRange.empty()) {
        // Once the first range has told the total, every later one must say where it lies.
        return knownTotal > 0 ? RangeVerdict::Foreign : RangeVerdict::LengthUnknown;
    }
    const ContentRange range = readContentRange(contentRange);
    // For example, asking at 20480 and getting "bytes 20480-40959/50000" with a 20480-byte body
    // passes, since 40959 - 20480 + 1 = 20480; the last short chunk "bytes 40960-49999/50000"
    // passes with a 9040-byte body.
    if (!range.first || !range.last || *range.first != askedStart || *range.last < *range.first ||
        bodyLength != *range.last - *range.first + 1) {
        return RangeVerdict::Foreign;
    }
    // A total of 0 counts as no total.
    if (!range.total || *range.total == 0) {
        return knownTotal > 0 ? RangeVerdict::Foreign : RangeVerdict::LengthUnknown;
    }
    if (*range.last >= *range.total || (knownTotal > 0 && *range.total != knownTotal)) {
        return RangeVerdict::Foreign;
    }
    return RangeVerdict::Append;
}

WholeAnswerVerdict judgeWholeAnswer(std::string_view contentRange, std::int64_t localLength) {
    const auto total = afterLast(contentRange, "/");
    const auto length = total ? leadingNumber(*total) : std::nullopt;
    if (!length) {
        return WholeAnswerVerdict::LengthUnknown;
    }
    return *length == localLength ? WholeAnswerVerdict::Complete : WholeAnswerVerdict::OtherFile;
}

std::string refusalMessage(long status, std::string_view reason) {
    if (!reason.empty()) {
        return std::string(reason);
    }
    return gbk("服务器返回错误（HTTP ") + std::to_string(status) + gbk("）。");
}

int percentOf(std::int64_t position, std::int64_t total) {
    if (total <= 0) {
        return 0;
    }
    // For example, 25000 of 50000 gives 50.
    return static_cast<int>(position * 100 / total);
}

std::int64_t speedKilobytesPerSecond(std::int64_t chunkSize, std::int64_t elapsedMs) {
    if (elapsedMs <= 0) {
        return 0;
    }
    // Bytes per millisecond divided by 1.024 gives kilobytes of 1024 bytes a second: 20480 bytes
    // in 100 ms gives 200.
    return static_cast<std::int64_t>(static_cast<double>(chunkSize) / 1.024 / static_cast<double>(elapsedMs));
}

} // namespace tidelark
