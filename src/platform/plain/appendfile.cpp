#include "platform/appendfile.h"

#include "platform/plain/qtpath.h"

#include <QFile>
#include <QLockFile>

namespace tidelark {

// Another download of the same file (a second copy of the program started from
// another folder) must not interleave its ranges with ours: a lock file beside it,
// "<name>.lock", is held while the file is open and removed when it closes.
struct ExclusiveAppendFile::Held {
    explicit Held(const QString& path) : lock(path + QStringLiteral(".lock")), file(path) {}

    QLockFile lock;
    QFile file; // closed before the lock is let go
};

ExclusiveAppendFile::ExclusiveAppendFile() = default;

ExclusiveAppendFile::~ExclusiveAppendFile() = default;

bool ExclusiveAppendFile::open(const std::filesystem::path& path) {
    close();
    auto held = std::make_unique<Held>(toQtPath(path));
    // Only a holder that has ended leaves a lock that may be taken over, whatever its age.
    held->lock.setStaleLockTime(0);
    if (!held->lock.tryLock(0) || !held->file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        return false;
    }
    held_ = std::move(held);
    return true;
}

std::int64_t ExclusiveAppendFile::length() const {
    return held_ != nullptr ? held_->file.size() : -1;
}

bool ExclusiveAppendFile::append(const char* data, std::size_t size) {
    if (size == 0) {
        return true;
    }
    const auto wanted = static_cast<qint64>(size);
    return held_ != nullptr && held_->file.write(data, wanted) == wanted;
}

void ExclusiveAppendFile::close() {
    held_.reset();
}

} // namespace tidelark
