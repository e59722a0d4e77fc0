// One side of the download benchmark per run, so each download is measured as a whole
// process (its time and its peak memory):
//   tidelark_download_bench serve BYTES          serves an archive of BYTES over loopback
//                                                until stdin closes; prints its URL
//   tidelark_download_bench ranges URL FILE      the update downloader, 20 KB ranges
//   tidelark_download_bench single URL FILE      one plain GET of the whole archive (libcurl)
// Each download prints "seconds peak_kilobytes bytes_written".

#include "online/updatedownloader.h"
#include "platform/clock.h"
#include "support/loopbackserver.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <sys/resource.h>

using namespace tidelark;

namespace {

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string archive(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return bytes;
}

int serve(std::size_t size) {
    testing::LoopbackServer server([file = testing::ServedFile::of(archive(size))](const std::string& request) {
        // As a web server would: the connection stays open for the next range.
        testing::LoopbackReply reply = testing::LoopbackReply::send(testing::rangeAnswer(file, request, true));
        reply.afterSending = testing::LoopbackReply::Ending::KeepAlive;
        return reply;
    });
    std::cout << server.url("/UploadFiles/Tidelark.zip") << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}

std::size_t toFile(char* data, std::size_t size, std::size_t count, void* user) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(user)) * size;
}

bool single(const std::string& url, const std::string& path) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &toFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    const bool ok = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    std::fclose(out);
    return ok;
}

bool ranges(const std::string& url, const std::string& path) {
    SystemClock clock;
    UpdateDownloader downloader(clock);
    downloader.init(nullptr, nullptr);
    downloader.setChunkSize(20);
    downloader.setUrl(url, "");
    downloader.setLocalFile(path);
    return downloader.download();
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve" && argc == 3) {
        return serve(std::stoul(argv[2]));
    }
    if ((mode == "ranges" || mode == "single") && argc == 4) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        std::filesystem::remove(argv[3]);
        const auto start = std::chrono::steady_clock::now();
        const bool ok = mode == "ranges" ? ranges(argv[2], argv[3]) : single(argv[2], argv[3]);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (!ok) {
            std::cerr << mode << ": the download failed\n";
            return 1;
        }
        std::cout << took.count() << " " << peakKilobytes() << " " << std::filesystem::file_size(argv[3]) << "\n";
        return 0;
    }
    std::cerr << "usage: tidelark_download_bench serve BYTES | ranges URL FILE | single URL FILE\n";
    return 2;
}
