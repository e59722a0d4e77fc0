#pragma once

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

namespace tidelark {

// How a second launch reaches the copy that already runs: a local socket beside
// the single-instance lock, in the user's private folder. The running copy
// listens; a second copy calls, is answered at once and ends, and the running
// copy brings its panel forward.
class InstanceChannel : public QObject {
public:
    explicit InstanceChannel(QObject* parent = nullptr);
    ~InstanceChannel() override;
    InstanceChannel(const InstanceChannel&) = delete;
    InstanceChannel& operator=(const InstanceChannel&) = delete;

    // The channel that belongs to a lock file.
    static std::filesystem::path socketFor(const std::filesystem::path& lockFile);

    // For the copy that holds the lock: answers every call and then runs `called`.
    // A socket left by a copy that ended without cleaning up is replaced.
    bool listen(const std::filesystem::path& socket, std::function<void()> called);

    // For a second copy: asks the running copy to come forward. True when it
    // answered within `timeoutMs`.
    static bool callRunningCopy(const std::filesystem::path& socket, int timeoutMs);

private:
    // The listening end, as each operating system keeps it.
    struct Listener;
    std::unique_ptr<Listener> listener_;
};

} // namespace tidelark
