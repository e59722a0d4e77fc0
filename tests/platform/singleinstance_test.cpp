#include "platform/singleinstance.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tidelark {
namespace {

// Runs in a child process: tries the lock and reports through the exit code.
int childTriesLock(const std::filesystem::path& file) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        SingleInstanceLock lock;
        ::_exit(lock.acquire(file) == SingleInstanceLock::Outcome::Acquired ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

// Sets environment variables for one test and puts them back afterwards.
class Environment {
public:
    void set(const char* name, const std::string& value) {
        remember(name);
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        remember(name);
        ::unsetenv(name);
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    void remember(const char* name) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

mode_t modeOf(const std::filesystem::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Without a session runtime directory (or with one others may write to), the
// lock goes into a directory of the user's own, made for it with mode 0700,
// never into a shared directory where anybody could take the name first.
TEST(SingleInstanceLock, DefaultLockIsInADirectoryOnlyTheUserCanWrite) {
    testing::TempDir home;
    testing::TempDir shared;
    std::filesystem::permissions(shared.path(), std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
    for (const bool sharedRuntime : {false, true}) {
        SCOPED_TRACE(sharedRuntime ? "runtime directory writable by all" : "no runtime directory");
        Environment env;
        env.set("HOME", home.path().string());
        env.unset("XDG_STATE_HOME");
        if (sharedRuntime) {
            env.set("XDG_RUNTIME_DIR", shared.path().string());
        } else {
            env.unset("XDG_RUNTIME_DIR");
        }
        const auto path = SingleInstanceLock::defaultPath();
        EXPECT_EQ(path.string().rfind(home.path().string() + "/", 0), 0u) << path;

        SingleInstanceLock lock;
        ASSERT_EQ(lock.acquire(path), SingleInstanceLock::Outcome::Acquired);
        EXPECT_EQ(modeOf(path.parent_path()), 0700u);
        EXPECT_EQ(childTriesLock(path), 1);
    }
    // A private runtime directory is used as it is.
    testing::TempDir runtime;
    Environment env;
    env.set("XDG_RUNTIME_DIR", runtime.path().string());
    EXPECT_EQ(SingleInstanceLock::defaultPath(), runtime / "Brindlewick.lock");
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
