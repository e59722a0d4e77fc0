#include "platform/singleinstance.h"

#include "platform/plain/qtpath.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <system_error>

namespace tidelark {

namespace {

constexpr const char* kLockName = "Brindlewick.lock";
// Qt's owner of a file on a system that keeps none with it, or does not tell.
constexpr uint kNoOwner = static_cast<uint>(-2);

int errorNumber(std::errc e) {
    return static_cast<int>(e);
}

// A folder that is the user's alone as far as the system tells Qt: a real folder,
// not a link, that nobody else may write to. Where the system keeps no owner with
// its files, Qt's permission bits are a guess too: the folder Qt named is trusted.
bool isOwnPrivateFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir()) {
        return false;
    }
    return info.ownerId() == kNoOwner || (info.permissions() & (QFile::WriteGroup | QFile::WriteOther)) == 0;
}

// Makes the lock's folder, for the user alone, when it is missing; its parents are
// ordinary folders of the user's own.
int prepareFolder(const QString& folder) {
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink()) {
        const QDir parent = info.dir();
        if (!QDir().mkpath(parent.path()) ||
            !parent.mkdir(info.fileName(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)) {
            return errorNumber(std::errc::permission_denied);
        }
    }
    return isOwnPrivateFolder(folder) ? 0 : errorNumber(std::errc::operation_not_permitted);
}

// A link could point anywhere, a folder is no lock file.
int refuseWhatIsNoFile(const QString& file) {
    const QFileInfo info(file);
    if (info.isSymLink()) {
        return errorNumber(std::errc::too_many_symbolic_link_levels);
    }
    if (info.exists() && !info.isFile()) {
        return errorNumber(std::errc::is_a_directory);
    }
    return 0;
}

} // namespace

// Qt's lock file: held through the system's own lock while the program runs; the
// file of a copy that ended without letting go is taken over.
struct SingleInstanceLock::Held {
    explicit Held(const QString& path) : file(path) {}

    QLockFile file;
};

SingleInstanceLock::SingleInstanceLock() = default;

SingleInstanceLock::~SingleInstanceLock() = default;

std::filesystem::path SingleInstanceLock::defaultPath() {
    // Qt's folder for a program's sockets and locks, the user's own where the system
    // keeps one; else a folder of the program's own among the user's caches.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QStringLiteral("/Tidelark");
    }
    return fromQtPath(folder) / kLockName;
}

SingleInstanceLock::Outcome SingleInstanceLock::acquire(const std::filesystem::path& lockFile) {
    if (held_ != nullptr) {
        return Outcome::Acquired;
    }
    const QString path = toQtPath(lockFile);
    const QString folder = toQtPath(lockFile.parent_path());
    error_ = prepareFolder(folder);
    if (error_ == 0) {
        error_ = refuseWhatIsNoFile(path);
    }
    if (error_ != 0) {
        return Outcome::Failed;
    }
    auto held = std::make_unique<Held>(path);
    // Only a copy that has ended leaves a lock that may be taken over, however long it ran.
    held->file.setStaleLockTime(0);
    if (!held->file.tryLock(0)) {
        switch (held->file.error()) {
        case QLockFile::LockFailedError:
            return Outcome::HeldElsewhere;
        case QLockFile::PermissionError:
            error_ = errorNumber(std::errc::permission_denied);
            return Outcome::Failed;
        default:
            error_ = errorNumber(std::errc::io_error);
            return Outcome::Failed;
        }
    }
    // The file just made is the user's: a folder of anybody else's is let go again.
    if (QFileInfo(path).ownerId() != QFileInfo(folder).ownerId()) {
        error_ = errorNumber(std::errc::operation_not_permitted);
        return Outcome::Failed;
    }
    held_ = std::move(held);
    return Outcome::Acquired;
}

} // namespace tidelark
