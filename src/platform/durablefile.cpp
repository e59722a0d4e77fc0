#include "platform/durablefile.h"

#include <system_error>

namespace tidelark {

bool replaceFileDurably(const std::filesystem::path& file, std::string_view bytes, std::string_view tempSuffix) {
    auto temporary = file;
    temporary += tempSuffix;
    std::error_code ec;
    if (!writeFileDurably(temporary, bytes)) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    // The rename itself; the new content is whole in its place either way.
    syncDirectory(file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path());
    return true;
}

} // namespace tidelark
