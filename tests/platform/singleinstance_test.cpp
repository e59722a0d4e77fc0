#include "platform/singleinstance.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace tidelark {
namespace {

// Runs in a child process: tries the lock and reports through the exit code.
int childTriesLock(const std::filesystem::path& file) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        SingleInstanceLock lock;
        ::_exit(lock.acquire(file) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstanceLock, SecondCopyIsRefusedWhileTheFirstRuns) {
    testing::TempDir dir;
    const auto file = dir / "lock";
    SingleInstanceLock first;
    ASSERT_TRUE(first.acquire(file));
    EXPECT_EQ(childTriesLock(file), 1);
    EXPECT_TRUE(first.isHeld());
}

TEST(SingleInstanceLock, FileLeftByACrashedCopyDoesNotBlock) {
    testing::TempDir dir;
    const auto file = dir / "lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        SingleInstanceLock lock;
        const char ok = lock.acquire(file) ? '1' : '0';
        [[maybe_unused]] auto w = ::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, '1');
    EXPECT_EQ(childTriesLock(file), 1);

    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);

    ASSERT_TRUE(std::filesystem::exists(file));
    SingleInstanceLock next;
    EXPECT_TRUE(next.acquire(file));
}

} // namespace
} // namespace tidelark
