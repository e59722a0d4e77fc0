#include "platform/durablefile.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tidelark {
namespace {

using testing::fileBytes;
using testing::TempDir;

TEST(DurableReplace, NewContentInPlaceAndNothingBeside) {
    TempDir dir;
    const auto file = dir / "set.dll";
    std::ofstream(file, std::ios::binary) << "10";
    EXPECT_TRUE(replaceFileDurably(file, "45", ".tmp"));
    EXPECT_EQ(fileBytes(file), "45");
    EXPECT_FALSE(std::filesystem::exists(dir / "set.dll.tmp"));
    // A file that was not there yet is made.
    EXPECT_TRUE(replaceFileDurably(dir / "new.json", "{}", ".new"));
    EXPECT_EQ(fileBytes(dir / "new.json"), "{}");
}

// What cannot be put in place leaves the old content as it was, and no temporary file.
TEST(DurableReplace, FailureKeepsTheOldFile) {
    TempDir dir;
    const auto file = dir / "school-feed.json";
    std::ofstream(file, std::ios::binary) << "old";
    // The temporary name is taken by a folder: nothing can be written there.
    std::filesystem::create_directory(dir / "school-feed.json.new");
    std::ofstream(dir / "school-feed.json.new" / "x") << "x";
    EXPECT_FALSE(replaceFileDurably(file, "new", ".new"));
    EXPECT_EQ(fileBytes(file), "old");

    // The target is a folder with something in it: the rename fails, the temporary goes.
    const auto folder = dir / "taken";
    std::filesystem::create_directory(folder);
    std::ofstream(folder / "inside") << "x";
    EXPECT_FALSE(replaceFileDurably(folder, "new", ".tmp"));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(std::filesystem::exists(dir / "taken.tmp"));
}

} // namespace
} // namespace tidelark
