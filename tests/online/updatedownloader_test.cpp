/*
 * Drives UpdateDownloader against loopback servers that answer Range requests, with a fake clock
 * so timeouts need no real waiting. Each test builds a Download, whose setUp prepares the
 * downloader in the order it needs: init with the progress and finish callbacks first, then chunk
 * size, URL and local file, since before init the setters are ignored. The callbacks only record
 * their arguments. A test can therefore run download() to its end and then read back the requests
 * the server saw, the progress reports, the finish report and the bytes left in the local file.
 */
#include "online/updatedownloader.h"

#include "platform/appendfile.h"
#include "support/fakeclock.h"
#include "support/loopbackserver.h"
#include "support/tempdir.h"
#include "support/tlsfront.h"
#include "text/gbk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace tidelark;
using namespace tidelark::testing;
using namespace std::chrono_literals;

namespace {

// The archive's bytes: no two ranges alike, so a range stored at the wrong place shows.
std::string archive(std::size_t size) {
    // The i*7 term alone repeats every 256 bytes; adding i/251 shifts that cycle every 251 bytes,
    // so bytes copied from a neighbouring offset differ from the expected ones.
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

void writeFile(const std::filesystem::path& p, std::string_view bytes) {
    // Binary mode writes the buffer byte for byte, so a prefix of the archive stands in the file
    // system as a partly downloaded archive.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One report as the downloader's progress callback delivers it; percent is truncated, not rounded.
struct Progress {
    std::string path;
    std::int64_t total;
    std::int64_t speed;
    int percent;
};
// One finish report; status is the last HTTP status seen, or 0 when no answer came, as the
// refused-connection test shows.
struct Finish {
    std::string url;
    int status;
    std::string message;
    int percent;
};

// A downloader set up as the update window sets it up, against a loopback site.
struct Download {
    // Members initialise in declaration order, so dir must come before file, which is derived from
    // it, and clock before downloader, which is constructed from it.
    TempDir dir;
    FakeClock clock;
    UpdateDownloader downloader{clock};
    std::filesystem::path file = dir / "Tidelark.zip";
    std::vector<Progress> progress;
    std::vector<Finish> finished;

    // The default of 20 gives 20480-byte ranges; tests pass 1 for 1024-byte ranges with a 10240 ms
    // limit, and 0, which yields 4096 bytes.
    void setUp(const std::string& url, std::uint8_t kilobytes = 20) {
        ASSERT_TRUE(downloader.init(
            [this](const std::string& path, std::int64_t total, std::int64_t speed, int percent) {
                progress.push_back({path, total, speed, percent});
            },
            [this](const std::string& u, int status, const std::string& message, int percent) {
                finished.push_back({u, status, message, percent});
            }));
        downloader.setChunkSize(kilobytes);
        downloader.setUrl(url, "");
        ASSERT_TRUE(downloader.setLocalFile(file.string()));
    }

    // The Range header of every request the server received, in arrival order, which is how the
    // tests check the chunking.
    std::vector<std::string> ranges(const LoopbackServer& server) const {
        std::vector<std::string> out;
        for (const std::string& request : server.requests()) {
            out.push_back(requestHeader(request, "Range"));
        }
        return out;
    }
};

// The ServedFile is built once and captured, so every request is answered from the same bytes;
// rangeAnswer shapes each reply from that request's Range header.
LoopbackServer::Handler serving(std::string content) {
    return [file = ServedFile::of(std::move(content))](const std::string& request) {
        return LoopbackReply::send(rangeAnswer(file, request));
    };
}

// 50000 bytes in 20480-byte ranges take three requests. The third asks up to 61439 and gets the
// remaining 9040 bytes. 20480/50000 is 40.96, reported as 40, and 40960/50000 is 81.92, reported
// as 81.
TEST(UpdateDownloader, FreshDownloadInThreeRanges) {
    const std::string content = archive(50000);
    LoopbackServer server(serving(content));
    Download d;
    d.setUp(server.url("/UploadFiles/Tidelark.zip"));

    EXPECT_TRUE(d.downloader.download());

    EXPECT_EQ(d.ranges(server), (std::vector<std::string>{"bytes=0-20479", "bytes=20480-40959", "bytes=40960-61439"}));
    ASSERT_EQ(d.progress.size(), 3u);
    EXPECT_EQ(d.progress[0].percent, 40);
    EXPECT_EQ(d.progress[1].percent, 81);
    EXPECT_EQ(d.progress[2].percent, 100);
    for (const Progress& p : d.progress) {
        EXPECT_EQ(p.path, d.file.string());
        EXPECT_EQ(p.total, 50000);
    }
    ASSERT_EQ(d.finished.size(), 1u);
    EXPECT_EQ(d.finished[0].url, server.url("/UploadFiles/Tidelark.zip"));
    // A completed ranged download finishes with the status of its last answer, 206.
    EXPECT_EQ(d.finished[0].status, 206);
    EXPECT_EQ(d.finished[0].message, gbk("下载完毕"));
    EXPECT_EQ(d.finished[0].percent, 100);
    EXPECT_EQ(fileBytes(d.file), content);
    // Idle again, ready for another download.
    EXPECT_FALSE(d.downloader.downloading());
    EXPECT_EQ(d.downloader.position(), 0);
    EXPECT_EQ(d.downloader.totalLength(), 0);
}

TEST(UpdateDownloader, SevenHeadersInTheirOrder) {
    LoopbackServer server(serving(archive(1000)));
    Download d;
    d.setUp(server.url("/UploadFiles/Tidelark.zip"));
    ASSERT_TRUE(d.downloader.download());

    const std::string request = server.requests().at(0);
    EXPECT_EQ(requestLine(request), "GET /UploadFiles/Tidelark.zip HTTP/1.1");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"Referer", ""},
        {"Accept", "*/*"},
        {"User-Agent", "Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)"},
        {"Range", "bytes=0-20479"},
        {"Content-Type", "application/octet-stream"},
        {"Pragma", "no-cache"},
        {"Cache-Control", "no-cache"},
    };
    // Each header must be found after the one before it. Searching for a line break plus the name
    // and a colon matches only a header at the start of a line, not the same text inside a value.
    std::size_t previous = 0;
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(requestHeaderCount(request, name), 1u) << name;
        EXPECT_EQ(requestHeader(request, name), value) << name;
        const std::size_t at = request.find("\r\n" + name + ":");
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_GT(at, previous) << name << " out of order";
        previous = at;
    }
}

// The 30000 local bytes set the first range's start. One 20480-byte range covers the remaining
// 20000, so a single request reaches 100 percent and appends exactly the missing tail.
TEST(UpdateDownloader, ResumesFromTheLocalLength) {
    const std::string content = archive(50000);
    LoopbackServer server(serving(content));
    Download d;
    writeFile(d.file, content.substr(0, 30000));
    d.setUp(server.url("/a.zip"));

    EXPECT_TRUE(d.downloader.download());

    EXPECT_EQ(d.ranges(server), (std::vector<std::string>{"bytes=30000-50479"}));
    EXPECT_EQ(d.progress.at(0).percent, 100);
    EXPECT_EQ(fileBytes(d.file), content);
}

TEST(UpdateDownloader, AWholeLocalFileIsAnsweredAlreadyComplete) {
    const std::string content = archive(50000);
    LoopbackServer server(serving(content));
    Download d;
    writeFile(d.file, content);
    d.setUp(server.url("/a.zip"));

    EXPECT_TRUE(d.downloader.download());

    // A full local file still sends a range from 50000. The 416 that names 50000 as the length
    // counts as completion, with no progress report and nothing written.
    EXPECT_EQ(d.ranges(server), (std::vector<std::string>{"bytes=50000-70479"}));
    EXPECT_TRUE(d.progress.empty());
    EXPECT_EQ(d.finished.at(0).status, 416);
    EXPECT_EQ(d.finished.at(0).message, gbk("下载完毕"));
    EXPECT_EQ(fileBytes(d.file), content);
}

TEST(UpdateDownloader, AFileThatShrankOnTheServerIsNotCalledComplete) {
    const std::string old = archive(50000);
    LoopbackServer server(serving(old));
    Download d;
    d.setUp(server.url("/a.zip"));
    ASSERT_TRUE(d.downloader.download());

    // The maker puts up a smaller archive: the local file is not the server's file.
    server.setHandler(serving(archive(40000)));
    // This second download asks from 50000, but the 416 now names 40000. The lengths disagree, so
    // the finish message asks for the local file to be deleted, and the file stays as it was.
    EXPECT_FALSE(d.downloader.download());

    EXPECT_EQ(d.finished.back().message, gbk("本地文件与服务器上的文件不一致，请删除本地文件后重新下载。"));
    EXPECT_EQ(fileBytes(d.file), old);
}

// A 416 is "complete" only when it names the local length: from an empty local file,
// an answer that names no length must not leave a 0-byte archive called finished.
TEST(UpdateDownloader, AnAlreadyWholeAnswerWithoutALengthIsNotCalledComplete) {
    // The empty entry sends no Content-Range at all; the other two send one the downloader can
    // read no length from.
    for (const char* contentRange : {"", "bytes */*", "junk"}) {
        SCOPED_TRACE(contentRange);
        std::vector<std::pair<std::string, std::string>> headers;
        if (*contentRange != '\0') {
            headers.emplace_back("Content-Range", contentRange);
        }
        LoopbackServer server(LoopbackReply::send(httpResponse(416, "Range Not Satisfiable", "", headers)));
        Download d;
        d.setUp(server.url("/a.zip"));

        EXPECT_FALSE(d.downloader.download());

        ASSERT_EQ(d.finished.size(), 1u);
        EXPECT_EQ(d.finished[0].message, gbk("服务器没有说明文件的长度，无法确认下载已经完整，建议重试。"));
        EXPECT_EQ(fileBytes(d.file), "");
    }
}

// Answers that end the download with a message and leave the local file as it was.
TEST(UpdateDownloader, AnswersThatWriteNothing) {
    const std::string content = archive(50000);
    const std::string kept = content.substr(0, 20480);
    struct Case {
        const char* what;
        std::string answer;
        std::string message;
    };
    // The 206 rows cover the checks made before writing. The answer must name its range, start at
    // the requested offset, carry a body matching that range, fit within one chunk and repeat the
    // total learned from the first range. Cutting the reply to 9000 bytes ends it inside the body.
    // A non-empty reason phrase becomes the message as given, markup included, while an empty one
    // gets a fallback naming the code.
    const Case cases[] = {
        {"whole file instead of a range", httpResponse(200, "OK", content), gbk("服务器不支持断点续传！")},
        {"not found", httpResponse(404, "Not Found", "<html>gone</html>"), "Not Found"},
        {"not found without a reason", httpResponse(404, "", "<html>gone</html>"), gbk("服务器返回错误（HTTP 404）。")},
        {"a reason written as a link",
         httpResponse(404, "<a href=\"http://127.0.0.1:9/evil\">" + gbk("点此下载新版") + "</a>", ""),
         "<a href=\"http://127.0.0.1:9/evil\">" + gbk("点此下载新版") + "</a>"},
        {"a range that no longer says where it lies",
         httpResponse(206, "Partial Content", content.substr(20480, 20480)),
         gbk("服务器发来的数据与所请求的范围不符，未写入文件，建议重试。")},
        {"another start",
         httpResponse(206, "Partial Content", content.substr(0, 20480), {{"Content-Range", "bytes 0-20479/50000"}}),
         gbk("服务器发来的数据与所请求的范围不符，未写入文件，建议重试。")},
        {"body longer than the range it names",
         httpResponse(206, "Partial Content", content.substr(20480, 20480),
                      {{"Content-Range", "bytes 20480-30479/50000"}}),
         gbk("服务器发来的数据与所请求的范围不符，未写入文件，建议重试。")},
        {"body larger than the chunk",
         httpResponse(206, "Partial Content", content.substr(20480, 29520),
                      {{"Content-Range", "bytes 20480-49999/50000"}}),
         gbk("服务器发来的数据与所请求的范围不符，未写入文件，建议重试。")},
        {"another total than the first range gave",
         httpResponse(206, "Partial Content", content.substr(20480, 20480),
                      {{"Content-Range", "bytes 20480-40959/90000"}}),
         gbk("服务器发来的数据与所请求的范围不符，未写入文件，建议重试。")},
        {"connection dropped in the middle of the body",
         httpResponse(206, "Partial Content", content.substr(20480, 20480),
                      {{"Content-Range", "bytes 20480-40959/50000"}})
             .substr(0, 9000),
         gbk("网络连接失败，建议重试。")},
        {"a shrunk file answered as complete",
         httpResponse(416, "Requested Range Not Satisfiable", "", {{"Content-Range", "bytes */10000"}}),
         gbk("本地文件与服务器上的文件不一致，请删除本地文件后重新下载。")},
    };
    // Each case starts from an empty file. After the good first range the file must hold exactly
    // 20480 bytes and one progress report, so any write from the bad second answer would show in
    // either check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first range is good and teaches the total; the second is the case's answer.
        const ServedFile file = ServedFile::of(content);
        // The handler captures c and file by reference; both outlive the server, which is built
        // and destroyed within each pass.
        LoopbackServer server([&](const std::string& request) {
            return LoopbackReply::send(requestHeader(request, "Range") == "bytes=0-20479" ? rangeAnswer(file, request)
                                                                                          : c.answer);
        });
        Download d;
        d.setUp(server.url("/a.zip"));
        EXPECT_FALSE(d.downloader.download());
        ASSERT_EQ(d.finished.size(), 1u);
        EXPECT_EQ(d.finished[0].message, c.message);
        EXPECT_EQ(fileBytes(d.file), kept);
        EXPECT_EQ(d.progress.size(), 1u);
    }
}

// Both header forms leave the total unknown. The 4096-byte range is still written, but the
// download does not succeed and the finish percent is 0.
TEST(UpdateDownloader, WithoutAKnownLengthTheRangeIsKeptButNotCalledComplete) {
    const std::string content = archive(50000);
    for (const std::vector<std::pair<std::string, std::string>>& headers :
         {std::vector<std::pair<std::string, std::string>>{{"Content-Range", "bytes 0-4095/*"}},
          std::vector<std::pair<std::string, std::string>>{}}) {
        LoopbackServer server(
            LoopbackReply::send(httpResponse(206, "Partial Content", content.substr(0, 4096), headers)));
        Download d;
        d.setUp(server.url("/a.zip"), 0);
        // Zero kilobytes yields a 4096-byte chunk and a 40960 ms limit. That is ten milliseconds
        // per byte, the same ratio as 1024 bytes to 10240 ms and 10240 bytes to 102400 ms.
        EXPECT_EQ(d.downloader.chunkSize(), 4096);
        EXPECT_EQ(d.downloader.timeoutMs(), 40960);

        EXPECT_FALSE(d.downloader.download());
        EXPECT_EQ(d.finished.at(0).message, gbk("文件长度未知！"));
        EXPECT_EQ(d.progress.size(), 1u);
        EXPECT_EQ(d.finished.at(0).percent, 0);
        EXPECT_EQ(fileBytes(d.file), content.substr(0, 4096));
    }
}

TEST(UpdateDownloader, ARangeSlowerThanTheLimitTimesOut) {
    // The server never answers, so only the wait hook moves time, and nothing reaches the file.
    LoopbackServer server(LoopbackReply::hold());
    Download d;
    d.setUp(server.url("/a.zip"), 1); // 10240 ms a range
    int waits = 0;
    d.downloader.setWaitHook([&] {
        ++waits;
        d.clock.advanceTick(4000);
    });

    EXPECT_FALSE(d.downloader.download());

    EXPECT_EQ(d.finished.at(0).message, gbk("数据下载超时，建议重试。"));
    EXPECT_EQ(waits, 3); // 12 s have passed after the third wait: more than 10.24 s
    EXPECT_EQ(fileBytes(d.file), "");
}

TEST(UpdateDownloader, StopWhileARangeIsAwaited) {
    const std::string content = archive(50000);
    const ServedFile file = ServedFile::of(content);
    // The first range is served and every later one is held, so the stop comes between ranges with
    // the first 20480 bytes already written.
    LoopbackServer server([&](const std::string& request) {
        return requestHeader(request, "Range") == "bytes=0-20479" ? LoopbackReply::send(rangeAnswer(file, request))
                                                                  : LoopbackReply::hold();
    });
    Download d;
    d.setUp(server.url("/a.zip"));
    d.downloader.setWaitHook([&] {
        if (server.requests().size() == 2) {
            d.downloader.stop();
        }
    });

    EXPECT_FALSE(d.downloader.download());

    EXPECT_EQ(d.finished.at(0).message, gbk("用户中止了下载"));
    EXPECT_EQ(fileBytes(d.file), content.substr(0, 20480));
    EXPECT_FALSE(d.downloader.downloading());
    // The stop flag is cleared once the download ends, so it does not cut short the next one,
    // which resumes from 20480.
    EXPECT_FALSE(d.downloader.stopRequested());

    // The next download goes on from there.
    d.downloader.setWaitHook(nullptr);
    server.setHandler(serving(content));
    // The message is converted from GBK so that a failure prints readably.
    EXPECT_TRUE(d.downloader.download()) << gbkToUtf8(d.finished.back().message).value_or("?");
    EXPECT_TRUE(fileBytes(d.file) == content) << "the file holds " << fileBytes(d.file).size() << " bytes";
}

// Offsets here exceed the 32-bit signed range. The archive has 3221225472 bytes and the local copy
// lacks 50000, so the first range runs from 3221175472 to 3221195951. Ranges of 20480, 20480 and
// 9040 bytes follow. The first report is (3221175472+20480)/3221225472, about 99.998 percent,
// truncated to 99.
TEST(UpdateDownloader, AnArchiveBeyondTwoGigabytes) {
    // 3 GiB served from a formula; the local file is a sparse copy lacking its last 50000 bytes.
    ServedFile big;
    big.size = 3LL * 1024 * 1024 * 1024;
    big.read = [](std::int64_t first, std::size_t count) {
        std::string bytes(count, '\0');
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = static_cast<char>((static_cast<std::uint64_t>(first) + i) % 251);
        }
        return bytes;
    };
    LoopbackServer server([&](const std::string& request) { return LoopbackReply::send(rangeAnswer(big, request)); });
    Download d;
    { std::ofstream(d.file, std::ios::binary); }
    // resize_file fills the new length with zero bytes, not the served formula, which is why only
    // the 50000-byte tail is compared afterwards.
    std::filesystem::resize_file(d.file, static_cast<std::uintmax_t>(big.size - 50000));
    d.setUp(server.url("/a.zip"));

    EXPECT_TRUE(d.downloader.download());

    EXPECT_EQ(d.ranges(server).at(0), "bytes=3221175472-3221195951");
    EXPECT_EQ(d.progress.size(), 3u);
    EXPECT_EQ(d.progress.back().total, big.size);
    EXPECT_EQ(d.progress.front().percent, 99);
    EXPECT_EQ(d.progress.back().percent, 100);
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(d.file)), big.size);
    std::ifstream in(d.file, std::ios::binary);
    in.seekg(big.size - 50000);
    std::string tail(50000, '\0');
    in.read(tail.data(), 50000);
    EXPECT_EQ(tail, big.read(big.size - 50000, 50000));
}

TEST(UpdateDownloader, GuardsOfTheOperations) {
    FakeClock clock;
    TempDir dir;
    UpdateDownloader downloader(clock);
    std::vector<std::string> messages;

    // Before init: the setters do nothing, and download only says so.
    downloader.setChunkSize(20);
    downloader.setUrl("http://127.0.0.1/a.zip", "");
    EXPECT_FALSE(downloader.setLocalFile((dir / "a.zip").string()));
    EXPECT_EQ(downloader.chunkSize(), 0);
    EXPECT_EQ(downloader.url(), "");
    EXPECT_FALSE(downloader.download());
    EXPECT_EQ(downloader.message(), gbk("没有初始化"));

    // A request object that cannot be made leaves everything as it was; the next init may succeed.
    downloader.failNextRequestObjectForTest();
    EXPECT_FALSE(downloader.init(nullptr, [&](auto&&, int, const std::string& m, int) { messages.push_back(m); }));
    EXPECT_FALSE(downloader.initialised());
    EXPECT_TRUE(downloader.init(nullptr, [&](auto&&, int, const std::string& m, int) { messages.push_back(m); }));
    // After a successful init the chunk is 10240 bytes with a 102400 ms limit.
    EXPECT_EQ(downloader.chunkSize(), 10240);
    EXPECT_EQ(downloader.timeoutMs(), 102400);

    // A second init has no effect: the first callbacks stay.
    std::vector<std::string> second;
    EXPECT_FALSE(downloader.init(nullptr, [&](auto&&, int, const std::string& m, int) { second.push_back(m); }));

    // A local file that cannot be opened, or one another download holds.
    EXPECT_TRUE(downloader.setLocalFile((dir / "missing" / "a.zip").string()));
    EXPECT_FALSE(downloader.download());
    // holder keeps held.zip open for the rest of the test, so the downloader cannot open it. Both
    // failures reach messages and none reach second.
    ExclusiveAppendFile holder;
    ASSERT_TRUE(holder.open(dir / "held.zip"));
    EXPECT_TRUE(downloader.setLocalFile((dir / "held.zip").string()));
    EXPECT_FALSE(downloader.download());
    EXPECT_EQ(messages, (std::vector<std::string>{gbk("本地文件无法打开"), gbk("本地文件无法打开")}));
    EXPECT_TRUE(second.empty());

    // release brings back the state before init: not initialised, no local path and chunk size 0.
    downloader.release();
    EXPECT_FALSE(downloader.initialised());
    EXPECT_EQ(downloader.localPath(), "");
    EXPECT_EQ(downloader.chunkSize(), 0);
}

// The TLS front serves the site over https, and the site redirects to the plain server's http
// address. The downloader stops before requesting that address, so the plain server sees nothing
// and the file stays empty. Once the site serves the file itself, the same Download completes.
TEST(UpdateDownloader, ARedirectFromHttpsDownToHttpStopsTheDownload) {
    const std::string content = archive(50000);
    LoopbackServer plain(serving(content));
    LoopbackServer site([&plain](const std::string&) {
        return LoopbackReply::send(httpResponse(302, "Found", "", {{"Location", plain.url("/a.zip")}}));
    });
    const TlsFront tls(site);
    Download d;
    d.setUp(tls.url("/a.zip"));

    EXPECT_FALSE(d.downloader.download());

    EXPECT_EQ(d.finished.at(0).message, gbk("下载地址被转到了不加密的网址，已停止下载。"));
    EXPECT_EQ(site.requests().size(), 1u);
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(fileBytes(d.file), "");

    // Over https all the way the same download goes through.
    site.setHandler(serving(content));
    EXPECT_TRUE(d.downloader.download());
    EXPECT_EQ(fileBytes(d.file), content);
}

// closedPort gives a port nothing listens on, so no HTTP answer arrives and the reported status is
// 0.
TEST(UpdateDownloader, ARefusedConnectionIsReported) {
    Download d;
    d.setUp("http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/a.zip");
    EXPECT_FALSE(d.downloader.download());
    EXPECT_EQ(d.finished.at(0).message, gbk("网络连接失败，建议重试。"));
    EXPECT_EQ(d.finished.at(0).status, 0);
    EXPECT_EQ(fileBytes(d.file), "");
}

} // namespace
