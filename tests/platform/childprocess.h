#pragma once

#include "platform/singleinstance.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace tidelark::testing {

// Runs `attempt` in a child process, as a second copy of the program would:
// 0 when it succeeded there, 1 when it did not.
inline int attemptInChild(const std::function<bool()>& attempt) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(attempt() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Tries the single-instance lock in a child process, as a second copy would; 0 when it got the lock.
inline int childTriesLock(const std::filesystem::path& file) {
    return attemptInChild([&file] {
        SingleInstanceLock lock;
        return lock.acquire(file) == SingleInstanceLock::Outcome::Acquired;
    });
}

// The permission bits of a file or folder, not following a link.
inline mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

} // namespace tidelark::testing
