#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidelark {

// Text operations on GBK byte strings. Positions are 1-based byte positions;
// searches test a match only where a character begins: a byte of 0x80 or more
// is a lead byte and is stepped over together with the byte after it.

// First occurrence of needle at or after start (start <= 1 searches from the
// beginning); -1 when there is none or start lies beyond the end. An empty
// needle yields 1 for a non-empty text and -1 for an empty one.
int findText(std::string_view text, std::string_view needle, int start = 1);

// Last occurrence of needle, with the same character stepping; -1 when none.
int findTextReverse(std::string_view text, std::string_view needle);

// count bytes from position, cut short at the end; empty when position < 1,
// position > length, or count <= 0. May cut a Chinese character in half.
std::string midText(std::string_view text, int position, int count);

// The last count bytes (the whole text when count >= length); empty when count <= 0.
std::string rightText(std::string_view text, int count);

// Pieces between separators; a trailing empty piece is not added, an empty
// text gives no pieces.
std::vector<std::string> splitText(std::string_view text, std::string_view separator);

// Every non-overlapping occurrence of what, scanned from the start, replaced.
std::string replaceAll(std::string_view text, std::string_view what, std::string_view replacement);

// Full-width digits, signs and points folded to ASCII, then the decimal number
// at the start of the text (leading blanks, sign, digits, point, exponent);
// 0 when the text does not begin with a number.
double textToNumber(std::string_view text);

// textToNumber cut to a whole number (toward zero) and held within the range of
// int, so that a typed "99999999999" or "1e999" cannot overflow a counter.
int textToInteger(std::string_view text);

// The value of a text made of ASCII digits only, one to nine of them; none for
// anything else (a sign, a blank, a full-width digit): the strict reading of a
// number the program wrote itself.
std::optional<int> asciiDigits(std::string_view text);

// A 64-bit result held within the range of int (sums of hours and minutes from
// a class line whose columns hold huge numbers).
int clampToInt(long long value);

// The bytes after the first start marker and before the first end marker that
// follows it; empty when the end marker is missing. A missing start marker of
// length L counts as found at -1, so the search for the end marker runs over the
// text from byte L - 1 on (nothing for L = 1, the whole text for L = 2).
std::string textBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker);

// The text with every ASCII space and every full-width space (0xA1 0xA1) removed.
std::string removeSpaces(std::string_view text);

} // namespace tidelark
