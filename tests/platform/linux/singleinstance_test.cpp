#include "platform/singleinstance.h"

#include "platform/childprocess.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tidelark {
namespace {

using testing::childTriesLock;
using testing::modeOf;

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

} // namespace
} // namespace tidelark
