#include "store/settingsstore.h"

#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace tidelark {
namespace {

using testing::fileBytes;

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
    EXPECT_TRUE(store.deleteSettingFile(SettingsStore::kAutostartFile));
    EXPECT_EQ(store.readSettingText(SettingsStore::kAutostartFile), "");
}

// A write killed before its rename leaves "<name>.tmp"; start-up removes those
// of the program's own settings and nothing else.
TEST(SettingsStore, LeftoverTempFilesOfSettingsAreRemoved) {
    testing::TempDir dir;
    SettingsStore store(dir.path());
    ASSERT_TRUE(store.writeSettingText(SettingsStore::kRingFile, "ring.mp3"));
    std::ofstream(dir / "music.dll.tmp") << "half";
    std::ofstream(dir / "xfc.dll.tmp") << "";
    std::ofstream(dir / "notes.txt.tmp") << "someone else's";
    store.removeLeftoverTempFiles();
    EXPECT_FALSE(std::filesystem::exists(dir / "music.dll.tmp"));
    EXPECT_FALSE(std::filesystem::exists(dir / "xfc.dll.tmp"));
    EXPECT_TRUE(std::filesystem::exists(dir / "notes.txt.tmp"));
    EXPECT_EQ(store.readSettingText(SettingsStore::kRingFile), "ring.mp3");
}

// A write that cannot reach the disk is reported and leaves the old setting.
TEST(SettingsStore, FailedWriteKeepsTheOldSetting) {
    if (!std::filesystem::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    testing::TempDir dir;
    SettingsStore store(dir.path());
    ASSERT_TRUE(store.writeSettingText(SettingsStore::kRingFile, "old.mp3"));
    // The temporary file is a device that is always full.
    std::filesystem::create_symlink("/dev/full", dir / "music.dll.tmp");
    EXPECT_FALSE(store.writeSettingText(SettingsStore::kRingFile, "new.mp3"));
    EXPECT_EQ(store.readSettingText(SettingsStore::kRingFile), "old.mp3");
}

TEST(SettingsStore, WriteIntoMissingDirectoryFails) {
    testing::TempDir dir;
    SettingsStore store(dir / "gone");
    EXPECT_FALSE(store.writeSettingText(SettingsStore::kHealthPeriodFile, "5"));
}

// What stands under a setting's name need not be a file the program wrote: it
// reads as empty, at once, and never brings the program down.
TEST(SettingsStore, AnythingButARegularFileReadsEmpty) {
    testing::TempDir dir;
    SettingsStore store(dir.path());
    for (auto name : {"set.dll", "music.dll", "xfc.dll", "Special effects.dll", "exit SET.dll"}) {
        std::filesystem::create_directory(dir / name);
        EXPECT_EQ(store.readSettingText(name), "") << "a directory named " << name;
    }

    // "/dev/zero" never ends; a read without a bound would fill the memory.
    std::filesystem::create_symlink("/dev/zero", dir / "Boot operation.dll");
    EXPECT_EQ(store.readSettingText(SettingsStore::kAutostartFile), "");

    // A regular file far longer than any setting is not one.
    std::ofstream(dir / "long.dll", std::ios::binary) << std::string(1 << 20, '1');
    EXPECT_EQ(store.readSettingText("long.dll"), "");
    // A link to a real setting file still reads.
    std::ofstream(dir / "real.dll", std::ios::binary) << "120";
    std::filesystem::create_symlink(dir / "real.dll", dir / "link.dll");
    EXPECT_EQ(store.readSettingText("link.dll"), "120");
}

// Opening a FIFO for reading waits for a writer: start-up would hang. A writer
// that turns up later must not get its text read as the setting either.
TEST(SettingsStore, FifoReadsEmptyWithoutWaitingForAWriter) {
    testing::TempDir dir;
    SettingsStore store(dir.path());
    const auto fifo = dir / "set.dll";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> readDone = false;
    // Only if the read blocks in open() does this writer get in and unblock it.
    std::thread writer([&] {
        for (int i = 0; i < 500 && !readDone; ++i) {
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                (void)!::write(fd, "120", 3);
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const std::string text = store.readSettingText(SettingsStore::kHealthPeriodFile);
    readDone = true;
    writer.join();
    EXPECT_EQ(text, "");
}

struct PeriodCase {
    const char* stored;
    int expectedMs;
};

class HealthPeriod : public ::testing::TestWithParam<PeriodCase> {};

TEST_P(HealthPeriod, FromStoredMinutes) {
    EXPECT_EQ(healthPeriodFromText(GetParam().stored), GetParam().expectedMs) << '"' << GetParam().stored << '"';
}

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
    EXPECT_EQ(store.healthPeriodFromStore(), 0);
    ASSERT_TRUE(store.writeSettingText(SettingsStore::kHealthPeriodFile, "120"));
    EXPECT_EQ(store.healthPeriodFromStore(), 7'200'000);
}

// The school's timings: a stored number inside its bounds, the default for anything else.
struct TimingCase {
    const char* stored; // nullptr: no file at all
    int lessonLength;
    int reminderLead;
};

class SchoolTimings : public ::testing::TestWithParam<TimingCase> {};

TEST_P(SchoolTimings, StoredOrDefault) {
    testing::TempDir dir;
    SettingsStore store(dir.path());
    const TimingCase& c = GetParam();
    if (c.stored != nullptr) {
        ASSERT_TRUE(store.writeSettingText(SettingsStore::kLessonLengthFile, c.stored));
        ASSERT_TRUE(store.writeSettingText(SettingsStore::kReminderLeadFile, c.stored));
    }
    const std::string shown = c.stored == nullptr ? "(missing)" : c.stored;
    EXPECT_EQ(store.lessonLengthFromStore(), c.lessonLength) << shown;
    EXPECT_EQ(store.reminderLeadFromStore(), c.reminderLead) << shown;
}

INSTANTIATE_TEST_SUITE_P(Table, SchoolTimings,
                         ::testing::Values(TimingCase{nullptr, 40, 5}, TimingCase{"", 40, 5}, TimingCase{"45", 45, 5},
                                           TimingCase{"30", 30, 5}, TimingCase{"60", 60, 5}, TimingCase{"29", 40, 5},
                                           TimingCase{"61", 40, 5}, TimingCase{"1", 40, 1}, TimingCase{"15", 40, 15},
                                           TimingCase{"16", 40, 5}, TimingCase{"0", 40, 5}, TimingCase{"3", 40, 3},
                                           TimingCase{"-3", 40, 5}, TimingCase{" 3", 40, 5}, TimingCase{"3\n", 40, 5},
                                           TimingCase{"4.5", 40, 5}, TimingCase{"abc", 40, 5},
                                           TimingCase{"\xa3\xb3", 40, 5}, TimingCase{"000045", 40, 5},
                                           TimingCase{"99999999999", 40, 5}));

TEST(SettingsStore, EndOfLessonRingOnlyForOne) {
    testing::TempDir dir;
    SettingsStore store(dir.path());
    EXPECT_FALSE(store.endOfLessonRingFromStore());
    for (const char* text : {"", "0", "2", "yes", "1 "}) {
        ASSERT_TRUE(store.writeSettingText(SettingsStore::kEndOfLessonRingFile, text));
        EXPECT_FALSE(store.endOfLessonRingFromStore()) << text;
    }
    ASSERT_TRUE(store.writeSettingText(SettingsStore::kEndOfLessonRingFile, "1"));
    EXPECT_TRUE(store.endOfLessonRingFromStore());
}

} // namespace
} // namespace tidelark
