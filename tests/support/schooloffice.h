#pragma once

#include "support/tempdir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace tidelark::testing {

// Writes the whole file, making its folders.
void writeAll(const std::filesystem::path& p, const std::string& bytes);

// The school's office: a key made with the openssl command, a folder on the web
// server, and publishing as the office does it: write the index of the files,
// sign it with "openssl pkeyutl -sign -rawin". Throws when a command fails.
struct SchoolOffice {
    TempDir dir;
    std::filesystem::path folder = dir / "www";
    std::filesystem::path key = dir / "school.key";
    std::filesystem::path publicKey = dir / "school.pub";
    int published = 0;

    SchoolOffice();

    static void makeKey(const std::filesystem::path& privateKey, const std::filesystem::path& publicPem);
    void put(const std::string& name, const std::string& bytes) { writeAll(folder / name, bytes); }
    // feed.json naming `names` (with their sizes and SHA-256 as they are now, and
    // `extra` JSON members before "files"), and feed.json.sig signed with
    // `signingKey` (empty: the school's key).
    void publish(const std::string& made, const std::vector<std::string>& names, const std::string& extra = {},
                 const std::filesystem::path& signingKey = {});
};

} // namespace tidelark::testing
