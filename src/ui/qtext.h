#pragma once

#include <QString>

#include <optional>
#include <string>
#include <string_view>

namespace tidelark {

// The edge between the windows (QString) and the core's GBK byte strings.
QString fromGbk(std::string_view gbkBytes);
// For labels, tooltips and balloons: the program's "\r\n" line breaks become "\n".
QString uiText(std::string_view gbkBytes);
// Empty optional when the text holds characters GBK cannot represent.
std::optional<std::string> toGbk(const QString& text);

} // namespace tidelark
