#pragma once

#include <filesystem>
#include <memory>

namespace tidelark {

// One copy of the program per user: an exclusive lock on a lock file, held
// until the process ends. The operating system drops the lock with the
// process, so a file left by a crashed copy does not block the next start.
// The lock lives in a directory only the user can write, so nobody else can
// hold it for them, or take the file away from under it.
class SingleInstanceLock {
public:
    enum class Outcome {
        Acquired,      // this process now holds the lock
        HeldElsewhere, // another copy holds it
        Failed,        // no lock could be taken; see error()
    };

    SingleInstanceLock();
    ~SingleInstanceLock();
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    // The per-user lock file of this program: in the session's runtime
    // directory when it is the user's own, else in a directory of the user's
    // own (on Linux the state directory).
    static std::filesystem::path defaultPath();

    // Takes the lock. Its directory is made (only the user may write to it)
    // when it does not exist yet; a directory others may write to is refused.
    Outcome acquire(const std::filesystem::path& lockFile);
    bool isHeld() const { return held_ != nullptr; }
    // The system's error number of the last Failed outcome.
    int error() const { return error_; }

private:
    // The lock while it is held, as each operating system keeps it.
    struct Held;
    std::unique_ptr<Held> held_;
    int error_ = 0;
};

} // namespace tidelark
