/*
 * Tests how network addresses and school feed settings are read from XDG configuration files laid
 * over addresses built into the program. ConfigTree makes a temporary user directory and a machine
 * directory, and its read passes them user first, so the user's file wins key by key. A reading
 * returns the settled values and a list of problems: bad files, unknown keys and rejected
 * addresses. Whatever is wrong is skipped while the rest still applies.
 */
#include "online/endpoints.h"

#include "schoolfeed/schoolfeedconfig.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace tidelark {
namespace {

using testing::TempDir;

// The addresses every reading starts from; a key no file sets keeps its value from here.
const Endpoints kBuilt{"http://built.example/news/",
                       "http://built.example/tb.q?cid=tb.tq&cin=&city=", "http://built.example/notes.html",
                       "http://built.example/UploadFiles/Tidelark.zip"};

// A temporary XDG tree: a user's configuration directory and the machine's.
struct ConfigTree {
    // dir is declared before user and system, whose initializers use it, so it is built first.
    TempDir dir;
    std::filesystem::path user = dir / "home-config";
    std::filesystem::path system = dir / "etc-xdg";

    // Creates configDir/Tidelark and writes tidelark.conf there; binary mode keeps the bytes
    // exactly as given.
    static void write(const std::filesystem::path& configDir, const std::string& text) {
        std::filesystem::create_directories(configDir / "Tidelark");
        std::ofstream(configDir / "Tidelark" / "tidelark.conf", std::ios::binary) << text;
    }
    EndpointsReading read() const { return readEndpoints(kBuilt, {user, system}); }
};

TEST(Endpoints, NoConfigurationKeepsTheBuildsAddresses) {
    const ConfigTree tree;
    const EndpointsReading reading = tree.read();
    EXPECT_EQ(reading.endpoints.news, kBuilt.news);
    EXPECT_EQ(reading.endpoints.updateArchive, kBuilt.updateArchive);
    EXPECT_TRUE(reading.problems.empty());
}

TEST(Endpoints, TheMachinesFileSetsTheSchoolsServers) {
    ConfigTree tree;
    // A machine-wide file alone is enough to replace all four built addresses.
    ConfigTree::write(tree.system, "[endpoints]\n"
                                   "news=http://intranet.school.example/news/\n"
                                   "weather=http://intranet.school.example/tb.q?cid=tb.tq&cin=&city=\n"
                                   "update_notes=https://intranet.school.example/tidelark/notes.html\n"
                                   "update_archive=\n");
    const EndpointsReading reading = tree.read();
    EXPECT_EQ(reading.endpoints.news, "http://intranet.school.example/news/");
    EXPECT_EQ(reading.endpoints.weather, "http://intranet.school.example/tb.q?cid=tb.tq&cin=&city=");
    EXPECT_EQ(reading.endpoints.updateNotes, "https://intranet.school.example/tidelark/notes.html");
    EXPECT_EQ(reading.endpoints.updateArchive, ""); // set empty on purpose: no update server
    EXPECT_TRUE(reading.problems.empty());
}

TEST(Endpoints, TheUsersFileWinsKeyByKey) {
    ConfigTree tree;
    ConfigTree::write(tree.system, "[endpoints]\nnews=http://machine.example/news/\n"
                                   "weather=http://machine.example/tb.q?cid=tb.tq&cin=&city=\n");
    ConfigTree::write(tree.user, "[endpoints]\nnews=http://mine.example/news/\n");
    const EndpointsReading reading = tree.read();
    EXPECT_EQ(reading.endpoints.news, "http://mine.example/news/");
    EXPECT_EQ(reading.endpoints.weather, "http://machine.example/tb.q?cid=tb.tq&cin=&city=");
    // updateNotes is in neither file, so the built address survives both layers.
    EXPECT_EQ(reading.endpoints.updateNotes, kBuilt.updateNotes);
    EXPECT_TRUE(reading.problems.empty());
}

// What is wrong is reported once and skipped; what is right still counts.
TEST(Endpoints, MalformedFilesAndAddressesAreReportedAndIgnored) {
    ConfigTree tree;
    // The section header lacks its closing bracket, so the whole user file is reported and its
    // news key is not used.
    ConfigTree::write(tree.user, "[endpoints\nnews=http://mine.example/news/\n");
    // Only update_archive is accepted. An ftp scheme, text that is no address and an http address
    // with no host are each rejected, and the misspelled key is reported as unknown.
    ConfigTree::write(tree.system, "[endpoints]\n"
                                   "news=ftp://machine.example/news/\n"
                                   "weather=not an address\n"
                                   "update_notes=http://\n"
                                   "update_archive=https://machine.example/UploadFiles/Tidelark.zip\n"
                                   "wether=http://machine.example/\n");
    const EndpointsReading reading = tree.read();
    EXPECT_EQ(reading.endpoints.news, kBuilt.news);
    EXPECT_EQ(reading.endpoints.weather, kBuilt.weather);
    EXPECT_EQ(reading.endpoints.updateNotes, kBuilt.updateNotes);
    EXPECT_EQ(reading.endpoints.updateArchive, "https://machine.example/UploadFiles/Tidelark.zip");
    // The five problems are the user file, the unknown key and three rejected addresses; the order
    // checked puts the unknown key before the address problems of the same file.
    ASSERT_EQ(reading.problems.size(), 5u);
    EXPECT_NE(reading.problems[0].find((tree.user / "Tidelark" / "tidelark.conf").string()), std::string::npos);
    EXPECT_NE(reading.problems[1].find("wether"), std::string::npos);
    EXPECT_NE(reading.problems[2].find("ftp://machine.example/news/"), std::string::npos);
}

TEST(Endpoints, ABinaryFileIsNoConfiguration) {
    ConfigTree tree;
    // The length 10 is given because the bytes hold a NUL that would otherwise end the string;
    // only the kept addresses are checked.
    ConfigTree::write(tree.system, std::string("\x00\xFF\xFE[\x01\n=\n\xC0", 10));
    const EndpointsReading reading = tree.read();
    EXPECT_EQ(reading.endpoints.news, kBuilt.news);
    EXPECT_EQ(reading.endpoints.updateArchive, kBuilt.updateArchive);
}

// The user's directory comes first, then the machine's, as the XDG variables name them.
TEST(Endpoints, ConfigurationDirectoriesFollowXdg) {
    // The variables are set for the whole process and removed before any expectation runs, so a
    // failure leaves nothing set for later tests. XDG_CONFIG_DIRS is split at its colon into two
    // directories.
    const TempDir dir;
    ::setenv("XDG_CONFIG_HOME", (dir / "user").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", ((dir / "site").string() + ":" + (dir / "vendor").string()).c_str(), 1);
    const std::vector<std::filesystem::path> dirs = configurationDirectories();
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_CONFIG_DIRS");
    EXPECT_EQ(dirs, (std::vector<std::filesystem::path>{dir / "user", dir / "site", dir / "vendor"}));
}

} // namespace
} // namespace tidelark

namespace tidelark {
namespace {

// This reopens the same unnamed namespace, so ConfigTree is reused; with no files the feed is not
// set.
TEST(SchoolFeedConfigReading, BothKeysOrNothingRuns) {
    ConfigTree tree;
    EXPECT_FALSE(readSchoolFeedConfig({tree.user, tree.system}).config.isSet());

    // The machine's file names the feed and a key beside itself; a user's file may not
    // point the computer elsewhere with a bad address.
    ConfigTree::write(tree.system, "[school]\nfeed=http://intranet.school.example/feed/\npublic_key=school.pub\n");
    ConfigTree::write(tree.user, "[school]\nfeed=ftp://elsewhere.example/\ncolour=red\n");
    const SchoolFeedConfigReading reading = readSchoolFeedConfig({tree.user, tree.system});
    EXPECT_TRUE(reading.config.isSet());
    EXPECT_EQ(reading.config.feed, "http://intranet.school.example/feed/");
    // The bare key name is resolved against the Tidelark directory of the file that named it.
    EXPECT_EQ(reading.config.publicKey, tree.system / "Tidelark" / "school.pub");
    // Both problems come from the user's file, the ftp feed and the unknown colour key, and the
    // feed stays the machine's.
    EXPECT_EQ(reading.problems.size(), 2u);

    // Only the feed, no key: nothing of the feed runs.
    ConfigTree only;
    ConfigTree::write(only.system, "[school]\nfeed=http://intranet.school.example/feed/\n");
    EXPECT_FALSE(readSchoolFeedConfig({only.user, only.system}).config.isSet());
}

} // namespace
} // namespace tidelark
