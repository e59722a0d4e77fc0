// The installed copy, as unpacked from the Debian package into a scratch root
// (TIDELARK_INSTALLED_ROOT): where it finds its ring and its network library, and
// where it keeps the teacher's schedule. Run as root, as on the build server, the
// scratch /usr/bin can be written, which is exactly the case an installed copy
// must not use.
#include "platform/programdir.h"

#include "support/loopbackserver.h"
#include "support/mappedfiles.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tidelark {
namespace {

std::filesystem::path installedRoot() {
    const char* root = std::getenv("TIDELARK_INSTALLED_ROOT");
    return root != nullptr ? std::filesystem::path(root) : std::filesystem::path{};
}

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Starts the program with its own home, data and runtime folders and waits until
// `done` says so (asked every 50 ms, for half a minute at most); then ends it.
// False when the program ended first or `done` never said so.
bool startUntil(const std::filesystem::path& executable, const std::filesystem::path& scratch,
                const std::function<bool(pid_t)>& done) {
    for (const char* dir : {"home", "data", "runtime", "cwd"}) {
        std::filesystem::create_directories(scratch / dir);
    }
    std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen",
                                 "QT_MEDIA_BACKEND=gstreamer",
                                 "HOME=" + (scratch / "home").string(),
                                 "XDG_DATA_HOME=" + (scratch / "data").string(),
                                 "XDG_RUNTIME_DIR=" + (scratch / "runtime").string(),
                                 "LC_ALL=C.UTF-8",
                                 "TZ=UTC"};
    if (const char* path = std::getenv("PATH")) {
        env.push_back(std::string("PATH=") + path);
    }
    std::vector<char*> envp;
    for (auto& e : env) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::string program = executable.string();
    std::string cwd = (scratch / "cwd").string();
    char* argv[] = {program.data(), nullptr};

    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) == 0) {
            ::execve(program.c_str(), argv, envp.data());
        }
        ::_exit(127);
    }
    bool reached = false;
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !reached; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        reached = done(pid);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    return reached;
}

bool startUntilTableAppears(const std::filesystem::path& executable, const std::filesystem::path& scratch,
                            const std::filesystem::path& expectedTable) {
    return startUntil(executable, scratch, [&](pid_t) { return std::filesystem::exists(expectedTable); });
}

class InstalledCopy : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = installedRoot();
        ASSERT_FALSE(root_.empty()) << "TIDELARK_INSTALLED_ROOT names the unpacked package";
        ASSERT_TRUE(std::filesystem::is_regular_file(bin() / "Tidelark3.1104")) << root_;
    }
    std::filesystem::path bin() const { return root_ / "usr" / "bin"; }
    std::filesystem::path root_;
};

TEST_F(InstalledCopy, FindsTheRingThatComesWithIt) {
    const auto rings = bundledRingFolder(bin());
    ASSERT_EQ(rings, root_ / "usr" / "share" / "tidelark" / "rings");
    EXPECT_TRUE(std::filesystem::is_regular_file(rings / "chime.mp3"));
}

TEST_F(InstalledCopy, KeepsTheScheduleInTheUsersDataDirectory) {
    testing::TempDir scratch;
    ::setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    EXPECT_EQ(programDirectoryFor(bin()), scratch / "data" / "Tidelark");
    ::unsetenv("XDG_DATA_HOME");

    ASSERT_TRUE(startUntilTableAppears(bin() / "Tidelark3.1104", scratch.path(),
                                       scratch / "data" / "Tidelark" / "Tidelark.edb"));
    EXPECT_EQ(namesIn(bin()), std::vector<std::string>{"Tidelark3.1104"});
    EXPECT_TRUE(namesIn(scratch / "cwd").empty());
}

TEST_F(InstalledCopy, FetchesThroughTheNetworkLibraryThatComesWithIt) {
    testing::LoopbackServer portal(testing::LoopbackReply::send(testing::httpResponse(200, "OK", "<html></html>")));
    testing::TempDir scratch;
    const auto config = scratch / "home" / ".config" / "Tidelark";
    std::filesystem::create_directories(config);
    std::ofstream(config / "tidelark.conf")
        << "[endpoints]\nnews=" << portal.url("/") << "\nweather=\nupdate_notes=\nupdate_archive=\n";
    const auto library = std::filesystem::canonical(root_ / "usr" / "lib" / "tidelark" / "libtidelark_online.so");

    // The news is fetched once the panel is up, by the library in lib/tidelark beside bin.
    EXPECT_TRUE(startUntil(bin() / "Tidelark3.1104", scratch.path(), [&](pid_t pid) {
        return !portal.requests().empty() && testing::hasMapped(library.string(), std::to_string(pid));
    }));
    EXPECT_FALSE(portal.requests().empty());
}

TEST_F(InstalledCopy, TheSameExecutableCopiedAloneIsPortable) {
    testing::TempDir scratch;
    const auto folder = scratch / "usb-stick";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(bin() / "Tidelark3.1104", folder / "Tidelark3.1104");

    ASSERT_TRUE(startUntilTableAppears(folder / "Tidelark3.1104", scratch.path(), folder / "Tidelark.edb"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "data" / "Tidelark" / "Tidelark.edb"));
}

} // namespace
} // namespace tidelark
