#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tidelark {

// The password-protected table of the weekly schedule: 15 records of nine
// fields, "星期1".."星期7" (one class line each, fields 1-7), "总在最前"
// (field 8, a number) and "皮肤" (field 9). One current record is shared by
// every reader and writer. Field names are GBK bytes; texts come back exactly
// as written.
class ScheduleDatabase {
public:
    static constexpr int kRecordCount = 15;
    static constexpr int kOnTopField = 8;
    static constexpr int kSkinField = 9;
    static constexpr int kDaysOfWeek = 7;

    // Field N (1-7) of records 1-15: the class lines of weekday N by slot.
    using DayFields = std::array<std::string, kRecordCount>;
    // Fields 1-7 of every record: week[weekday - 1][record - 1].
    using WeekFields = std::array<DayFields, kDaysOfWeek>;

    enum class OpenResult {
        Opened,     // an existing table was opened
        Created,    // there was no file: a new table with 15 empty records
        Unreadable, // the file exists but cannot be read with the password (damaged, foreign, wrong key); left
                    // untouched, with the journal of a write cut off half-way
        Busy,       // another process kept the file locked for longer than a short wait; left untouched
        Failed,     // the file could not be created or opened at all
    };

    ScheduleDatabase();
    ~ScheduleDatabase();
    ScheduleDatabase(const ScheduleDatabase&) = delete;
    ScheduleDatabase& operator=(const ScheduleDatabase&) = delete;

    static std::string defaultPassword(); // "tarp4183"

    // The key text a table under this password is keyed with: SQLCipher's raw
    // key, "x'" + 64 hex digits + "'", so that opening derives no key. The 32
    // bytes are PBKDF2-HMAC-SHA256 of the password with the salt "Tidelark.edb"
    // and 4000 rounds, worked out once in advance for the default password.
    static std::string rawKeyOf(const std::string& password);

    // The rollback journal beside a table file: "Tidelark.edb-journal".
    static std::filesystem::path journalOf(const std::filesystem::path& file);

    // Opens (or creates) the table file. The current record is then record 1.
    // A file that cannot be read is never written to or replaced. A write cut
    // off half-way (a journal beside the file) is rolled back only once a copy
    // of the pair has shown the file to be a schedule table. A table made
    // before the raw key (keyed with the password and 4000 PBKDF2 rounds) is
    // opened that way once and rekeyed in place to the raw key.
    OpenResult open(const std::filesystem::path& file, const std::string& password = defaultPassword());
    bool isOpen() const;
    void close();

    // Sets the shared current record (1-15).
    void goToRecord(int record);
    int currentRecord() const;

    // Field of the current record by its GBK name. Text fields yield their
    // text (empty when never written or the record does not exist).
    std::string readText(std::string_view fieldName) const;
    // Field 8 as a number; 0 when never written.
    int readNumber(std::string_view fieldName) const;

    // The same texts as going to records 1 to 15 in turn and reading field
    // "星期" + weekday (or all seven of them) in each, read in one go. Like
    // that walk, they leave the current record at 15. A weekday outside 1-7,
    // or a record the table lacks, reads empty.
    DayFields readDay(int weekday);
    WeekFields readWeek();

    // Writes a field of the current record by number (1-9); one transaction
    // each. False when the write did not reach the file.
    bool writeText(int fieldNumber, std::string_view text);
    bool writeNumber(int fieldNumber, int value);

    // The schedule editor's clear-all, in one transaction: every record is
    // removed, 15 empty ones are appended and the skin name is written into
    // field 9 of record 1, which becomes the current record. All or nothing:
    // false when the table did not take it, and then nothing has changed.
    // What the program keeps beside the week in the same file (special days,
    // the bell offset, the weeks of alternating classes): one text per key.
    struct ExtraWrite {
        std::string key;
        std::string value;
    };

    // `extras` are written in the same transaction, so that what belongs to the
    // classes goes with them.
    bool clearAll(std::string_view skinName, const std::vector<ExtraWrite>& extras = {});

    // The single steps of a clear-all, each its own transaction.
    bool removeAllRecords();
    bool appendEmptyRecord();

    // Several fields of several records in one transaction: every write reaches
    // the file, or none does (an import is all or nothing). The current record
    // is left at the last one written.
    struct FieldWrite {
        int record = 1;
        int field = 1;
        std::string text;
    };
    // `extras` are written in the same transaction: a class line and what is kept
    // beside it are stored together or not at all.
    bool writeFields(const std::vector<FieldWrite>& writes, const std::vector<ExtraWrite>& extras = {});

    // What the program keeps beside the week in the same file, so that a copy
    // of the file takes it along (special days, the bell offset): one text per
    // key, empty when never written. Each write is one transaction.
    std::string readExtra(std::string_view key) const;
    bool writeExtra(std::string_view key, std::string_view value);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace tidelark
