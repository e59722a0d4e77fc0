#include "platform/singleinstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidelark {

namespace {

constexpr const char* kLockName = "Brindlewick.lock";

// A directory that is the user's alone: a real directory (not a link), owned by
// the user, that nobody else may write to.
bool isOwnPrivateDirectory(const std::filesystem::path& dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::filesystem::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value != '/') {
        return {};
    }
    return value;
}

// Makes the lock's directory, mode 0700, when it is missing; its parents are
// ordinary directories of the user's home.
int prepareDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        if (dir.has_parent_path()) {
            std::filesystem::create_directories(dir.parent_path(), ec);
        }
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
            return errno;
        }
    }
    return isOwnPrivateDirectory(dir) ? 0 : EPERM;
}

} // namespace

// The open lock file; closing it lets go of the lock.
struct SingleInstanceLock::Held {
    explicit Held(int lockFd) : fd(lockFd) {}
    ~Held() { ::close(fd); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    int fd;
};

SingleInstanceLock::SingleInstanceLock() = default;

SingleInstanceLock::~SingleInstanceLock() = default;

std::filesystem::path SingleInstanceLock::defaultPath() {
    // The session's runtime directory is the user's alone by its definition;
    // it is checked all the same.
    if (const auto runtime = fromEnvironment("XDG_RUNTIME_DIR"); !runtime.empty() && isOwnPrivateDirectory(runtime)) {
        return runtime / kLockName;
    }
    // Never a shared directory such as /tmp, where anybody could take the name first.
    std::filesystem::path state = fromEnvironment("XDG_STATE_HOME");
    if (state.empty()) {
        const auto home = fromEnvironment("HOME");
        state = home.empty() ? std::filesystem::path("/nonexistent") : home / ".local" / "state";
    }
    return state / "Tidelark" / kLockName;
}

SingleInstanceLock::Outcome SingleInstanceLock::acquire(const std::filesystem::path& lockFile) {
    if (held_ != nullptr) {
        return Outcome::Acquired;
    }
    error_ = prepareDirectory(lockFile.parent_path());
    if (error_ != 0) {
        return Outcome::Failed;
    }
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error_ = errno;
        return Outcome::Failed;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        error_ = errno;
        ::close(fd);
        return error_ == EWOULDBLOCK ? Outcome::HeldElsewhere : Outcome::Failed;
    }
    error_ = 0;
    // The file keeps one zero byte, as the program has always left it.
    if (::lseek(fd, 0, SEEK_END) == 0) {
        const char zero = 0;
        [[maybe_unused]] const auto written = ::write(fd, &zero, 1);
    }
    held_ = std::make_unique<Held>(fd);
    return Outcome::Acquired;
}

} // namespace tidelark
