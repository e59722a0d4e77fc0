#pragma once

#include "support/tempdir.h"

#include <filesystem>
#include <optional>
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
    long long serial = 0; // the last serial published

    // The index's own members, as a test chooses them.
    struct Index {
        std::string made;
        std::optional<long long> serial; // none: as the earlier publisher wrote it
        std::string expires;             // empty: none
        std::string extra;               // JSON members before "files"
    };

    SchoolOffice();

    static void makeKey(const std::filesystem::path& privateKey, const std::filesystem::path& publicPem);
    void put(const std::string& name, const std::string& bytes) { writeAll(folder / name, bytes); }
    // As the publisher does it now: feed.json naming `names` (with their sizes and
    // SHA-256 as they are now, and `extra` JSON members before "files") with the next
    // serial and expiring 30 days after `made`, and feed.json.sig signed with
    // `signingKey` (empty: the school's key).
    void publish(const std::string& made, const std::vector<std::string>& names, const std::string& extra = {},
                 const std::filesystem::path& signingKey = {});
    // As the earlier publisher did: neither serial nor expires.
    void publishWithoutSerial(const std::string& made, const std::vector<std::string>& names,
                              const std::string& extra = {});
    // With the index's members as given.
    void publishIndex(const Index& index, const std::vector<std::string>& names,
                      const std::filesystem::path& signingKey = {});
    // `made` moved on by so many days, with its zone as written.
    static std::string daysLater(const std::string& made, int days);
};

} // namespace tidelark::testing
