#include "platform/singleinstance.h"

#include "platform/childprocess.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace tidelark {
namespace {

using testing::childTriesLock;

TEST(SingleInstanceLock, SecondCopyIsRefusedWhileTheFirstRuns) {
    testing::TempDir dir;
    const auto file = dir / "lock";
    SingleInstanceLock first;
    ASSERT_EQ(first.acquire(file), SingleInstanceLock::Outcome::Acquired);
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
        const char ok = lock.acquire(file) == SingleInstanceLock::Outcome::Acquired ? '1' : '0';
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
    EXPECT_EQ(next.acquire(file), SingleInstanceLock::Outcome::Acquired);
}

// A missing folder is made for the lock, one only the user may write to.
TEST(SingleInstanceLock, MissingFolderIsMadeForTheUserAlone) {
    testing::TempDir dir;
    const auto file = dir / "state" / "Tidelark" / "lock";
    SingleInstanceLock lock;
    ASSERT_EQ(lock.acquire(file), SingleInstanceLock::Outcome::Acquired);
    EXPECT_EQ(testing::modeOf(file.parent_path()), 0700u);
    EXPECT_EQ(childTriesLock(file), 1);
}

// A lock that cannot be taken is not a licence to start unguarded, and it is
// not "another copy runs" either: it is a failure of its own.
TEST(SingleInstanceLock, LockThatCannotBeTakenFails) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir / "a directory");
    std::ofstream(dir / "a file") << "x";
    std::filesystem::create_directory(dir / "open to all");
    std::filesystem::permissions(dir / "open to all", std::filesystem::perms::all);
    std::filesystem::create_symlink(dir / "elsewhere", dir / "a link");
    const std::filesystem::path cases[] = {
        dir / "a directory",          // the lock's name is taken by a directory
        dir / "a file" / "lock",      // its directory cannot be made
        dir / "open to all" / "lock", // others could take the file away
        dir / "a link",               // a link could point anywhere
    };
    for (const auto& file : cases) {
        SingleInstanceLock lock;
        EXPECT_EQ(lock.acquire(file), SingleInstanceLock::Outcome::Failed) << file;
        EXPECT_NE(lock.error(), 0) << file;
        EXPECT_FALSE(lock.isHeld()) << file;
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
}

} // namespace
} // namespace tidelark
