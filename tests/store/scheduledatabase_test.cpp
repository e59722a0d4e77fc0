#include "store/scheduledatabase.h"

#include "support/tempdir.h"
#include "tablewriter_lines.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tidelark::testing {
namespace {

using Result = ScheduleDatabase::OpenResult;

// Field names as the program passes them: GBK bytes.
const std::string kWeekday = "\xD0\xC7\xC6\xDA";               // 星期
const std::string kOnTop = "\xD7\xDC\xD4\xDA\xD7\xEE\xC7\xB0"; // 总在最前
const std::string kSkin = "\xC6\xA4\xB7\xF4";                  // 皮肤
const std::string kSkinName = "\xC2\xCC\xB0\xD7\xC7\xE0";      // 绿白青

std::string weekdayField(int day) {
    return kWeekday + static_cast<char>('0' + day);
}

bool hasContentOnDisk(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::exists(file, ec) && std::filesystem::file_size(file, ec) > 0 && !ec;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Every file of a directory with its bytes: shows any write, any new journal.
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        files[entry.path().filename().string()] = fileBytes(entry.path());
    }
    return files;
}

std::string hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    return text;
}

// The raw key text a table under this password is keyed with, worked out here
// on its own from the recipe: PBKDF2-HMAC-SHA256, salt "Tidelark.edb", 4000
// rounds, 32 bytes, as SQLCipher's x'<64 hex digits>'.
std::string rawKeyText(const std::string& password) {
    const std::string salt = "Tidelark.edb";
    std::string key(32, '\0');
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()), 4000,
                          EVP_sha256(), static_cast<int>(key.size()),
                          reinterpret_cast<unsigned char*>(key.data())) != 1) {
        return {};
    }
    return "x'" + hex(key) + "'";
}

// How a test keys a database it builds or reads itself.
enum class Keyed {
    Raw,    // as the table is keyed now: the raw key of the password
    OldWay, // as tables were keyed before: the password with 4000 rounds of PBKDF2
};

bool keyDatabase(sqlite3* db, const std::string& password, Keyed keyed) {
    if (keyed == Keyed::Raw) {
        const std::string key = rawKeyText(password);
        return sqlite3_key(db, key.data(), static_cast<int>(key.size())) == SQLITE_OK;
    }
    return sqlite3_key(db, password.data(), static_cast<int>(password.size())) == SQLITE_OK &&
           sqlite3_exec(db, "PRAGMA kdf_iter = 4000", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Builds a database straight through SQLite, for files this program did not
// write; with a password, it is ciphered the way the schedule table is now,
// or the way it was before.
void makeDatabase(const std::filesystem::path& file, const char* password, const char* sql, Keyed keyed = Keyed::Raw) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
    if (password != nullptr) {
        ASSERT_TRUE(keyDatabase(db, password, keyed));
    }
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// What the tables made the old way hold in these tests: a class line in every
// slot of the week, the on-top setting, the skin, and extras on enough pages
// that a rekey has many pages to write.
std::string fullWeekLine(int record, int day) {
    return writerLine(record * 10 + day);
}
std::string bulkKey(int n) {
    return std::string("bulk") + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
}
std::string bulkExtra(int n) {
    return std::string(900, static_cast<char>('a' + n)) + "\xC6\xA4";
}
constexpr int kBulkExtras = 12;

std::string fullWeekSql() {
    std::string sql = "BEGIN; CREATE TABLE schedule(record INTEGER PRIMARY KEY, day1 BLOB, day2 BLOB, day3 BLOB, "
                      "day4 BLOB, day5 BLOB, day6 BLOB, day7 BLOB, on_top INTEGER, skin BLOB);";
    for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
        sql += "INSERT INTO schedule(day1, day2, day3, day4, day5, day6, day7) VALUES (";
        for (int day = 1; day <= 7; ++day) {
            sql += (day > 1 ? ", x'" : "x'") + hex(fullWeekLine(record, day)) + "'";
        }
        sql += ");";
    }
    sql += "UPDATE schedule SET on_top = 2, skin = x'" + hex(kSkinName) + "' WHERE record = 1;";
    sql += "CREATE TABLE extras(key TEXT PRIMARY KEY, value BLOB);";
    for (int n = 0; n < kBulkExtras; ++n) {
        sql += "INSERT INTO extras VALUES ('" + bulkKey(n) + "', x'" + hex(bulkExtra(n)) + "');";
    }
    return sql + "COMMIT;";
}

// A table as the program made it before the raw key, holding the full week.
void makeOldTable(const std::filesystem::path& file, const char* password = "tarp4183") {
    makeDatabase(file, password, fullWeekSql().c_str(), Keyed::OldWay);
}

// Every cell of the full week, read through the program.
void expectFullWeek(ScheduleDatabase& table) {
    for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
        table.goToRecord(record);
        for (int day = 1; day <= 7; ++day) {
            ASSERT_EQ(table.readText(weekdayField(day)), fullWeekLine(record, day)) << record << "/" << day;
        }
        ASSERT_EQ(table.readNumber(kOnTop), record == 1 ? 2 : 0) << record;
        ASSERT_EQ(table.readText(kSkin), record == 1 ? kSkinName : "") << record;
    }
    for (int n = 0; n < kBulkExtras; ++n) {
        ASSERT_EQ(table.readExtra(bulkKey(n)), bulkExtra(n)) << n;
    }
}

// Reads the full week straight through SQLite, read-only, with one key alone:
// empty when every cell is there, else what went wrong.
std::string fullWeekUnder(const std::filesystem::path& file, Keyed keyed) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open";
    }
    std::string wrong;
    if (!keyDatabase(db, "tarp4183", keyed)) {
        wrong = "cannot key";
    }
    sqlite3_stmt* week = nullptr;
    if (wrong.empty() &&
        sqlite3_prepare_v2(
            db, "SELECT day1, day2, day3, day4, day5, day6, day7, on_top, skin FROM schedule ORDER BY record", -1,
            &week, nullptr) != SQLITE_OK) {
        wrong = std::string("does not read: ") + sqlite3_errmsg(db);
    }
    const auto blob = [](sqlite3_stmt* s, int column) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s, column));
        return bytes == nullptr ? std::string()
                                : std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
    };
    for (int record = 1; wrong.empty() && record <= ScheduleDatabase::kRecordCount; ++record) {
        if (sqlite3_step(week) != SQLITE_ROW) {
            wrong = "record " + std::to_string(record) + " is missing";
            break;
        }
        for (int day = 1; day <= 7; ++day) {
            if (blob(week, day - 1) != fullWeekLine(record, day)) {
                wrong = "record " + std::to_string(record) + " day " + std::to_string(day) + " differs";
            }
        }
        if (sqlite3_column_int(week, 7) != (record == 1 ? 2 : 0) || blob(week, 8) != (record == 1 ? kSkinName : "")) {
            wrong = "record " + std::to_string(record) + " on-top or skin differs";
        }
    }
    if (wrong.empty() && sqlite3_step(week) != SQLITE_DONE) {
        wrong = "more than 15 records";
    }
    sqlite3_finalize(week);
    sqlite3_stmt* extras = nullptr;
    if (wrong.empty() &&
        sqlite3_prepare_v2(db, "SELECT value FROM extras ORDER BY key", -1, &extras, nullptr) != SQLITE_OK) {
        wrong = "no extras";
    }
    for (int n = 0; wrong.empty() && n < kBulkExtras; ++n) {
        if (sqlite3_step(extras) != SQLITE_ROW || blob(extras, 0) != bulkExtra(n)) {
            wrong = "extra " + std::to_string(n) + " differs";
        }
    }
    sqlite3_finalize(extras);
    sqlite3_close(db);
    return wrong;
}

// What a clear-all leaves: 15 empty records, the on-top setting blank, the skin in record 1.
void expectClearedWithSkin(ScheduleDatabase& table, const std::string& skin) {
    for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
        table.goToRecord(record);
        for (int day = 1; day <= 7; ++day) {
            EXPECT_EQ(table.readText(weekdayField(day)), "") << record << "/" << day;
        }
        EXPECT_EQ(table.readNumber(kOnTop), 0) << "the on-top setting is cleared too";
        EXPECT_EQ(table.readText(kSkin), record == 1 ? skin : "");
    }
}

class ScheduleTableTest : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path file = dir / "Tidelark.edb";
    ScheduleDatabase table;
};

TEST_F(ScheduleTableTest, NewTableHasFifteenEmptyRecordsAndKeepsWritesAcrossReopen) {
    ASSERT_EQ(table.open(file), Result::Created);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(table.currentRecord(), 1);
    for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
        table.goToRecord(record);
        for (int day = 1; day <= 7; ++day) {
            EXPECT_EQ(table.readText(weekdayField(day)), "") << record << "/" << day;
        }
        EXPECT_EQ(table.readText(kSkin), "");
        EXPECT_EQ(table.readNumber(kOnTop), 0) << "never written reads 0 (always on top)";
    }
    table.goToRecord(15);
    EXPECT_TRUE(table.writeText(7, "last slot"));
    table.goToRecord(16);
    EXPECT_FALSE(table.writeText(7, "no such slot"));
    EXPECT_EQ(table.readText(weekdayField(7)), "");

    table.goToRecord(1);
    ASSERT_TRUE(table.writeNumber(ScheduleDatabase::kOnTopField, 1));
    ASSERT_TRUE(table.writeText(ScheduleDatabase::kSkinField, kSkinName));
    table.goToRecord(9);
    ASSERT_TRUE(table.writeText(3, writerLine(9)));
    table.close();
    EXPECT_FALSE(table.isOpen());

    ASSERT_EQ(table.open(file), Result::Opened);
    EXPECT_EQ(table.currentRecord(), 1);
    EXPECT_EQ(table.readNumber(kOnTop), 1);
    EXPECT_EQ(table.readText(kSkin), kSkinName);
    EXPECT_EQ(table.readText(weekdayField(3)), "") << "the line went to record 9, not the current one";
    table.goToRecord(9);
    EXPECT_EQ(table.readText(weekdayField(3)), writerLine(9));
    EXPECT_EQ(table.readNumber(kOnTop), 0);
    table.goToRecord(15);
    EXPECT_EQ(table.readText(weekdayField(7)), "last slot");
}

TEST_F(ScheduleTableTest, TextsComeBackByteForByte) {
    std::string highBytes;
    for (int b = 0x80; b <= 0xFF; ++b) {
        highBytes += static_cast<char>(b);
    }
    std::string allBytes;
    for (int b = 0; b <= 0xFF; ++b) {
        allBytes += static_cast<char>(b);
    }
    const std::vector<std::string> texts = {
        highBytes,
        allBytes,                                       // an embedded NUL must not cut the text
        "  " + kWeekday + "1   \xA1\xA1  \xA1\xA1 x  ", // ASCII and full-width spaces inside and at both ends
        writerLine(12) + "  ppt\xD2\xB3\xCA\xFD\xA3\xBA"
                         "12",
        "\xD0", // a lone lead byte
        std::string(300, '\xA1'),
    };
    ASSERT_EQ(table.open(file), Result::Created);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        table.goToRecord(static_cast<int>(i) + 1);
        ASSERT_TRUE(table.writeText(static_cast<int>(i % 7) + 1, texts[i]));
    }
    table.goToRecord(15);
    ASSERT_TRUE(table.writeText(ScheduleDatabase::kSkinField, highBytes));

    for (const bool reopen : {false, true}) {
        if (reopen) {
            table.close();
            ASSERT_EQ(table.open(file), Result::Opened);
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            table.goToRecord(static_cast<int>(i) + 1);
            EXPECT_EQ(table.readText(weekdayField(static_cast<int>(i % 7) + 1)), texts[i])
                << "text " << i << (reopen ? " after reopening" : "");
        }
        table.goToRecord(15);
        EXPECT_EQ(table.readText(kSkin), highBytes);
    }

    // A shorter text, then the empty text, replace the old one whole.
    table.goToRecord(1);
    ASSERT_TRUE(table.writeText(1, "ab"));
    EXPECT_EQ(table.readText(weekdayField(1)), "ab");
    ASSERT_TRUE(table.writeText(1, ""));
    EXPECT_EQ(table.readText(weekdayField(1)), "");
}

TEST_F(ScheduleTableTest, FieldsAreFoundOnlyByTheirExactGbkNames) {
    ASSERT_EQ(table.open(file), Result::Created);
    for (int field = 1; field <= 9; ++field) {
        ASSERT_TRUE(field == ScheduleDatabase::kOnTopField ? table.writeNumber(field, 2)
                                                           : table.writeText(field, std::to_string(field * 11)));
    }
    for (int day = 1; day <= 7; ++day) {
        EXPECT_EQ(table.readText(weekdayField(day)), std::to_string(day * 11));
    }
    EXPECT_EQ(table.readText(kSkin), "99");
    EXPECT_EQ(table.readNumber(kOnTop), 2);

    const std::vector<std::string> strangers = {
        weekdayField(0),
        weekdayField(8),
        kWeekday,
        weekdayField(1) + " ",
        " " + kSkin,
        "",
        "\xE6\x98\x9F\xE6\x9C\x9F"
        "1",                        // UTF-8 星期1: not the table's name
        "\xE7\x9A\xAE\xE8\x82\xA4", // UTF-8 皮肤
    };
    for (const auto& name : strangers) {
        EXPECT_EQ(table.readText(name), "") << name;
        EXPECT_EQ(table.readNumber(name), 0) << name;
    }
    EXPECT_FALSE(table.writeText(0, "x"));
    EXPECT_FALSE(table.writeText(10, "x"));
    EXPECT_FALSE(table.writeNumber(-1, 1));
}

// The whole-day and whole-week reads must give exactly what a walk through the
// records gives, also when the records' row ids no longer start at 1 (after a
// clear-all) and when records are missing (a clear-all cut off half-way).
TEST_F(ScheduleTableTest, DayAndWeekReadsMatchTheRecordWalk) {
    ASSERT_EQ(table.open(file), Result::Created);
    const auto walk = [this](int day) {
        ScheduleDatabase::DayFields fields;
        for (int record = 1; record <= ScheduleDatabase::kRecordCount; ++record) {
            table.goToRecord(record);
            fields[record - 1] = table.readText(weekdayField(day));
        }
        return fields;
    };
    const auto fill = [this](int records) {
        for (int record = 1; record <= records; ++record) {
            table.goToRecord(record);
            for (int day = 1; day <= 7; ++day) {
                if ((record + day) % 3 != 0) {
                    ASSERT_TRUE(table.writeText(day, writerLine(record * 7 + day)));
                }
            }
        }
        table.goToRecord(2);
        ASSERT_TRUE(table.writeText(3, "")); // written empty, not just never written
        ASSERT_TRUE(table.writeText(ScheduleDatabase::kSkinField, kSkinName));
    };

    struct Round {
        bool clearFirst;
        int records;
    };
    for (const auto [clearFirst, records] : {Round{false, 15}, Round{true, 15}, Round{true, 3}}) {
        if (clearFirst) {
            ASSERT_TRUE(table.removeAllRecords());
            for (int i = 0; i < records; ++i) {
                ASSERT_TRUE(table.appendEmptyRecord());
            }
        }
        fill(records);

        const ScheduleDatabase::WeekFields week = table.readWeek();
        EXPECT_EQ(table.currentRecord(), 15) << "left where a walk through the records ends";
        for (int day = 1; day <= 7; ++day) {
            const ScheduleDatabase::DayFields walked = walk(day);
            table.goToRecord(4);
            EXPECT_EQ(table.readDay(day), walked) << records << " records, day " << day;
            EXPECT_EQ(table.currentRecord(), 15);
            EXPECT_EQ(week[day - 1], walked) << records << " records, day " << day;
        }
        EXPECT_NE(week[0][0], "");
        EXPECT_EQ(week[2][1], "");
        if (records < 15) {
            EXPECT_EQ(week[0][records], "") << "a missing record reads empty";
        }
    }
    EXPECT_EQ(table.readDay(0), ScheduleDatabase::DayFields{});
    EXPECT_EQ(table.readDay(8), ScheduleDatabase::DayFields{});
}

// The schedule editor's clear-all: remove all, append 15, go to record 1, write the skin back.
TEST_F(ScheduleTableTest, ClearAllLeavesFifteenEmptyRecordsWithTheSkin) {
    ASSERT_EQ(table.open(file), Result::Created);
    ASSERT_TRUE(table.writeNumber(ScheduleDatabase::kOnTopField, 1));
    for (int record = 1; record <= 15; ++record) {
        table.goToRecord(record);
        ASSERT_TRUE(table.writeText(record % 7 + 1, writerLine(record)));
    }

    ASSERT_TRUE(table.removeAllRecords());
    table.goToRecord(1);
    EXPECT_EQ(table.readText(weekdayField(2)), "");
    EXPECT_FALSE(table.writeText(1, "x")) << "no record is left to write to";
    for (int i = 0; i < ScheduleDatabase::kRecordCount; ++i) {
        ASSERT_TRUE(table.appendEmptyRecord());
    }
    table.goToRecord(1);
    ASSERT_TRUE(table.writeText(ScheduleDatabase::kSkinField, kSkinName));

    for (const bool reopen : {false, true}) {
        if (reopen) {
            table.close();
            ASSERT_EQ(table.open(file), Result::Opened);
        }
        expectClearedWithSkin(table, kSkinName);
    }
    table.goToRecord(15);
    EXPECT_TRUE(table.writeText(1, "x"));
    table.goToRecord(16);
    EXPECT_FALSE(table.writeText(1, "x")) << "exactly 15 records";
}

// The editor's clear-all in one call: everything goes, the skin stays, and a
// clear the table refuses part-way changes nothing at all.
TEST_F(ScheduleTableTest, ClearAllIsAllOrNothing) {
    // A week of classes in a table whose inserts fail from the eighth record on,
    // as a full disk would make them fail part-way.
    std::string sql = "CREATE TABLE schedule(record INTEGER PRIMARY KEY, day1 BLOB, day2 BLOB, day3 BLOB, day4 BLOB, "
                      "day5 BLOB, day6 BLOB, day7 BLOB, on_top INTEGER, skin BLOB);";
    for (int record = 1; record <= 15; ++record) {
        sql += "INSERT INTO schedule(day1) VALUES ('" + writerLine(record) + "');";
    }
    sql += "UPDATE schedule SET skin = 'old', on_top = 1 WHERE record = 1;"
           "CREATE TRIGGER full_disk BEFORE INSERT ON schedule WHEN (SELECT count(*) FROM schedule) >= 7 "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;";
    makeDatabase(file, "tarp4183", sql.c_str());
    ASSERT_EQ(table.open(file), Result::Opened);

    table.goToRecord(9);
    EXPECT_FALSE(table.clearAll(kSkinName));
    for (const bool reopen : {false, true}) {
        if (reopen) {
            table.close();
            ASSERT_EQ(table.open(file), Result::Opened);
        }
        for (int record = 1; record <= 15; ++record) {
            table.goToRecord(record);
            EXPECT_EQ(table.readText(weekdayField(1)), writerLine(record)) << "record " << record;
        }
        table.goToRecord(1);
        EXPECT_EQ(table.readText(kSkin), "old");
        EXPECT_EQ(table.readNumber(kOnTop), 1);
    }
    // No transaction is left open: the next write is stored.
    table.goToRecord(3);
    ASSERT_TRUE(table.writeText(2, "after"));
    table.close();
    ASSERT_EQ(table.open(file), Result::Opened);
    table.goToRecord(3);
    EXPECT_EQ(table.readText(weekdayField(2)), "after");

    // Without the fault the same call clears the week and keeps the new skin.
    makeDatabase(file, "tarp4183", "DROP TRIGGER full_disk;");
    table.close();
    ASSERT_EQ(table.open(file), Result::Opened);
    table.goToRecord(9);
    ASSERT_TRUE(table.clearAll(kSkinName));
    EXPECT_EQ(table.currentRecord(), 1);
    expectClearedWithSkin(table, kSkinName);
    table.goToRecord(16);
    EXPECT_FALSE(table.writeText(1, "x")) << "exactly 15 records";
}

TEST_F(ScheduleTableTest, ClearAllCutOffHalfWayIsToppedUpOnTheNextStart) {
    ASSERT_EQ(table.open(file), Result::Created);
    ASSERT_TRUE(table.removeAllRecords());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(table.appendEmptyRecord());
    }
    ASSERT_TRUE(table.writeText(1, "kept"));
    table.goToRecord(10);
    EXPECT_EQ(table.readText(weekdayField(1)), "") << "a missing record reads empty";
    EXPECT_FALSE(table.writeText(1, "x"));
    table.close();

    ASSERT_EQ(table.open(file), Result::Opened);
    EXPECT_EQ(table.readText(weekdayField(1)), "kept");
    table.goToRecord(15);
    EXPECT_TRUE(table.writeText(1, "x"));
    table.goToRecord(16);
    EXPECT_FALSE(table.writeText(1, "x"));
}

// The control for the foreign databases below: the same cipher settings with
// the schedule's columns (and one more) are read as the schedule.
TEST_F(ScheduleTableTest, OpensATableItDidNotWriteWhenTheShapeIsRight) {
    makeDatabase(file, "tarp4183",
                 "CREATE TABLE schedule(record INTEGER PRIMARY KEY, day1 BLOB, day2 BLOB, day3 BLOB, day4 BLOB, "
                 "day5 BLOB, day6 BLOB, day7 BLOB, on_top INTEGER, skin BLOB, note TEXT); "
                 "INSERT INTO schedule(skin) VALUES (x'C2CCB0D7C7E0');");
    ASSERT_EQ(table.open(file), Result::Opened);
    EXPECT_EQ(table.readText(kSkin), kSkinName);
    table.goToRecord(15);
    EXPECT_TRUE(table.writeText(1, "x")) << "topped up to 15 records";
}

TEST_F(ScheduleTableTest, ZeroLengthFileHoldsNothingAndBecomesANewTable) {
    writeFile(file, "");
    ASSERT_EQ(table.open(file), Result::Created);
    table.goToRecord(15);
    EXPECT_TRUE(table.writeText(1, "x"));
}

TEST_F(ScheduleTableTest, MissingDirectoryFailsWithoutLeavingAFile) {
    EXPECT_EQ(table.open(dir / "no such dir" / "Tidelark.edb"), Result::Failed);
    EXPECT_FALSE(table.isOpen());
    EXPECT_TRUE(snapshot(dir.path()).empty());
}

TEST_F(ScheduleTableTest, WrongPasswordLeavesTheTeachersTableIntact) {
    ASSERT_EQ(table.open(file), Result::Created);
    table.goToRecord(4);
    ASSERT_TRUE(table.writeText(2, writerLine(4)));
    table.close();

    ASSERT_EQ(table.open(file, "tarp4184"), Result::Unreadable);
    EXPECT_FALSE(table.isOpen());
    table.close();

    ASSERT_EQ(table.open(file), Result::Opened);
    table.goToRecord(4);
    EXPECT_EQ(table.readText(weekdayField(2)), writerLine(4));
}

// The raw key in the program is what its recipe gives: it cannot drift away
// from the password unnoticed.
TEST(ScheduleTableKeyTest, RawKeyIsWorkedOutFromThePassword) {
    const std::string key = ScheduleDatabase::rawKeyOf(ScheduleDatabase::defaultPassword());
    EXPECT_EQ(key, rawKeyText("tarp4183"));
    ASSERT_EQ(key.size(), 2u + 64u + 1u) << "x' and 64 hex digits and ', with no salt after the key";
    EXPECT_EQ(key.substr(0, 2), "x'");
    EXPECT_EQ(key.back(), '\'');
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef", 2), key.size() - 1);
    // Other passwords are worked out when asked, by the same recipe.
    EXPECT_EQ(ScheduleDatabase::rawKeyOf("another one"), rawKeyText("another one"));
    EXPECT_NE(ScheduleDatabase::rawKeyOf("tarp4184"), key);
}

// A new table is keyed with the raw key from the start, and its first 16
// bytes are its own random salt, as every table's were.
TEST_F(ScheduleTableTest, NewTableIsKeyedWithTheRawKeyFromTheStart) {
    TempDir other;
    for (const auto& path : {file, other / "Tidelark.edb"}) {
        ScheduleDatabase t;
        ASSERT_EQ(t.open(path), Result::Created);
        t.goToRecord(3);
        ASSERT_TRUE(t.writeText(2, writerLine(3)));
    }
    EXPECT_NE(fileBytes(file).substr(0, 16), fileBytes(other / "Tidelark.edb").substr(0, 16));

    for (const Keyed keyed : {Keyed::Raw, Keyed::OldWay}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        ASSERT_TRUE(keyDatabase(db, "tarp4183", keyed));
        sqlite3_stmt* line = nullptr;
        const int rc =
            sqlite3_prepare_v2(db, "SELECT day2 FROM schedule ORDER BY record LIMIT 1 OFFSET 2", -1, &line, nullptr);
        if (keyed == Keyed::Raw) {
            ASSERT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(db);
            ASSERT_EQ(sqlite3_step(line), SQLITE_ROW);
            EXPECT_EQ(std::string(static_cast<const char*>(sqlite3_column_blob(line, 0)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(line, 0))),
                      writerLine(3));
        } else {
            EXPECT_EQ(rc, SQLITE_NOTADB) << "the old keying does not read a new table";
        }
        sqlite3_finalize(line);
        sqlite3_close(db);
    }
}

// A table made before the raw key opens as it is, is rekeyed in place, and
// from then on opens with the raw key alone, every record intact.
TEST_F(ScheduleTableTest, OldTableIsRekeyedOnceAndThenOpensWithTheRawKeyAlone) {
    makeOldTable(file);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(fullWeekUnder(file, Keyed::OldWay), "");
    ASSERT_NE(fullWeekUnder(file, Keyed::Raw), "");
    const std::string salt = fileBytes(file).substr(0, 16);

    ASSERT_EQ(table.open(file), Result::Opened);
    expectFullWeek(table);
    table.close();

    EXPECT_EQ(fullWeekUnder(file, Keyed::Raw), "");
    EXPECT_NE(fullWeekUnder(file, Keyed::OldWay), "") << "no longer keyed the old way";
    EXPECT_EQ(fileBytes(file).substr(0, 16), salt) << "rekeyed in place: the file keeps its salt";
    EXPECT_FALSE(std::filesystem::exists(ScheduleDatabase::journalOf(file)));

    ASSERT_EQ(table.open(file), Result::Opened);
    expectFullWeek(table);
    table.goToRecord(15);
    ASSERT_TRUE(table.writeText(7, "after the rekey"));
    table.close();
    ASSERT_EQ(table.open(file), Result::Opened);
    table.goToRecord(15);
    EXPECT_EQ(table.readText(weekdayField(7)), "after the rekey");
}

// An old table under another password is rekeyed to that password's raw key.
TEST_F(ScheduleTableTest, OldTableUnderAnotherPasswordIsRekeyedToItsOwnRawKey) {
    makeDatabase(file, "another one",
                 "CREATE TABLE schedule(record INTEGER PRIMARY KEY, day1 BLOB, day2 BLOB, day3 BLOB, day4 BLOB, "
                 "day5 BLOB, day6 BLOB, day7 BLOB, on_top INTEGER, skin BLOB); "
                 "INSERT INTO schedule(day1) VALUES (x'C2CCB0D7C7E0');",
                 Keyed::OldWay);
    ASSERT_EQ(table.open(file, "another one"), Result::Opened);
    EXPECT_EQ(table.readText(weekdayField(1)), kSkinName);
    table.close();

    ASSERT_EQ(table.open(file), Result::Unreadable) << "not under the default password";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_TRUE(keyDatabase(db, "another one", Keyed::Raw));
    EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM schedule", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// An old file that holds nothing (its page written, no table yet) is a new table, under the raw key.
TEST_F(ScheduleTableTest, OldFileThatHoldsNothingBecomesANewTableUnderTheRawKey) {
    makeDatabase(file, "tarp4183", "PRAGMA user_version = 7;", Keyed::OldWay);
    ASSERT_GT(std::filesystem::file_size(file), 0u);
    ASSERT_EQ(table.open(file), Result::Created);
    table.goToRecord(15);
    ASSERT_TRUE(table.writeText(1, "x"));
    table.close();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_TRUE(keyDatabase(db, "tarp4183", Keyed::Raw));
    EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM schedule", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A rekey that cannot finish (here another process reads the table all the
// while, so the rekey never gets the file to itself) leaves the file as it
// was: the program goes on with the table opened the old way, and the next
// start rekeys it.
TEST_F(ScheduleTableTest, RekeyThatCannotFinishLeavesTheOldTableAndGoesOn) {
    makeOldTable(file);
    ASSERT_FALSE(HasFatalFailure());
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &reader), SQLITE_OK);
    ASSERT_TRUE(keyDatabase(reader, "tarp4183", Keyed::OldWay));
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM schedule;", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto before = snapshot(dir.path());

    ASSERT_EQ(table.open(file), Result::Opened);
    expectFullWeek(table);
    EXPECT_TRUE(snapshot(dir.path()) == before) << "the file is as it was, with no journal left";
    EXPECT_EQ(fullWeekUnder(file, Keyed::OldWay), "");

    sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    ASSERT_TRUE(table.writeExtra("note", "written the old way"));
    table.close();

    ASSERT_EQ(table.open(file), Result::Opened);
    expectFullWeek(table);
    EXPECT_EQ(table.readExtra("note"), "written the old way");
    table.close();
    EXPECT_EQ(fullWeekUnder(file, Keyed::Raw), "");
}

void makeOurTable(const std::filesystem::path& file) {
    ScheduleDatabase table;
    ASSERT_EQ(table.open(file), Result::Created);
    for (const int record : {1, 15}) {
        table.goToRecord(record);
        ASSERT_TRUE(table.writeText(1, writerLine(record)));
    }
}

// What a process killed in the middle of a write leaves: the table file with
// its rollback journal beside it, made from the table at `from` under the password.
void makeHotJournal(const std::filesystem::path& from, const char* password, const std::filesystem::path& to,
                    Keyed keyed = Keyed::Raw) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(from.string().c_str(), &db), SQLITE_OK);
    ASSERT_TRUE(keyDatabase(db, password, keyed));
    // A small page cache makes the write spill into the file before it commits.
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA cache_size = 2; BEGIN; "
                           "UPDATE schedule SET day2 = randomblob(3000), skin = x'00';",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    // The files as they are now are what the killed process would have left.
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(ScheduleDatabase::journalOf(from), ScheduleDatabase::journalOf(to),
                               std::filesystem::copy_options::overwrite_existing);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// What makeOurTable wrote, with the cut-off write of makeHotJournal undone and its journal gone.
void expectTheCutOffWriteUndone(ScheduleDatabase& table, const std::filesystem::path& file) {
    ASSERT_EQ(table.open(file), Result::Opened);
    for (const int record : {1, 15}) {
        table.goToRecord(record);
        EXPECT_EQ(table.readText(weekdayField(1)), writerLine(record));
        EXPECT_EQ(table.readText(weekdayField(2)), "");
    }
    table.close();
    EXPECT_FALSE(std::filesystem::exists(ScheduleDatabase::journalOf(file)));
}

// A write cut off half-way in the schedule table is rolled back on the next open.
TEST_F(ScheduleTableTest, WriteCutOffHalfWayIsRolledBack) {
    TempDir work;
    makeOurTable(work / "table");
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    makeHotJournal(work / "table", "tarp4183", file);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(std::filesystem::file_size(ScheduleDatabase::journalOf(file)), 0u);

    expectTheCutOffWriteUndone(table, file);
}

// Rolling back writes to the file: a file that is not the schedule table (here
// one under another password) keeps both itself and its journal, byte for byte,
// so whoever owns them can still restore them.
TEST_F(ScheduleTableTest, ForeignFileWithAJournalIsNeverRolledBack) {
    TempDir work;
    {
        ScheduleDatabase other;
        ASSERT_EQ(other.open(work / "table", "another one"), Result::Created);
        other.goToRecord(4);
        ASSERT_TRUE(other.writeText(1, writerLine(4)));
    }
    makeHotJournal(work / "table", "another one", file);
    ASSERT_FALSE(HasFatalFailure());
    const auto before = snapshot(dir.path());
    ASSERT_EQ(before.size(), 2u);

    EXPECT_EQ(table.open(file), Result::Unreadable);
    EXPECT_FALSE(table.isOpen());
    table.close();
    EXPECT_TRUE(snapshot(dir.path()) == before) << "the file or its journal changed";
}

// TMPDIR set for the life of the object: where (or whether) a copy for judging can be made.
class TempFolder {
public:
    explicit TempFolder(const std::filesystem::path& folder) {
        if (const char* old = std::getenv("TMPDIR")) {
            old_ = old;
        }
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TempFolder() {
        if (old_) {
            setenv("TMPDIR", old_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }

private:
    std::optional<std::string> old_;
};

// A kill leaves a journal behind; with no temp folder to judge it in, the table
// is judged in place: ours is rolled back and opened, a foreign one left as it is.
TEST_F(ScheduleTableTest, LeftoverJournalWithNoTempFolderStillOpensOurTable) {
    TempDir work;
    makeOurTable(work / "table");
    ASSERT_FALSE(HasFatalFailure());
    makeHotJournal(work / "table", "tarp4183", file);
    ASSERT_FALSE(HasFatalFailure());
    TempFolder missing(work / "no such folder");

    expectTheCutOffWriteUndone(table, file);
}

TEST_F(ScheduleTableTest, ForeignFileWithAJournalAndNoTempFolderIsLeftAlone) {
    TempDir work;
    {
        ScheduleDatabase other;
        ASSERT_EQ(other.open(work / "table", "another one"), Result::Created);
    }
    makeHotJournal(work / "table", "another one", file);
    ASSERT_FALSE(HasFatalFailure());
    const auto before = snapshot(dir.path());
    TempFolder missing(work / "no such folder");

    EXPECT_EQ(table.open(file), Result::Unreadable);
    table.close();
    EXPECT_TRUE(snapshot(dir.path()) == before) << "the file or its journal changed";
}

// A table made before the raw key, with a write cut off half-way: the pair is
// judged and rolled back under the key it was written with, then rekeyed;
// with a temp folder to judge a copy in, and without one.
TEST_F(ScheduleTableTest, OldTableWithAWriteCutOffIsRolledBackThenRekeyed) {
    for (const bool tempFolder : {true, false}) {
        SCOPED_TRACE(tempFolder ? "judged on a copy" : "judged in place");
        TempDir work;
        makeOldTable(work / "table");
        ASSERT_FALSE(HasFatalFailure());
        makeHotJournal(work / "table", "tarp4183", file, Keyed::OldWay);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_GT(std::filesystem::file_size(ScheduleDatabase::journalOf(file)), 0u);
        std::optional<TempFolder> missing;
        if (!tempFolder) {
            missing.emplace(work / "no such folder");
        }

        ASSERT_EQ(table.open(file), Result::Opened);
        expectFullWeek(table);
        table.close();
        EXPECT_FALSE(std::filesystem::exists(ScheduleDatabase::journalOf(file)));
        EXPECT_EQ(fullWeekUnder(file, Keyed::Raw), "");
        std::filesystem::remove(file);
    }
}

// The same pair under another password is nobody's business here: untouched.
TEST_F(ScheduleTableTest, ForeignOldTableWithAJournalIsLeftAlone) {
    for (const bool tempFolder : {true, false}) {
        SCOPED_TRACE(tempFolder ? "judged on a copy" : "judged in place");
        TempDir work;
        makeOldTable(work / "table", "another one");
        ASSERT_FALSE(HasFatalFailure());
        makeHotJournal(work / "table", "another one", file, Keyed::OldWay);
        ASSERT_FALSE(HasFatalFailure());
        const auto before = snapshot(dir.path());
        ASSERT_EQ(before.size(), 2u);
        std::optional<TempFolder> missing;
        if (!tempFolder) {
            missing.emplace(work / "no such folder");
        }

        EXPECT_EQ(table.open(file), Result::Unreadable);
        table.close();
        EXPECT_TRUE(snapshot(dir.path()) == before) << "the file or its journal changed";
        std::filesystem::remove(file);
        std::filesystem::remove(ScheduleDatabase::journalOf(file));
    }
}

// A journal without a valid header is never played back: nothing to judge, no copy needed.
TEST_F(ScheduleTableTest, JournalWithoutAHeaderNeedsNoJudging) {
    makeOurTable(file);
    ASSERT_FALSE(HasFatalFailure());
    std::ofstream(ScheduleDatabase::journalOf(file), std::ios::binary) << std::string(512, '\0');
    TempDir work;
    TempFolder missing(work / "no such folder");

    ASSERT_EQ(table.open(file), Result::Opened);
    table.goToRecord(15);
    EXPECT_EQ(table.readText(weekdayField(1)), writerLine(15));
}

// A copy left by a process killed while it judged is removed at the next open; a fresh one is not.
TEST_F(ScheduleTableTest, StaleJudgeCopiesAreRemoved) {
    TempDir temp;
    TempFolder folder(temp.path());
    const auto stale = temp / "tidelark-judge-12345";
    const auto fresh = temp / "tidelark-judge-67890";
    const auto other = temp / "someone-elses";
    for (const auto& d : {stale, fresh, other}) {
        std::filesystem::create_directory(d);
        std::ofstream(d / "table") << "a copy";
    }
    const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(stale, hourAgo);
    std::filesystem::last_write_time(other, hourAgo);

    ASSERT_EQ(table.open(file), Result::Created);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(fresh / "table"));
    EXPECT_TRUE(std::filesystem::exists(other / "table"));
}

// A table another process keeps locked is in use, not damaged.
TEST_F(ScheduleTableTest, LockedTableIsBusyAndLeftAlone) {
    makeOurTable(file);
    ASSERT_FALSE(HasFatalFailure());
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(file.string().c_str(), &holder), SQLITE_OK);
    ASSERT_TRUE(keyDatabase(holder, "tarp4183", Keyed::Raw));
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto before = snapshot(dir.path());

    EXPECT_EQ(table.open(file), Result::Busy);
    EXPECT_FALSE(table.isOpen());
    table.close();
    EXPECT_TRUE(snapshot(dir.path()) == before);

    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    ASSERT_EQ(table.open(file), Result::Opened);
    table.goToRecord(15);
    EXPECT_EQ(table.readText(weekdayField(1)), writerLine(15));
}

// A file that cannot be read is reported and left exactly as it was: it may be
// the teacher's schedule under another password, or somebody else's file.
struct UnreadableCase {
    const char* name;
    void (*make)(const std::filesystem::path& file);
};

void PrintTo(const UnreadableCase& c, std::ostream* os) {
    *os << c.name;
}

const UnreadableCase kUnreadable[] = {
    {"OtherPassword",
     [](const std::filesystem::path& file) {
         ScheduleDatabase table;
         ASSERT_EQ(table.open(file, "another one"), Result::Created);
         ASSERT_TRUE(table.writeText(1, "x"));
     }},
    {"TextFile",
     [](const std::filesystem::path& file) {
         writeFile(file, "Monday: 16 at 8:05\nTuesday: none\n");
     }},
    {"PlainSqliteWithOurTable",
     [](const std::filesystem::path& file) {
         makeDatabase(file, nullptr,
                      "CREATE TABLE schedule(record INTEGER PRIMARY KEY, day1 BLOB, day2 BLOB, day3 BLOB, day4 BLOB, "
                      "day5 BLOB, day6 BLOB, day7 BLOB, on_top INTEGER, skin BLOB); "
                      "INSERT INTO schedule DEFAULT VALUES;");
     }},
    {"OurPasswordOtherTable",
     [](const std::filesystem::path& file) {
         makeDatabase(file, "tarp4183", "CREATE TABLE notes(text BLOB); INSERT INTO notes VALUES ('hello');");
     }},
    {"OurPasswordTableMissingColumns",
     [](const std::filesystem::path& file) {
         makeDatabase(file, "tarp4183", "CREATE TABLE schedule(record INTEGER PRIMARY KEY, day1 BLOB);");
     }},
    // The same under the keying of the tables made before the raw key: a file
    // that is not cleanly ours is never rekeyed either.
    {"OldKeyingOtherPassword",
     [](const std::filesystem::path& file) {
         makeOldTable(file, "another one");
     }},
    {"OldKeyingOurPasswordOtherTable",
     [](const std::filesystem::path& file) {
         makeDatabase(file, "tarp4183", "CREATE TABLE notes(text BLOB); INSERT INTO notes VALUES ('hello');",
                      Keyed::OldWay);
     }},
    {"OldKeyingOurPasswordTableMissingColumns",
     [](const std::filesystem::path& file) {
         makeDatabase(file, "tarp4183", "CREATE TABLE schedule(record INTEGER PRIMARY KEY, day1 BLOB);", Keyed::OldWay);
     }},
    {"OldKeyingTruncatedMidPage",
     [](const std::filesystem::path& file) {
         makeOldTable(file);
         std::filesystem::resize_file(file, std::filesystem::file_size(file) - 300);
     }},
    {"OldKeyingDamagedLastPage",
     [](const std::filesystem::path& file) {
         makeOldTable(file);
         std::string bytes = fileBytes(file);
         ASSERT_GT(bytes.size(), 3000u);
         bytes[bytes.size() - 600] = static_cast<char>(bytes[bytes.size() - 600] ^ 0x40);
         writeFile(file, bytes);
     }},
    {"TruncatedAtPage",
     [](const std::filesystem::path& file) {
         makeOurTable(file);
         std::filesystem::resize_file(file, 1024);
     }},
    {"TruncatedMidPage",
     [](const std::filesystem::path& file) {
         makeOurTable(file);
         std::filesystem::resize_file(file, std::filesystem::file_size(file) - 300);
     }},
    {"DamagedSecondPage",
     [](const std::filesystem::path& file) {
         makeOurTable(file);
         std::string bytes = fileBytes(file);
         ASSERT_GT(bytes.size(), 1500u);
         bytes[1500] = static_cast<char>(bytes[1500] ^ 0x40);
         writeFile(file, bytes);
     }},
};

class UnreadableFileTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableFileTest, IsReportedAndNeverWritten) {
    TempDir dir;
    const auto file = dir / "Tidelark.edb";
    GetParam().make(file);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const auto before = snapshot(dir.path());
    ASSERT_FALSE(before.at("Tidelark.edb").empty());

    ScheduleDatabase table;
    EXPECT_EQ(table.open(file), Result::Unreadable);
    EXPECT_FALSE(table.isOpen());
    EXPECT_EQ(table.readText(weekdayField(1)), "");
    EXPECT_FALSE(table.writeText(1, "x"));
    EXPECT_FALSE(table.removeAllRecords());
    EXPECT_FALSE(table.appendEmptyRecord());
    table.close();

    EXPECT_TRUE(snapshot(dir.path()) == before) << "the file or its directory changed";
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableFileTest, ::testing::ValuesIn(kUnreadable),
                         [](const auto& param) { return std::string(param.param.name); });

// A writer child is killed with SIGKILL at random moments; every write it had
// reported as done must be in the table afterwards, and the table must open.
class WriterChild {
public:
    WriterChild(const std::filesystem::path& file, long long first) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        std::string program = TABLE_WRITER_CHILD;
        std::string path = file.string();
        std::string start = std::to_string(first);
        char* argv[] = {program.data(), path.data(), start.data(), nullptr};
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = fds[0];
    }
    ~WriterChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) {
            ::close(out_);
        }
    }
    WriterChild(const WriterChild&) = delete;
    WriterChild& operator=(const WriterChild&) = delete;

    bool started() const { return pid_ > 0; }

    // Waits until the child has reported its first write.
    bool waitForFirstReport() {
        while (reported_.find('\n') == std::string::npos) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 20000) <= 0 || !readSome()) {
                return false;
            }
        }
        return true;
    }

    // Kills the child; the wait status and every number it reported.
    int kill(std::vector<long long>& numbers) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        while (readSome()) {
        }
        std::istringstream lines(reported_);
        for (long long n = 0; lines >> n;) {
            numbers.push_back(n);
        }
        return status;
    }

private:
    bool readSome() {
        char buffer[4096];
        const ssize_t got = ::read(out_, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        reported_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string reported_;
};

TEST(ScheduleTableCrashTest, EveryReportedWriteSurvivesSigkill) {
    TempDir dir;
    const auto file = dir / "Tidelark.edb";
    {
        ScheduleDatabase table;
        ASSERT_EQ(table.open(file), Result::Created);
    }
    // What each cell must hold: the number of the last write to it, 0 = never written.
    std::map<std::pair<int, int>, long long> model;
    for (long long k = 0; k < kWriterCellCount; ++k) {
        model[{writerCellOf(k).record, writerCellOf(k).field}] = 0;
    }
    const auto seed = std::random_device{}();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    long long next = 1;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<long long> numbers;
        int status = 0;
        {
            WriterChild child(file, next);
            ASSERT_TRUE(child.started());
            ASSERT_TRUE(child.waitForFirstReport()) << "the writer reported nothing";
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 50000));
            status = child.kill(numbers);
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself, status " << status;
        ASSERT_FALSE(numbers.empty());
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            ASSERT_EQ(numbers[i], next + static_cast<long long>(i));
            model[{writerCellOf(numbers[i]).record, writerCellOf(numbers[i]).field}] = numbers[i];
        }
        // The write after the last report may or may not have been committed.
        const long long maybe = numbers.back() + 1;
        const WriterCell maybeCell = writerCellOf(maybe);

        ScheduleDatabase table;
        ASSERT_EQ(table.open(file), Result::Opened);
        for (auto& [cell, expected] : model) {
            table.goToRecord(cell.first);
            const bool committedMaybe = cell.first == maybeCell.record && cell.second == maybeCell.field;
            if (cell.second == ScheduleDatabase::kOnTopField) {
                const long long actual = table.readNumber(kOnTop);
                ASSERT_TRUE(actual == expected || (committedMaybe && actual == maybe))
                    << "on-top number " << actual << ", expected " << expected;
                expected = actual;
            } else {
                const std::string actual = table.readText(weekdayField(cell.second));
                const auto text = [](long long k) {
                    return k == 0 ? std::string() : writerLine(k);
                };
                ASSERT_TRUE(actual == text(expected) || (committedMaybe && actual == text(maybe)))
                    << "record " << cell.first << " field " << cell.second << " holds \"" << actual
                    << "\", expected write " << expected;
                expected = actual == text(maybe) ? maybe : expected;
            }
        }
        next = maybe + 1;
    }
}

// Runs the rekey child on the table, to be killed just before its change to
// the disk number `killAt` (0: never). The child's wait status, and what it
// printed: the number of changes, when it was not killed.
int runRekeyChild(const std::filesystem::path& file, long long killAt, std::string& printed) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    std::string program = TABLE_REKEY_CHILD;
    std::string path = file.string();
    std::string point = std::to_string(killAt);
    char* argv[] = {program.data(), path.data(), point.data(), nullptr};
    pid_t pid = -1;
    const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    char buffer[256];
    for (ssize_t got = 0; spawned && (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        printed.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    int status = -1;
    if (spawned) {
        ::waitpid(pid, &status, 0);
    }
    return status;
}

// A start killed (SIGKILL) at any moment of the rekey of an old table: the
// next start opens it, one way or the other, with every record, and leaves it
// under the raw key. The child kills itself just before each of its changes
// to the disk in turn, so every state a kill can leave is met, whatever the
// speed of the machine. Every other kill point is opened without a temp
// folder, so that the cut-off rekey's journal is judged in place.
TEST(ScheduleTableCrashTest, RekeyKilledAtAnyPointLosesNothing) {
    TempDir dir;
    const auto old = dir / "old table";
    const auto file = dir / "Tidelark.edb";
    const auto journal = ScheduleDatabase::journalOf(file);
    makeOldTable(old);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    // How many changes to the disk the first open of an old table makes.
    std::filesystem::copy_file(old, file);
    std::string printed;
    const int status = runRekeyChild(file, 0, printed);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    const long long changes = std::atoll(printed.c_str());
    ASSERT_GT(changes, 40) << "the rekey writes every page, through a journal";
    ASSERT_EQ(fullWeekUnder(file, Keyed::Raw), "");

    const std::string oldBytes = fileBytes(old);
    int cutMidway = 0;
    int untouched = 0;
    for (long long point = 1; point <= changes; ++point) {
        SCOPED_TRACE("killed before change " + std::to_string(point) + " of " + std::to_string(changes));
        std::filesystem::remove(journal);
        std::filesystem::copy_file(old, file, std::filesystem::copy_options::overwrite_existing);
        std::string unused;
        const int killed = runRekeyChild(file, point, unused);
        ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL) << "status " << killed;
        if (fileBytes(file) == oldBytes) {
            ++untouched;
        } else if (hasContentOnDisk(journal)) {
            ++cutMidway; // pages under the new key, the old ones in the journal
        }

        {
            std::optional<TempFolder> missing;
            if (point % 2 == 0) {
                missing.emplace(dir / "no such folder");
            }
            ScheduleDatabase table;
            ASSERT_EQ(table.open(file), Result::Opened);
            expectFullWeek(table);
            ASSERT_FALSE(::testing::Test::HasFatalFailure());
        }
        ASSERT_FALSE(std::filesystem::exists(journal));
        ASSERT_EQ(fullWeekUnder(file, Keyed::Raw), "") << "the next start rekeys it";
    }
    EXPECT_GT(cutMidway, 0) << "some kills came after the rekey began to write pages, before it was done";
    EXPECT_GT(untouched, 0) << "some came before it wrote to the table";
}

} // namespace
} // namespace tidelark::testing
