#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tidelark {

// The program's texts are code page 936 (GBK) byte strings; the windows and the
// source code speak UTF-8. This is the one place that converts between them.

// UTF-8 to GBK. Empty optional when the text holds a character GBK cannot
// represent, or is not valid UTF-8: nothing is replaced silently.
std::optional<std::string> utf8ToGbk(std::string_view utf8);

// GBK to UTF-8. Empty optional when the bytes are not valid GBK (for example a
// lead byte cut off at the end).
std::optional<std::string> gbkToUtf8(std::string_view gbk);

// GBK to UTF-8 for showing a text that may be damaged (a page from the web): read
// character by character, each byte that starts no valid character becomes U+FFFD
// and everything around it is kept. A trail byte that is plain ASCII is read again
// on its own, so a bad lead byte never swallows the letter after it.
std::string gbkToUtf8Replacing(std::string_view gbk);

// GBK form of a text written in the source code, such as "星期" or "提示".
// Such literals are always representable; a literal that is not is a
// programming error and aborts.
std::string gbk(std::string_view utf8Literal);

} // namespace tidelark
