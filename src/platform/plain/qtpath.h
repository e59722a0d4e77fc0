#pragma once

#include <QString>

#include <filesystem>

namespace tidelark {

// A path as Qt names it, and back: the same characters, with "/" between the folders.
inline QString toQtPath(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.generic_u16string());
}

inline std::filesystem::path fromQtPath(const QString& path) {
    return std::filesystem::path(path.toStdU16String());
}

} // namespace tidelark
