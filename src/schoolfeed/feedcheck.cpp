// tidelark-feed-check: reads a school's feed folder as every classroom computer
// will read it, with the computers' own code, so that the office never signs a
// feed they would refuse. publish.sh runs it on the index it is about to publish;
// school IT may run it on a copy of what the web server serves.
//
//   tidelark-feed-check [--index FILE] [--signature FILE] PUBLIC_KEY FOLDER
//
// FILE defaults to FOLDER/feed.json and FOLDER/feed.json.sig. Exit 0 when the
// computers would take the feed; 1 with the reason on stderr when not; 2 on a
// wrong command line.

#include "exchange/cses.h"
#include "schoolfeed/schoolfeed.h"
#include "text/gbk.h"

#include <QDateTime>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tidelark {
namespace {

// The whole file, or its first `cap` + 1 bytes when it is longer; nothing when
// it cannot be read. A symbolic link is not followed: the web server may not
// follow it either, and a copy to the server may carry the link instead of the file.
std::optional<std::string> readPlainFile(const std::filesystem::path& path, std::size_t cap, std::string& problem) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found) {
        return std::nullopt;
    }
    if (status.type() == std::filesystem::file_type::symlink) {
        problem = path.string() + " is a symbolic link: publish the file itself";
        return std::nullopt;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        problem = path.string() + " is not a plain file";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes(cap + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        problem = "cannot read " + path.string();
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// Every timetable read as the teacher's import will read it: the computers take a
// feed with a timetable nobody can import, but the office should not publish one.
std::string timetablesProblem(const SchoolFeedContent& content) {
    for (const auto& [name, bytes] : content.timetableBytes) {
        const CsesReadResult read = readCses(bytes);
        if (!read.timetable) {
            return name + " 不是可导入的课表：" + gbkToUtf8Replacing(read.problem);
        }
    }
    return {};
}

// The feed as a computer would fetch it from the folder: the index and its
// signature, and each file the index names that the computers use.
std::optional<SchoolFeedCopy> readFeed(const std::filesystem::path& folder, const std::filesystem::path& indexFile,
                                       const std::filesystem::path& signatureFile, std::string& problem) {
    SchoolFeedCopy copy;
    const auto index = readPlainFile(indexFile, kMaxIndexBytes, problem);
    const auto signature = readPlainFile(signatureFile, kMaxSignatureBytes, problem);
    if (!index || !signature) {
        if (problem.empty()) {
            problem = "no " + (index ? signatureFile : indexFile).string();
        }
        return std::nullopt;
    }
    // The computers' own caps, as they apply them while fetching.
    if (index->size() > kMaxIndexBytes) {
        problem = "feed.json 超过大小上限";
        return std::nullopt;
    }
    if (signature->size() > kMaxSignatureBytes) {
        problem = "feed.json.sig 超过大小上限";
        return std::nullopt;
    }
    copy.index = *index;
    copy.signature = *signature;
    const FeedIndexReading reading = parseFeedIndex(copy.index);
    if (!reading.index) {
        problem = reading.problem;
        return std::nullopt;
    }
    std::size_t total = 0;
    for (const FeedFileEntry& entry : reading.index->files) {
        if (!isUsedFeedName(entry.name)) {
            continue;
        }
        if (entry.size > kMaxFeedFileBytes) {
            problem = entry.name + " 超过大小上限";
            return std::nullopt;
        }
        total += static_cast<std::size_t>(entry.size);
        if (total > kMaxFeedTotalBytes) {
            problem = "学校数据的总大小超过上限";
            return std::nullopt;
        }
        // A missing file stays out of the copy: the computers' check names it.
        if (auto bytes = readPlainFile(folder / entry.name, kMaxFeedFileBytes, problem)) {
            copy.files.emplace(entry.name, std::move(*bytes));
        } else if (!problem.empty()) {
            return std::nullopt;
        }
    }
    return copy;
}

int run(int argc, char** argv) {
    std::optional<std::filesystem::path> indexFile;
    std::optional<std::filesystem::path> signatureFile;
    int at = 1;
    for (; at + 1 < argc && std::string_view(argv[at]).starts_with("--"); at += 2) {
        const std::string_view option = argv[at];
        if (option == "--index") {
            indexFile = argv[at + 1];
        } else if (option == "--signature") {
            signatureFile = argv[at + 1];
        } else {
            break;
        }
    }
    if (argc - at != 2) {
        std::cerr << "usage: tidelark-feed-check [--index FILE] [--signature FILE] PUBLIC_KEY FOLDER\n";
        return 2;
    }
    const std::filesystem::path folder = argv[at + 1];
    std::string keyProblem;
    const auto publicKey = std::filesystem::exists(argv[at])
                               ? readPlainFile(std::filesystem::canonical(argv[at]), kMaxPublicKeyBytes, keyProblem)
                               : std::nullopt;
    if (!publicKey || publicKey->size() > kMaxPublicKeyBytes) {
        std::cerr << "tidelark-feed-check: cannot read the public key " << argv[at] << "\n";
        return 1;
    }
    std::string problem;
    const auto copy = readFeed(folder, indexFile.value_or(folder / "feed.json"),
                               signatureFile.value_or(folder / "feed.json.sig"), problem);
    if (copy) {
        const FeedVerdict verdict = verifyFeedCopy(*copy, *publicKey, QDateTime::currentSecsSinceEpoch());
        problem = verdict.content ? timetablesProblem(*verdict.content) : verdict.problem;
    }
    if (!problem.empty()) {
        std::cerr << "tidelark-feed-check: refused: " << problem << "\n";
        return 1;
    }
    std::cout << "tidelark-feed-check: the computers would take this feed (" << copy->files.size() << " file(s))\n";
    return 0;
}

} // namespace
} // namespace tidelark

int main(int argc, char** argv) {
    return tidelark::run(argc, argv);
}
