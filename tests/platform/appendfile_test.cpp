#include "platform/appendfile.h"

#include "platform/childprocess.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tidelark {
namespace {

using testing::fileBytes;
using testing::TempDir;

// The update archive of a download that resumes: what an earlier run fetched stays,
// every new range goes to its end, and no second download writes into it meanwhile.
TEST(ExclusiveAppendFile, KeepsWhatIsThereAndWritesAtTheEnd) {
    TempDir dir;
    const auto archive = dir / "Tidelark.zip";
    std::ofstream(archive, std::ios::binary) << "PK12";

    ExclusiveAppendFile file;
    ASSERT_TRUE(file.open(archive));
    EXPECT_TRUE(file.isOpen());
    EXPECT_EQ(file.length(), 4);
    EXPECT_TRUE(file.append("3456", 4));
    EXPECT_EQ(file.length(), 8);

    // Another download in this program, or in a second copy of it, is refused.
    ExclusiveAppendFile other;
    EXPECT_FALSE(other.open(archive));
    EXPECT_EQ(testing::attemptInChild([&archive] { return ExclusiveAppendFile().open(archive); }), 1);

    file.close();
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.length(), -1);
    EXPECT_FALSE(file.append("7", 1));
    EXPECT_EQ(fileBytes(archive), "PK123456");
    // Let go, it is the next download's.
    ASSERT_TRUE(other.open(archive));
    EXPECT_EQ(other.length(), 8);
}

TEST(ExclusiveAppendFile, MadeWhenMissingButNotItsFolder) {
    TempDir dir;
    ExclusiveAppendFile file;
    ASSERT_TRUE(file.open(dir / "Tidelark.zip"));
    EXPECT_EQ(file.length(), 0);
    EXPECT_TRUE(file.append("PK", 2));
    file.close();
    EXPECT_EQ(fileBytes(dir / "Tidelark.zip"), "PK");

    EXPECT_FALSE(file.open(dir / "no folder" / "Tidelark.zip"));
    EXPECT_FALSE(file.isOpen());
    EXPECT_FALSE(std::filesystem::exists(dir / "no folder"));
}

} // namespace
} // namespace tidelark
