#include "platform/durablefile.h"

#include "platform/plain/qtpath.h"

#include <QSaveFile>

namespace tidelark {

bool writeFileDurably(const std::filesystem::path& path, std::string_view bytes) {
    // Qt reaches the disk only through QSaveFile: the bytes go to a file beside this
    // one, are synced, and the file is renamed into place on commit.
    QSaveFile file(toQtPath(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size) {
        file.cancelWriting();
    }
    return file.commit();
}

bool syncDirectory(const std::filesystem::path& /*directory*/) {
    // Qt has no way to sync a folder: the rename is left to the file system's own order.
    return false;
}

} // namespace tidelark
