/*
 * Writes files durably with POSIX calls: the file is truncated, written in full, fsynced and
 * closed, and any failure makes the result false. A directory is fsynced through a read-only
 * descriptor, so a rename inside it is kept.
 */
#include "platform/durablefile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tidelark {

bool writeFileDurably(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    std::size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that returns zero also counts as failure, which ends the loop instead of
        // spinning on it.
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    // fsync is skipped after a failed write, but close still runs so the descriptor is always
    // released.
    ok = ok && ::fsync(fd) == 0;
    // A failed close can be the first report of a failed write (network file systems).
    ok = ::close(fd) == 0 && ok;
    return ok;
}

bool syncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

} // namespace tidelark
