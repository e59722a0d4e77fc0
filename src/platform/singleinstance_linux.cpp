#include "platform/singleinstance.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace tidelark {

SingleInstanceLock::~SingleInstanceLock() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::filesystem::path SingleInstanceLock::defaultPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        return std::filesystem::path(runtime) / "Brindlewick.lock";
    }
    return std::filesystem::temp_directory_path() / ("Brindlewick-" + std::to_string(::getuid()) + ".lock");
}

bool SingleInstanceLock::acquire(const std::filesystem::path& lockFile) {
    if (fd_ >= 0) {
        return true;
    }
    const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Without a lock file we cannot tell; let the teacher's program start rather than refuse.
        return true;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    // The file keeps one zero byte, as the program has always left it.
    if (::lseek(fd, 0, SEEK_END) == 0) {
        const char zero = 0;
        [[maybe_unused]] const auto written = ::write(fd, &zero, 1);
    }
    fd_ = fd;
    return true;
}

} // namespace tidelark
