/*
 * Exercises the store that keeps each setting as the whole raw contents of one file in a given
 * directory, and the conversion of the stored health period from minutes to milliseconds. A read
 * of a missing file gives the empty text. A write replaces the file whole, and it fails rather
 * than create a missing directory. A delete of an absent file still succeeds. The period
 * conversion is checked against a table that includes texts that are not numbers and values beyond
 * what a 32-bit millisecond timer holds.
 */
#include "settings/settingsstore.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace tidelark {
namespace {

// Reads in binary mode so that the comparison sees every byte, with no newline translation.
std::string fileBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(SettingsStore, MissingFileReadsEmptyAndWriteReplacesWholeFile) {
    testing::TempDir dir;
    SettingsStore store(dir.path());
    EXPECT_EQ(store.readSettingText(SettingsStore::kRingFile), "");

    // A GBK path ("C:\铃声\上课.mp3"), stored as raw bytes with nothing added.
    const std::string ring = "C:\\\xc1\xe5\xc9\xf9\\\xc9\xcf\xbf\xce.mp3";
    ASSERT_TRUE(store.writeSettingText(SettingsStore::kRingFile, ring));
    EXPECT_EQ(fileBytes(dir / "music.dll"), ring);
    EXPECT_EQ(store.readSettingText(SettingsStore::kRingFile), ring);

    ASSERT_TRUE(store.writeSettingText(SettingsStore::kRingFile, "a"));
    EXPECT_EQ(fileBytes(dir / "music.dll"), "a");

    // Writing the empty text leaves an empty file behind rather than removing it; removal is left
    // to deleteSettingFile.
    ASSERT_TRUE(store.writeSettingText(SettingsStore::kRingFile, ""));
    EXPECT_TRUE(std::filesystem::exists(dir / "music.dll"));
    EXPECT_EQ(std::filesystem::file_size(dir / "music.dll"), 0u);
}

TEST(SettingsStore, FileNamesAreTheProgramsOwn) {
    testing::TempDir dir;
    SettingsStore store(dir.path());
    for (auto name : {SettingsStore::kHealthPeriodFile, SettingsStore::kRingFile, SettingsStore::kFloatingWindowFile,
                      SettingsStore::kEffectFile, SettingsStore::kCloseBehaviourFile, SettingsStore::kAutostartFile}) {
        ASSERT_TRUE(store.writeSettingText(name, "1"));
    }
    // Each constant maps to one fixed file name in the directory, checked here by reading the
    // files back under those names.
    for (auto name : {"set.dll", "music.dll", "xfc.dll", "Special effects.dll", "exit SET.dll", "Boot operation.dll"}) {
        EXPECT_EQ(fileBytes(dir / name), "1") << name;
    }
}

TEST(SettingsStore, DeleteRemovesAndMissingIsNoError) {
    testing::TempDir dir;
    SettingsStore store(dir.path());
    ASSERT_TRUE(store.writeSettingText(SettingsStore::kAutostartFile, "1"));
    EXPECT_TRUE(store.deleteSettingFile(SettingsStore::kAutostartFile));
    EXPECT_FALSE(std::filesystem::exists(dir / "Boot operation.dll"));
    // A second delete, with the file already gone, still reports success.
    EXPECT_TRUE(store.deleteSettingFile(SettingsStore::kAutostartFile));
    EXPECT_EQ(store.readSettingText(SettingsStore::kAutostartFile), "");
}

TEST(SettingsStore, WriteIntoMissingDirectoryFails) {
    testing::TempDir dir;
    SettingsStore store(dir / "gone");
    EXPECT_FALSE(store.writeSettingText(SettingsStore::kHealthPeriodFile, "5"));
}

struct PeriodCase {
    const char* stored;
    int expectedMs;
};

class HealthPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(HealthPeriod, FromStoredMinutes) {
    EXPECT_EQ(healthPeriodFromText(GetParam().stored), GetParam().expectedMs) << '"' << GetParam().stored << '"';
}

// Texts that are not positive numbers give 0, and a fraction counts: 1.5 minutes gives 90,000 ms.
// The clamp at 35791 minutes is 2,147,460,000 ms, the largest whole-minute period under
// 2,147,483,647.
INSTANTIATE_TEST_SUITE_P(
    Table, HealthPeriod,
    ::testing::Values(PeriodCase{"", 0}, PeriodCase{"0", 0}, PeriodCase{"120", 7'200'000}, PeriodCase{"1", 60'000},
                      PeriodCase{"abc", 0}, PeriodCase{"-5", 0}, PeriodCase{"1.5", 90'000},
                      PeriodCase{"\xa3\xb2", 120'000}, // full-width digit 2
                      PeriodCase{"35791", 35791 * 60'000},
                      // Beyond a 32-bit millisecond timer: the longest period it holds, never a wrapped one.
                      PeriodCase{"35792", 35791 * 60'000}, PeriodCase{"99999999999", 35791 * 60'000},
                      PeriodCase{"1e400", 35791 * 60'000}));

TEST(SettingsStore, HealthPeriodReadsSetDll) {
    testing::TempDir dir;
    SettingsStore store(dir.path());
    // With no file stored, the store reads the empty text, which converts to 0 just as an entered
    // 0 does.
    EXPECT_EQ(store.healthPeriodFromStore(), 0);
    ASSERT_TRUE(store.writeSettingText(SettingsStore::kHealthPeriodFile, "120"));
    EXPECT_EQ(store.healthPeriodFromStore(), 7'200'000);
}

} // namespace
} // namespace tidelark
