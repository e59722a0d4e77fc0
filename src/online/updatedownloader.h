#pragma once

#include "platform/appendfile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tidelark {

class Clock;
class RangedRequest;

// Fetches the new version's archive in ranges and appends each range to the local
// file at once, so a download that was stopped or broken off goes on, next time,
// from the length the local file already has. Texts (messages) are GBK bytes; the
// local path is the file system's own.
//
// `download` runs the whole download before it returns, on the calling thread, and
// calls both callbacks there. While it waits for an answer it calls the wait hook
// between short waits: the window processes its events there, so "停止下载" and the
// close box reach `stop` while a range is on its way.
class UpdateDownloader {
public:
    using ProgressCallback =
        std::function<void(const std::string& localPath, std::int64_t totalLength, std::int64_t speed, int percent)>;
    using FinishCallback =
        std::function<void(const std::string& url, int status, const std::string& message, int percent)>;

    explicit UpdateDownloader(const Clock& clock);
    ~UpdateDownloader();
    UpdateDownloader(const UpdateDownloader&) = delete;
    UpdateDownloader& operator=(const UpdateDownloader&) = delete;

    // Stops a running download, drops the request object, sets every field to zero or empty.
    void release();
    // Once: creates the request object, keeps the callbacks, 10 KB ranges. False when
    // already initialised, while downloading, or when the request object cannot be made.
    bool init(ProgressCallback progress, FinishCallback finish);
    // These act only once initialised and while idle.
    void setChunkSize(std::uint8_t kilobytes);
    void setUrl(const std::string& url, const std::string& referer);
    bool setLocalFile(const std::string& path);
    // The whole download; true exactly when it ends with "下载完毕".
    bool download();
    void resetState();
    void notifyFinished();
    // While a download runs: it ends at its next look, the request in flight is aborted.
    void stop();

    // Called between the short waits for an answer (at most every `kWaitSliceMs`).
    void setWaitHook(std::function<void()> hook) { waitHook_ = std::move(hook); }
    static constexpr int kWaitSliceMs = 25;

    bool initialised() const { return initialised_; }
    bool downloading() const { return downloading_; }
    const std::string& message() const { return message_; }
    const std::string& url() const { return url_; }
    const std::string& referer() const { return referer_; }
    const std::string& localPath() const { return localPath_; }
    std::int64_t chunkSize() const { return chunkSize_; }
    std::int64_t timeoutMs() const { return timeoutMs_; }
    std::int64_t position() const { return position_; }
    std::int64_t totalLength() const { return totalLength_; }
    bool stopRequested() const { return stopRequested_; }

    // For tests: makes the next `init` fail as if the request object could not be created.
    void failNextRequestObjectForTest() { failRequestObject_ = true; }

private:
    enum class RangeEnd { Next, Finished };
    RangeEnd fetchOneRange(std::int64_t& start, int& percent);

    const Clock& clock_;
    std::unique_ptr<RangedRequest> requestObject_;
    bool initialised_ = false;
    std::string url_;
    std::string referer_;
    std::int64_t timeoutMs_ = 0;
    std::string message_;
    std::string localPath_;
    bool downloading_ = false;
    std::int64_t position_ = 0;
    ProgressCallback progressCallback_;
    FinishCallback finishCallback_;
    std::int64_t totalLength_ = 0;
    bool stopRequested_ = false;
    std::int64_t chunkSize_ = 0;

    ExclusiveAppendFile file_;
    std::function<void()> waitHook_;
    bool failRequestObject_ = false;
};

} // namespace tidelark
