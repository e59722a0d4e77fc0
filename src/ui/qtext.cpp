#include "ui/qtext.h"

#include "text/gbk.h"

namespace tidelark {

QString fromGbk(std::string_view gbkBytes) {
    if (const auto utf8 = gbkToUtf8(gbkBytes)) {
        return QString::fromStdString(*utf8);
    }
    // A class name cut at its tenth byte may end in half a character: show the rest.
    if (!gbkBytes.empty() && static_cast<unsigned char>(gbkBytes.back()) >= 0x80) {
        if (const auto utf8 = gbkToUtf8(gbkBytes.substr(0, gbkBytes.size() - 1))) {
            return QString::fromStdString(*utf8);
        }
    }
    // A damaged text (one stray byte in a page from the web) shows every character
    // that can be read; only the bytes that cannot become replacement marks.
    return QString::fromStdString(gbkToUtf8Replacing(gbkBytes));
}

QString uiText(std::string_view gbkBytes) {
    QString text = fromGbk(gbkBytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

std::optional<std::string> toGbk(const QString& text) {
    return utf8ToGbk(text.toStdString());
}

} // namespace tidelark
