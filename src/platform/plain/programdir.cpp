#include "platform/programdir.h"

#include "platform/plain/qtpath.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <system_error>

namespace tidelark {

bool canWriteInDirectory(const std::filesystem::path& dir) {
    // Qt's permission bits are guessed on some systems; a file made and removed again is not.
    if (dir.empty()) {
        return false;
    }
    QTemporaryFile probe(toQtPath(dir / ".tidelark-XXXXXX"));
    return probe.open();
}

std::filesystem::path userDataDirectory() {
    return fromQtPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) / "Tidelark";
}

std::filesystem::path executableDirectory() {
    // Qt knows the running program's file once the application exists; before it,
    // the current folder stands in.
    if (QCoreApplication::instance() != nullptr) {
        return fromQtPath(QCoreApplication::applicationDirPath());
    }
    std::error_code ec;
    return std::filesystem::current_path(ec);
}

} // namespace tidelark
