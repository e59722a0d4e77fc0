#include "platform/instancechannel.h"

#include "support/tempdir.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>

namespace tidelark {
namespace {

using testing::TempDir;

// Long enough for a loaded machine to answer; a running copy answers at once.
constexpr int kAnswerMs = 30000;

// Runs `call` on a thread of its own, as a second launch would, while this thread
// runs the event loop that answers it.
template <typename Call> auto whileAnswering(Call call) {
    auto pending = std::async(std::launch::async, call);
    while (pending.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return pending.get();
}

bool callFromASecondLaunch(const std::filesystem::path& socket) {
    return whileAnswering([&socket] { return InstanceChannel::callRunningCopy(socket, kAnswerMs); });
}

// A local socket at `path`, connected, sent `bytes`, and read until the other end closes it.
std::string rawCall(const std::filesystem::path& path, const std::string& bytes) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{kAnswerMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size())) {
        char buffer[64];
        for (ssize_t got = 0; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            reply.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    return reply;
}

// A second launch reaches the running copy beside its lock, is answered, and the
// running copy comes forward once per launch; once that copy ends, nobody answers.
TEST(InstanceChannel, ASecondLaunchBringsTheRunningCopyForward) {
    TempDir dir;
    const auto socket = InstanceChannel::socketFor(dir / "Brindlewick.lock");
    EXPECT_EQ(socket, dir / "Brindlewick.lock.sock");
    EXPECT_FALSE(InstanceChannel::callRunningCopy(socket, kAnswerMs)); // no copy runs

    int forward = 0;
    {
        InstanceChannel running;
        ASSERT_TRUE(running.listen(socket, [&forward] { ++forward; }));
        EXPECT_TRUE(callFromASecondLaunch(socket));
        EXPECT_EQ(forward, 1);
        EXPECT_TRUE(callFromASecondLaunch(socket));
        EXPECT_EQ(forward, 2);
    }
    EXPECT_FALSE(std::filesystem::exists(socket));
    EXPECT_FALSE(InstanceChannel::callRunningCopy(socket, kAnswerMs));
    EXPECT_EQ(forward, 2);
}

// The socket of a copy that was killed is still there, and nobody answers on it.
TEST(InstanceChannel, TheSocketOfAKilledCopyIsReplaced) {
    TempDir dir;
    const auto socket = dir / "Brindlewick.lock.sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(dead);
    ASSERT_TRUE(std::filesystem::exists(socket));
    EXPECT_FALSE(InstanceChannel::callRunningCopy(socket, kAnswerMs));

    int forward = 0;
    InstanceChannel running;
    ASSERT_TRUE(running.listen(socket, [&forward] { ++forward; }));
    EXPECT_TRUE(callFromASecondLaunch(socket));
    EXPECT_EQ(forward, 1);
}

// Only the program's own call brings the running copy forward; anything else is
// hung up on without an answer.
TEST(InstanceChannel, AnythingButTheCallIsNotAnswered) {
    TempDir dir;
    const auto socket = dir / "Brindlewick.lock.sock";
    int forward = 0;
    InstanceChannel running;
    ASSERT_TRUE(running.listen(socket, [&forward] { ++forward; }));
    EXPECT_EQ(whileAnswering([&socket] { return rawCall(socket, "hello\n"); }), "");
    EXPECT_EQ(forward, 0);
    EXPECT_EQ(whileAnswering([&socket] { return rawCall(socket, "show\n"); }), "ok\n");
    EXPECT_EQ(forward, 1);
}

} // namespace
} // namespace tidelark
