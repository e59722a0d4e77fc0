/*
 * Plays the school's publishing side for tests. A key pair is made with the openssl command, and
 * feed.json lists each named file's size and SHA-256, signed into feed.json.sig. Both publish
 * variants go through publishIndex, which tracks the highest serial written and moves each
 * publication's file times forward.
 */
#include "support/schooloffice.h"

#include "support/tempdir.h"

#include "schoolfeed/schoolfeed.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tidelark::testing {

namespace {

// Runs through the shell with error output discarded; any nonzero status throws with the command
// in the message.
void run(const std::string& command) {
    if (std::system((command + " 2>/dev/null").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

} // namespace

void writeAll(const std::filesystem::path& p, const std::string& bytes) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

SchoolOffice::SchoolOffice() {
    std::filesystem::create_directories(folder);
    makeKey(key, publicKey);
}

void SchoolOffice::makeKey(const std::filesystem::path& privateKey, const std::filesystem::path& publicPem) {
    run("openssl genpkey -algorithm ed25519 -out '" + privateKey.string() + "'");
    run("openssl pkey -in '" + privateKey.string() + "' -pubout -out '" + publicPem.string() + "'");
}

void SchoolOffice::publish(const std::string& made, const std::vector<std::string>& names, const std::string& extra,
                           const std::filesystem::path& signingKey) {
    // The next serial is one above the highest so far: with serial 0 this writes 1, and
    // publishIndex then raises serial to 1.
    publishIndex(Index{made, serial + 1, daysLater(made, 30), extra}, names, signingKey);
}

void SchoolOffice::publishWithoutSerial(const std::string& made, const std::vector<std::string>& names,
                                        const std::string& extra) {
    publishIndex(Index{made, std::nullopt, {}, extra}, names);
}

std::string SchoolOffice::daysLater(const std::string& made, int days) {
    const QDateTime t = QDateTime::fromString(QString::fromStdString(made), Qt::ISODate);
    if (!t.isValid()) {
        throw std::runtime_error("not a time: " + made);
    }
    return t.addDays(days).toString(Qt::ISODate).toStdString();
}

void SchoolOffice::publishIndex(const Index& index, const std::vector<std::string>& names,
                                const std::filesystem::path& signingKey) {
    std::string list;
    for (const std::string& name : names) {
        const std::string bytes = fileBytes(folder / name);
        // Entries are joined with commas; sizes and hashes come from the files as they are now, so
        // put must come before publishing.
        list += std::string(list.empty() ? "" : ", ") + R"({"name": ")" + name + R"(", "size": )" +
                std::to_string(bytes.size()) + R"(, "sha256": ")" + sha256Hex(bytes) + R"("})";
    }
    std::string members = R"("version": 1, )";
    if (index.serial) {
        members += R"("serial": )" + std::to_string(*index.serial) + ", ";
        // max keeps serial the highest written, so publishing a lower serial deliberately does not
        // lower the one publish picks next.
        serial = std::max(serial, *index.serial);
    }
    members += R"("made": ")" + index.made + R"(", )";
    if (!index.expires.empty()) {
        members += R"("expires": ")" + index.expires + R"(", )";
    }
    writeAll(folder / "feed.json",
             "{" + members + R"("interval": 30, )" + index.extra + R"("files": [)" + list + "]}\n");
    const auto k = signingKey.empty() ? key : signingKey;
    // The given key, or the school's own when the path is empty.
    run("openssl pkeyutl -sign -rawin -inkey '" + k.string() + "' -in '" + (folder / "feed.json").string() +
        "' -out '" + (folder / "feed.json.sig").string() + "'");
    // Each publication a minute apart on the server's clock, so its validators change
    // even when a test publishes twice within one second.
    ++published;
    // The first publication is stamped one minute ahead of now, the second two minutes, and so on.
    const auto when = std::filesystem::file_time_type::clock::now() + std::chrono::minutes(published);
    for (const char* f : {"feed.json", "feed.json.sig"}) {
        std::filesystem::last_write_time(folder / f, when);
    }
}

} // namespace tidelark::testing
