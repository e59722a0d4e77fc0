#pragma once

#include <filesystem>

namespace tidelark {

// One copy of the program per user: an exclusive lock on a lock file, held
// until the process ends. The operating system drops the lock with the
// process, so a file left by a crashed copy does not block the next start.
class SingleInstanceLock {
public:
    SingleInstanceLock() = default;
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // The per-user lock file of this program.
    static std::filesystem::path defaultPath();

    // True when this process now holds the lock; false when another copy does.
    bool acquire(const std::filesystem::path& lockFile);
    bool isHeld() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace tidelark
