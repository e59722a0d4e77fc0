#include "platform/appendfile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tidelark {

// The open file; closing it also drops the lock.
struct ExclusiveAppendFile::Held {
    explicit Held(int fileFd) : fd(fileFd) {}
    ~Held() { ::close(fd); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    int fd;
};

ExclusiveAppendFile::ExclusiveAppendFile() = default;

ExclusiveAppendFile::~ExclusiveAppendFile() = default;

bool ExclusiveAppendFile::open(const std::filesystem::path& path) {
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    // Another download of the same file (a second copy of the program started from
    // another folder) must not interleave its ranges with ours.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    held_ = std::make_unique<Held>(fd);
    return true;
}

std::int64_t ExclusiveAppendFile::length() const {
    struct stat info {};
    if (held_ == nullptr || ::fstat(held_->fd, &info) != 0) {
        return -1;
    }
    return static_cast<std::int64_t>(info.st_size);
}

bool ExclusiveAppendFile::append(const char* data, std::size_t size) {
    while (size > 0) {
        if (held_ == nullptr) {
            return false;
        }
        const ssize_t written = ::write(held_->fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void ExclusiveAppendFile::close() {
    held_.reset();
}

} // namespace tidelark
