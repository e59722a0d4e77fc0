#include "text/textops.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace tidelark {
namespace {

// A byte of 0x80 or more begins a two-byte character; searches step over both.
bool isLeadByte(char c) {
    return static_cast<unsigned char>(c) >= 0x80;
}

std::size_t characterWidth(std::string_view text, std::size_t at) {
    return isLeadByte(text[at]) ? 2 : 1;
}

bool matchesAt(std::string_view text, std::size_t at, std::string_view needle) {
    return text.size() - at >= needle.size() && text.compare(at, needle.size(), needle) == 0;
}

int toPosition(std::size_t index) {
    return static_cast<int>(index) + 1;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Full-width digits (A3 B0..A3 B9), plus, minus and point (A3 AB, A3 AD, A3 AE) in
// their ASCII forms; every other character is kept as it is.
std::string foldFullWidthNumber(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) == 0xA3 && i + 1 < text.size()) {
            const auto trail = static_cast<unsigned char>(text[i + 1]);
            if (trail >= 0xB0 && trail <= 0xB9) {
                folded += static_cast<char>('0' + (trail - 0xB0));
                i += 2;
                continue;
            }
            if (trail == 0xAB || trail == 0xAD || trail == 0xAE) {
                folded += static_cast<char>(trail - 0x80);
                i += 2;
                continue;
            }
        }
        const std::size_t width = std::min(characterWidth(text, i), text.size() - i);
        folded.append(text.substr(i, width));
        i += width;
    }
    return folded;
}

std::size_t skipDigits(std::string_view text, std::size_t at) {
    while (at < text.size() && isDigit(text[at])) {
        ++at;
    }
    return at;
}

// strtod in the "C" locale, whatever locale the windowing toolkit has set: the
// schedule's numbers always use a point.
double parseCNumber(const std::string& number) {
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(number.c_str(), nullptr, cLocale);
}

} // namespace

int findText(std::string_view text, std::string_view needle, int start) {
    if (needle.empty()) {
        return text.empty() ? -1 : 1;
    }
    if (start > static_cast<int>(text.size())) {
        return -1;
    }
    for (std::size_t i = start <= 1 ? 0 : static_cast<std::size_t>(start - 1); i < text.size();
         i += characterWidth(text, i)) {
        if (matchesAt(text, i, needle)) {
            return toPosition(i);
        }
    }
    return -1;
}

int findTextReverse(std::string_view text, std::string_view needle) {
    if (needle.empty()) {
        return text.empty() ? -1 : 1;
    }
    // Characters can only be told apart from the front, so walk forward and keep the last match.
    int last = -1;
    for (std::size_t i = 0; i < text.size(); i += characterWidth(text, i)) {
        if (matchesAt(text, i, needle)) {
            last = toPosition(i);
        }
    }
    return last;
}

std::string midText(std::string_view text, int position, int count) {
    if (position < 1 || position > static_cast<int>(text.size()) || count <= 0) {
        return {};
    }
    return std::string(text.substr(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(count)));
}

std::string rightText(std::string_view text, int count) {
    if (count <= 0) {
        return {};
    }
    const auto wanted = static_cast<std::size_t>(count);
    return std::string(wanted >= text.size() ? text : text.substr(text.size() - wanted));
}

std::vector<std::string> splitText(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    if (separator.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t pieceStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (matchesAt(text, i, separator)) {
            pieces.emplace_back(text.substr(pieceStart, i - pieceStart));
            i += separator.size();
            pieceStart = i;
        } else {
            i += characterWidth(text, i);
        }
    }
    if (pieceStart < text.size()) {
        pieces.emplace_back(text.substr(pieceStart));
    }
    return pieces;
}

std::string replaceAll(std::string_view text, std::string_view what, std::string_view replacement) {
    if (what.empty()) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (matchesAt(text, i, what)) {
            result.append(replacement);
            i += what.size();
        } else {
            const std::size_t width = std::min(characterWidth(text, i), text.size() - i);
            result.append(text.substr(i, width));
            i += width;
        }
    }
    return result;
}

double textToNumber(std::string_view text) {
    const std::string folded = foldFullWidthNumber(text);
    const std::string_view s = folded;

    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) {
        ++i;
    }
    std::string number;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        number += s[i];
        ++i;
    }
    const std::size_t integerEnd = skipDigits(s, i);
    bool anyDigit = integerEnd > i;
    number.append(s.substr(i, integerEnd - i));
    i = integerEnd;
    if (i < s.size() && s[i] == '.') {
        const std::size_t fractionEnd = skipDigits(s, i + 1);
        anyDigit = anyDigit || fractionEnd > i + 1;
        number.append(s.substr(i, fractionEnd - i));
        i = fractionEnd;
    }
    if (!anyDigit) {
        return 0;
    }
    // An exponent counts only when digits follow "e" and its sign: "1e" and "1e+" read as 1.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
            ++j;
        }
        const std::size_t exponentEnd = skipDigits(s, j);
        if (exponentEnd > j) {
            number.append(s.substr(i, exponentEnd - i));
        }
    }
    // Out of range: strtod gives an infinity for too large and zero for too small.
    return parseCNumber(number);
}

int textToInteger(std::string_view text) {
    const double value = std::trunc(textToNumber(text));
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (value <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

std::optional<int> asciiDigits(std::string_view text) {
    constexpr std::size_t kMostDigits = 9; // within int, whatever the digits
    if (text.empty() || text.size() > kMostDigits) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

int clampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

std::string textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker) {
    // The position arithmetic is kept as it is even when the start marker is
    // missing (a = -1): pages are cut the same way whether the marker is there or not.
    const int textLength = static_cast<int>(text.size());
    const int a = findText(text, startMarker, 1);
    const std::string rest = midText(text, a + static_cast<int>(startMarker.size()), textLength);
    const int b = findText(rest, endMarker, 1);
    return midText(rest, 1, b - 1);
}

std::string removeSpaces(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // 0x20 is never a GBK trail byte: a space after a byte of 0x80 or more is
        // a space of its own, and the byte before it stands alone.
        const bool spaceFollows = i + 1 < text.size() && text[i + 1] == ' ';
        const std::size_t width = spaceFollows ? 1 : std::min(characterWidth(text, i), text.size() - i);
        const std::string_view character = text.substr(i, width);
        if (character != "\xA1\xA1") {
            result.append(character);
        }
        i += width;
    }
    return result;
}

} // namespace tidelark
