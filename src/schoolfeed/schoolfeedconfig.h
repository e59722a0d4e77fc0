#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace tidelark {

// Where this computer finds its school's feed: the [school] group of the same
// files. `feed` is the base URL of the folder holding feed.json, `public_key` the
// path of the school's public key (PEM; a relative path is taken from the
// configuration file's own folder). Without both, nothing of the feed runs.
struct SchoolFeedConfig {
    std::string feed;
    std::filesystem::path publicKey;

    bool isSet() const { return !feed.empty() && !publicKey.empty(); }
};

struct SchoolFeedConfigReading {
    SchoolFeedConfig config;
    std::vector<std::string> problems;
};

// Each key from the first file that names it well, as for [endpoints].
SchoolFeedConfigReading readSchoolFeedConfig(const std::vector<std::filesystem::path>& configDirectories);
// The same from the system's configuration directories, problems written to the log.
SchoolFeedConfig configuredSchoolFeed();

} // namespace tidelark
