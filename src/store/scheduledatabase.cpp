#include "store/scheduledatabase.h"

#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <system_error>

namespace tidelark {

// On disk the schedule is one SQLCipher table:
//
//   schedule(record INTEGER PRIMARY KEY, day1 .. day7 BLOB, on_top INTEGER, skin BLOB)
//
// A record's number is its 1-based position in the order of `record`, so that
// after a clear-all and fifteen appends the records are 1..15 again whatever
// the row ids became. The class lines and the skin name are GBK bytes kept as
// BLOBs: SQLite never re-encodes or cuts them, so every byte comes back.
//
// The file is keyed with SQLCipher's raw key (see rawKeyOf()): 32 bytes given
// as they are, so that opening derives no key. The password is built into the
// program, so whoever has the program has the key: stretching the password
// with PBKDF2 at every open guarded nothing and only slowed every start (4000
// rounds were a quarter of start-up). The file is protected as before: its
// pages are ciphered and signed with the same AES-256 and HMAC under a key
// that anyone with the program can work out, then as now. Tables made before
// were keyed with the password and PBKDF2 (`PRAGMA kdf_iter = 4000`); such a
// file is opened that way once and rekeyed in place (see rekeyToRaw()).
//
// Each write is one autocommit statement in rollback-journal mode with
// synchronous=FULL: when a write returns true it is on the disk, and a process
// killed half-way leaves a hot journal that the next open rolls back.

namespace {

constexpr int kFieldCount = 9;

// The raw key of the default password "tarp4183", worked out once so that no
// start pays for it: PBKDF2-HMAC-SHA256 of the password with the salt
// "Tidelark.edb" and 4000 rounds, 32 bytes, from
//
//   openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:tarp4183
//               -kdfopt salt:Tidelark.edb -kdfopt iter:4000 PBKDF2
//
// (a test works it out again from the password). It is the key alone, 64 hex
// digits, with no salt after it: SQLCipher then keeps using the salt in the
// file's first 16 bytes, random for each new file and kept as it is by a
// rekey, so a file is laid out as every table before it. (With a salt after
// the key every file would carry that one salt, and SQLCipher 3 would take it
// over the salt an existing file was written with.)
constexpr std::string_view kDefaultRawKey = "x'a88313f1391174a9b0b6574a34047308e6db3ad1bd612652ffeb2ab3594018bf'";
constexpr std::string_view kRawKeySalt = "Tidelark.edb";
constexpr int kRawKeyRounds = 4000;

// How a file is keyed.
enum class Keying {
    Raw,        // the raw key of the password: every table made now, and every one rekeyed
    Passphrase, // the password with 4000 rounds of PBKDF2: tables made before the raw key
};

// The raw key first: every start after the first finds it.
constexpr std::array<Keying, 2> kRawFirst = {Keying::Raw, Keying::Passphrase};
constexpr std::array<Keying, 2> kPassphraseFirst = {Keying::Passphrase, Keying::Raw};

// Column of field 1..9.
constexpr std::array<const char*, kFieldCount> kColumns = {"day1", "day2", "day3",   "day4", "day5",
                                                           "day6", "day7", "on_top", "skin"};

// GBK names of the fields: "星期" + digit, "总在最前", "皮肤".
constexpr std::string_view kWeekdayPrefix = "\xD0\xC7\xC6\xDA";
constexpr std::string_view kOnTopName = "\xD7\xDC\xD4\xDA\xD7\xEE\xC7\xB0";
constexpr std::string_view kSkinName = "\xC6\xA4\xB7\xF4";

// Field number 1..9 of a GBK field name, 0 when the table has no such field.
int fieldNumberOf(std::string_view name) {
    if (name.size() == kWeekdayPrefix.size() + 1 && name.starts_with(kWeekdayPrefix)) {
        const char digit = name.back();
        if (digit >= '1' && digit <= '7') {
            return digit - '0';
        }
        return 0;
    }
    if (name == kOnTopName) {
        return ScheduleDatabase::kOnTopField;
    }
    if (name == kSkinName) {
        return ScheduleDatabase::kSkinField;
    }
    return 0;
}

struct StatementDeleter {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// Runs a statement that returns no rows.
bool execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Sets one extra inside the caller's transaction; the extras table is made at its first write.
bool putExtra(sqlite3* db, std::string_view key, std::string_view value) {
    if (!execute(db, "CREATE TABLE IF NOT EXISTS extras(key TEXT PRIMARY KEY, value BLOB)")) {
        return false;
    }
    sqlite3_stmt* raw = nullptr;
    const bool prepared = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO extras(key, value) VALUES(?1, ?2)", -1, &raw,
                                             nullptr) == SQLITE_OK;
    Statement insert(raw);
    return prepared &&
           sqlite3_bind_text(insert.get(), 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK &&
           sqlite3_bind_blob(insert.get(), 2, value.empty() ? "" : value.data(), static_cast<int>(value.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_step(insert.get()) == SQLITE_DONE;
}

enum class Shape {
    Empty,   // holds nothing at all: a new or zero-length file
    Ours,    // holds a complete schedule table
    Foreign, // cannot be read with this key, is damaged, or is some other database
    Busy,    // another process holds the file locked
};

// A statement that failed because another process holds the file, not because
// the file is wrong.
bool isBusy(sqlite3* db) {
    const int code = sqlite3_errcode(db);
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

// Looks at an opened file without writing to it. The first statement is the
// one that finds out whether the key fits (SQLCipher reports a wrong key as
// "not a database" only here).
Shape inspect(sqlite3* db) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return isBusy(db) ? Shape::Busy : Shape::Foreign;
    }
    Statement count(raw);
    if (sqlite3_step(count.get()) != SQLITE_ROW) {
        return isBusy(db) ? Shape::Busy : Shape::Foreign;
    }
    if (sqlite3_column_int(count.get(), 0) == 0) {
        return Shape::Empty;
    }
    count.reset();

    // Every page must read back with its checksum, or a damaged file would
    // later fail half-way through loading the week.
    raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return Shape::Foreign;
    }
    Statement check(raw);
    if (sqlite3_step(check.get()) != SQLITE_ROW) {
        return Shape::Foreign;
    }
    const auto* verdict = sqlite3_column_text(check.get(), 0);
    if (verdict == nullptr || std::string_view(reinterpret_cast<const char*>(verdict)) != "ok") {
        return Shape::Foreign;
    }
    check.reset();

    raw = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA table_info(schedule)", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return Shape::Foreign;
    }
    Statement columns(raw);
    std::array<bool, kFieldCount> present{};
    bool hasRecord = false;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(columns.get())) == SQLITE_ROW) {
        const auto* text = sqlite3_column_text(columns.get(), 1);
        const std::string_view name = text == nullptr ? "" : reinterpret_cast<const char*>(text);
        if (name == "record") {
            hasRecord = sqlite3_column_int(columns.get(), 5) == 1; // the primary key
        }
        for (int i = 0; i < kFieldCount; ++i) {
            if (name == kColumns[i]) {
                present[i] = true;
            }
        }
    }
    if (rc != SQLITE_DONE || !hasRecord) {
        return Shape::Foreign;
    }
    for (const bool p : present) {
        if (!p) {
            return Shape::Foreign;
        }
    }
    return Shape::Ours;
}

// Gives an opened file its key. A wrong raw key costs one page that fails its
// HMAC when the file is first read; the passphrase costs its 4000 rounds.
bool applyKey(sqlite3* db, const std::string& password, Keying keying) {
    if (keying == Keying::Raw) {
        const std::string key = ScheduleDatabase::rawKeyOf(password);
        return sqlite3_key(db, key.data(), static_cast<int>(key.size())) == SQLITE_OK;
    }
    // The old keying, kept to read tables made before the raw key. (SQLCipher's
    // default of 64000 rounds was never used; the setting is part of the file format.)
    return sqlite3_key(db, password.data(), static_cast<int>(password.size())) == SQLITE_OK &&
           execute(db, "PRAGMA kdf_iter = 4000");
}

// Opens a file with the password, ready for inspection; null when SQLite
// cannot open it at all.
sqlite3* openKeyed(const std::filesystem::path& file, const std::string& password, Keying keying, bool& keyed) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    keyed = applyKey(db, password, keying);
    // Another process writing the table holds it for a moment: wait a little.
    sqlite3_busy_timeout(db, 2000);
    return db;
}

bool hasContent(const std::filesystem::path& file) {
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) && std::filesystem::file_size(file, ec) > 0 && !ec;
}

// A private directory for a copy, removed with what is in it.
class ScratchDirectory {
public:
    ScratchDirectory() {
        std::error_code ec;
        const auto base = std::filesystem::temp_directory_path(ec);
        std::random_device random;
        for (int attempt = 0; !ec && attempt < 8; ++attempt) {
            // create_directory is false for a name that is already taken.
            const auto candidate = base / ("tidelark-judge-" + std::to_string(random()));
            if (std::filesystem::create_directory(candidate, ec)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all, ec);
                path_ = candidate;
                return;
            }
        }
    }
    ~ScratchDirectory() {
        std::error_code ec;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ec);
        }
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A table file with the journal of a write cut off half-way. Opening it rolls
// the write back, and a rollback writes to the file; a file that may not be
// ours (another password, another program's database, a damaged copy) must
// not be written to. So the pair is judged on a copy first, a fresh copy for
// each key tried (the first try has already rolled its copy back). Empty
// optional when no copy could be made.
std::optional<Shape> judgeOnACopy(const std::filesystem::path& file, const std::filesystem::path& journal,
                                  const std::string& password, Keying keying) {
    ScratchDirectory scratch;
    if (scratch.path().empty()) {
        return std::nullopt;
    }
    const auto copy = scratch.path() / "table";
    std::error_code ec;
    std::filesystem::copy_file(file, copy, ec);
    if (!ec) {
        std::filesystem::copy_file(journal, ScheduleDatabase::journalOf(copy), ec);
    }
    if (ec) {
        return std::nullopt;
    }
    bool keyed = false;
    sqlite3* db = openKeyed(copy, password, keying, keyed);
    if (db == nullptr) {
        return std::nullopt;
    }
    const Shape shape = keyed ? inspect(db) : Shape::Foreign;
    sqlite3_close_v2(db);
    return shape;
}

// Whether SQLite would play the journal back at all: only a journal that
// begins with its magic number is. Any other leftover is deleted unplayed, so
// the table alone needs judging, and no copy of the pair.
bool journalHasValidHeader(const std::filesystem::path& journal) {
    static constexpr unsigned char kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::ifstream in(journal, std::ios::binary);
    char head[sizeof kMagic] = {};
    in.read(head, sizeof head);
    return in.gcount() == static_cast<std::streamsize>(sizeof head) && std::memcmp(head, kMagic, sizeof kMagic) == 0;
}

// "file:" URI of a path, for the open flags only a URI can carry.
std::string fileUri(const std::filesystem::path& file) {
    std::error_code ec;
    const std::string path = std::filesystem::absolute(file, ec).string();
    std::string uri = "file:";
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : path) {
        const auto b = static_cast<unsigned char>(c);
        if (std::isalnum(b) != 0 || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[b >> 4];
            uri += kHex[b & 0x0F];
        }
    }
    return uri;
}

// When no copy can be made (a full temp folder, TMPDIR naming a missing one):
// whether the file is ours, read in place without the journal and without
// writing anything. Only the key and the table's name are asked; the pages a
// cut-off write changed are the journal's business. Empty when it cannot be read.
std::optional<Shape> judgeInPlace(const std::filesystem::path& file, const std::string& password, Keying keying) {
    sqlite3* db = nullptr;
    const std::string uri = fileUri(file) + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return std::nullopt;
    }
    std::optional<Shape> shape;
    if (!applyKey(db, password, keying)) {
        shape = Shape::Foreign;
    } else {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*), sum(type = 'table' AND name = 'schedule') FROM sqlite_master", -1,
                               &raw, nullptr) != SQLITE_OK) {
            sqlite3_finalize(raw);
            shape = Shape::Foreign;
        } else {
            Statement count(raw);
            if (sqlite3_step(count.get()) != SQLITE_ROW) {
                shape = Shape::Foreign;
            } else if (sqlite3_column_int(count.get(), 0) == 0) {
                shape = Shape::Empty;
            } else {
                shape = sqlite3_column_int(count.get(), 1) == 1 ? Shape::Ours : Shape::Foreign;
            }
        }
    }
    sqlite3_close_v2(db);
    return shape;
}

// What judging found, and under which key.
struct Judgement {
    Shape shape;
    Keying keying;
};

// Judges with the raw key, and when that does not read the file, with the
// passphrase: a journal is read with the key its table was written with.
// Empty when a judge could not look at all.
template <typename Judge> std::optional<Judgement> judgeWithEitherKey(Judge judge) {
    std::optional<Judgement> judged;
    for (const Keying keying : kRawFirst) {
        const std::optional<Shape> shape = judge(keying);
        if (!shape) {
            return std::nullopt;
        }
        judged = Judgement{*shape, keying};
        if (*shape != Shape::Foreign) {
            break;
        }
    }
    return judged;
}

// A file opened in place, looked at, not yet written to (unless SQLite rolled
// back a journal that was judged first).
struct Opening {
    sqlite3* db = nullptr; // null when SQLite could not open the file at all
    Shape shape = Shape::Foreign;
    Keying keying = Keying::Raw;
};

// Opens the file with the first of the keys that reads it. Reading with a
// wrong key writes nothing, and a file that holds nothing reads the same
// under either key.
Opening openWithFirstKeyThatFits(const std::filesystem::path& file, const std::string& password,
                                 const std::array<Keying, 2>& keyings) {
    Opening opening;
    for (const Keying keying : keyings) {
        if (opening.db != nullptr) {
            sqlite3_close_v2(opening.db);
        }
        bool keyed = false;
        opening = Opening{openKeyed(file, password, keying, keyed), Shape::Foreign, keying};
        if (opening.db == nullptr) {
            break;
        }
        if (keyed) {
            opening.shape = inspect(opening.db);
        }
        if (opening.shape != Shape::Foreign) {
            break;
        }
    }
    return opening;
}

// Rekeys a table made before the raw key, open with the passphrase and seen
// to be ours (or to hold nothing), to the raw key: in place, in one
// transaction, SQLCipher writing every page again under the new key while the
// rollback journal keeps each page as it was on the disk. A process killed
// part-way leaves a hot journal that puts the old pages back, so the file
// opens the old way next time and is rekeyed then; a rekey that fails leaves
// the file as it was in the same way.
//
// SQLCipher 3 does not say whether a rekey took (sqlite3_rekey returns
// SQLITE_OK whatever happened), and after one that failed its connection may
// go on writing under the new key. So that connection is closed and the file
// opened afresh: with the raw key when the rekey took, the old way when not.
Opening rekeyToRaw(const std::filesystem::path& file, const std::string& password, sqlite3* old) {
    const std::string key = ScheduleDatabase::rawKeyOf(password);
    if (execute(old, "PRAGMA synchronous = FULL")) {
        sqlite3_rekey(old, key.data(), static_cast<int>(key.size()));
    }
    sqlite3_close_v2(old);
    // A rekey cut off by an error may leave its journal behind: the old pages,
    // rolled back under the key they were written with.
    return openWithFirstKeyThatFits(file, password,
                                    hasContent(ScheduleDatabase::journalOf(file)) ? kPassphraseFirst : kRawFirst);
}

// A copy made for judging lives for a few milliseconds; one much older was left
// by a process killed while it judged (a whole copy of a schedule).
void removeStaleJudgeCopies() {
    std::error_code ec;
    const auto base = std::filesystem::temp_directory_path(ec);
    if (ec) {
        return;
    }
    const auto now = std::filesystem::file_time_type::clock::now();
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code entryError;
        if (name.rfind("tidelark-judge-", 0) != 0 || !it->is_directory(entryError) || it->is_symlink(entryError)) {
            continue;
        }
        const auto written = std::filesystem::last_write_time(it->path(), entryError);
        if (!entryError && now - written > std::chrono::minutes(2)) {
            std::filesystem::remove_all(it->path(), entryError);
        }
    }
}

} // namespace

struct ScheduleDatabase::Impl {
    sqlite3* db = nullptr;
    int current = 1;
    Statement readRecord;
    Statement readWeekRows;
    std::array<Statement, kFieldCount> writeField;
    Statement append;
    Statement removeAll;

    ~Impl() { close(); }

    void close() {
        readRecord.reset();
        readWeekRows.reset();
        for (auto& statement : writeField) {
            statement.reset();
        }
        append.reset();
        removeAll.reset();
        if (db != nullptr) {
            sqlite3_close_v2(db);
            db = nullptr;
        }
    }

    sqlite3_stmt* prepared(Statement& slot, const std::string& sql) {
        if (!slot && db != nullptr) {
            sqlite3_stmt* raw = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
                sqlite3_finalize(raw);
                return nullptr;
            }
            slot.reset(raw);
        }
        return slot.get();
    }

    int recordCount() {
        Statement count;
        sqlite3_stmt* statement = prepared(count, "SELECT count(*) FROM schedule");
        if (statement == nullptr || sqlite3_step(statement) != SQLITE_ROW) {
            return -1;
        }
        return sqlite3_column_int(statement, 0);
    }

    bool appendRecord() {
        sqlite3_stmt* statement = prepared(append, "INSERT INTO schedule DEFAULT VALUES");
        if (statement == nullptr) {
            return false;
        }
        const int rc = sqlite3_step(statement);
        sqlite3_reset(statement);
        return rc == SQLITE_DONE;
    }

    // Brings the table up to 15 records in one transaction (a new file, or a
    // clear-all that was cut off before its appends were done).
    bool fillUp(int have) {
        if (!execute(db, "BEGIN IMMEDIATE")) {
            return false;
        }
        if (have < 0 && !execute(db, "CREATE TABLE schedule(record INTEGER PRIMARY KEY, day1 BLOB, day2 BLOB, "
                                     "day3 BLOB, day4 BLOB, day5 BLOB, day6 BLOB, day7 BLOB, on_top INTEGER, "
                                     "skin BLOB)")) {
            execute(db, "ROLLBACK");
            return false;
        }
        for (int n = have < 0 ? 0 : have; n < kRecordCount; ++n) {
            if (!appendRecord()) {
                execute(db, "ROLLBACK");
                return false;
            }
        }
        if (!execute(db, "COMMIT")) {
            execute(db, "ROLLBACK");
            return false;
        }
        return true;
    }

    // Steps the read statement onto the current record; null when there is no
    // such record. The caller resets the statement.
    sqlite3_stmt* seekCurrent() {
        if (current < 1) {
            return nullptr;
        }
        sqlite3_stmt* statement = prepared(readRecord, "SELECT day1, day2, day3, day4, day5, day6, day7, on_top, "
                                                       "skin FROM schedule ORDER BY record LIMIT 1 OFFSET ?1");
        if (statement == nullptr) {
            return nullptr;
        }
        sqlite3_bind_int(statement, 1, current - 1);
        if (sqlite3_step(statement) != SQLITE_ROW) {
            sqlite3_reset(statement);
            return nullptr;
        }
        return statement;
    }

    // Fields 1-7 of the first 15 records, in one statement: a reader that needs
    // a whole day or the whole week takes one lock and one look at the file
    // instead of fifteen or a hundred and five.
    WeekFields readWeek() {
        WeekFields week;
        sqlite3_stmt* statement = prepared(readWeekRows, "SELECT day1, day2, day3, day4, day5, day6, day7 FROM "
                                                         "schedule ORDER BY record LIMIT 15");
        if (statement == nullptr) {
            return week;
        }
        for (int record = 0; record < kRecordCount && sqlite3_step(statement) == SQLITE_ROW; ++record) {
            for (int day = 0; day < kDaysOfWeek; ++day) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, day));
                const int size = sqlite3_column_bytes(statement, day);
                if (bytes != nullptr) {
                    week[day][record].assign(bytes, static_cast<std::size_t>(size));
                }
            }
        }
        sqlite3_reset(statement);
        return week;
    }

    // Binds the value to ?1 and writes it into the current record.
    template <typename Bind> bool writeCurrent(int fieldNumber, Bind bind) {
        if (fieldNumber < 1 || fieldNumber > kFieldCount || current < 1) {
            return false;
        }
        const std::string sql = std::string("UPDATE schedule SET ") + kColumns[fieldNumber - 1] +
                                " = ?1 WHERE record = (SELECT record FROM schedule ORDER BY record LIMIT 1 OFFSET ?2)";
        sqlite3_stmt* statement = prepared(writeField[fieldNumber - 1], sql);
        if (statement == nullptr) {
            return false;
        }
        bool done = bind(statement) == SQLITE_OK && sqlite3_bind_int(statement, 2, current - 1) == SQLITE_OK &&
                    sqlite3_step(statement) == SQLITE_DONE && sqlite3_changes(db) == 1;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return done;
    }
};

ScheduleDatabase::ScheduleDatabase() : d(std::make_unique<Impl>()) {}

ScheduleDatabase::~ScheduleDatabase() = default;

std::string ScheduleDatabase::defaultPassword() {
    return "tarp4183";
}

std::string ScheduleDatabase::rawKeyOf(const std::string& password) {
    if (password == defaultPassword()) {
        return std::string(kDefaultRawKey);
    }
    // Only other passwords (the tests' foreign tables) pay for the derivation.
    std::array<unsigned char, 32> key{};
    if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                          reinterpret_cast<const unsigned char*>(kRawKeySalt.data()),
                          static_cast<int>(kRawKeySalt.size()), kRawKeyRounds, EVP_sha256(),
                          static_cast<int>(key.size()), key.data()) != 1) {
        return {}; // keys nothing: the file reads as unreadable
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "x'";
    for (const unsigned char b : key) {
        text += kHex[b >> 4];
        text += kHex[b & 0x0F];
    }
    text += '\'';
    return text;
}

std::filesystem::path ScheduleDatabase::journalOf(const std::filesystem::path& file) {
    auto journal = file;
    journal += "-journal";
    return journal;
}

ScheduleDatabase::OpenResult ScheduleDatabase::open(const std::filesystem::path& file, const std::string& password) {
    d->close();
    d->current = 1;

    std::error_code ec;
    const bool existed = std::filesystem::exists(file, ec);

    removeStaleJudgeCopies();
    std::array<Keying, 2> keyings = kRawFirst;
    if (existed && hasContent(journalOf(file))) {
        // A journal SQLite would play back is judged with the table on a copy;
        // one it would not (no valid header), or one no copy can be made of, is
        // judged in place, read-only, without the journal.
        std::optional<Judgement> judged;
        if (journalHasValidHeader(journalOf(file))) {
            judged = judgeWithEitherKey(
                [&](Keying keying) { return judgeOnACopy(file, journalOf(file), password, keying); });
        }
        if (!judged) {
            judged = judgeWithEitherKey([&](Keying keying) { return judgeInPlace(file, password, keying); });
        }
        if (judged && judged->shape == Shape::Foreign) {
            return OpenResult::Unreadable; // nothing was touched
        }
        // Ours, or past judging: SQLite rolls the journal back as for any table
        // of ours, first under the key that read it. (Judged in place, without
        // the journal, a table cut off in the middle of its rekey may read
        // under the new key and, once rolled back, only under the old one.)
        if (judged && judged->keying == Keying::Passphrase) {
            keyings = kPassphraseFirst;
        }
    }

    Opening opening = openWithFirstKeyThatFits(file, password, keyings);
    if (opening.db != nullptr && opening.keying == Keying::Passphrase &&
        (opening.shape == Shape::Ours || opening.shape == Shape::Empty)) {
        // A table made before the raw key, read cleanly: it is rekeyed once, so
        // that every later start opens it without deriving a key.
        opening = rekeyToRaw(file, password, opening.db);
    }
    sqlite3* db = opening.db;
    d->db = db;

    // A file we made ourselves and could not finish is taken away again, so
    // the next start begins afresh rather than finding half a table.
    const auto giveUp = [&](OpenResult result) {
        d->close();
        if (!existed) {
            std::filesystem::remove(file, ec);
        }
        return result;
    };

    if (db == nullptr) {
        return giveUp(OpenResult::Failed);
    }

    const Shape shape = opening.shape;
    if (shape == Shape::Busy) {
        // Locked is not damaged: the file stays where it is, as it is.
        return giveUp(OpenResult::Busy);
    }
    if (shape == Shape::Foreign) {
        // Nothing may touch a file we cannot read: it may be the teacher's
        // schedule under another password, or someone else's file.
        return giveUp(existed ? OpenResult::Unreadable : OpenResult::Failed);
    }
    if (!execute(db, "PRAGMA synchronous = FULL")) {
        return giveUp(OpenResult::Failed);
    }
    if (shape == Shape::Empty) {
        // A missing or zero-length file holds nothing that could be lost.
        if (!d->fillUp(-1)) {
            return giveUp(OpenResult::Failed);
        }
        return OpenResult::Created;
    }
    const int records = d->recordCount();
    if (records >= 0 && records < kRecordCount) {
        // Every reader counts on records 1 to 15; if topping up fails the
        // table is still read safely, the missing records reading empty.
        d->fillUp(records);
    }
    return OpenResult::Opened;
}

bool ScheduleDatabase::isOpen() const {
    return d->db != nullptr;
}

void ScheduleDatabase::close() {
    d->close();
}

void ScheduleDatabase::goToRecord(int record) {
    d->current = record;
}

int ScheduleDatabase::currentRecord() const {
    return d->current;
}

std::string ScheduleDatabase::readText(std::string_view fieldName) const {
    const int field = fieldNumberOf(fieldName);
    if (field == 0) {
        return {};
    }
    sqlite3_stmt* statement = d->seekCurrent();
    if (statement == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, field - 1));
    const int size = sqlite3_column_bytes(statement, field - 1);
    std::string text = bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
    sqlite3_reset(statement);
    return text;
}

int ScheduleDatabase::readNumber(std::string_view fieldName) const {
    const int field = fieldNumberOf(fieldName);
    if (field == 0) {
        return 0;
    }
    sqlite3_stmt* statement = d->seekCurrent();
    if (statement == nullptr) {
        return 0;
    }
    const int value = sqlite3_column_int(statement, field - 1);
    sqlite3_reset(statement);
    return value;
}

ScheduleDatabase::DayFields ScheduleDatabase::readDay(int weekday) {
    d->current = kRecordCount;
    if (weekday < 1 || weekday > kDaysOfWeek) {
        return {};
    }
    return std::move(d->readWeek()[weekday - 1]);
}

ScheduleDatabase::WeekFields ScheduleDatabase::readWeek() {
    d->current = kRecordCount;
    return d->readWeek();
}

bool ScheduleDatabase::writeText(int fieldNumber, std::string_view text) {
    return d->writeCurrent(fieldNumber, [text](sqlite3_stmt* statement) {
        // A non-null pointer keeps an empty text an empty BLOB rather than NULL.
        // The text outlives the statement's step, so SQLite need not copy it
        // (a null destructor is SQLITE_STATIC).
        return sqlite3_bind_blob(statement, 1, text.empty() ? "" : text.data(), static_cast<int>(text.size()), nullptr);
    });
}

bool ScheduleDatabase::writeNumber(int fieldNumber, int value) {
    return d->writeCurrent(fieldNumber,
                           [value](sqlite3_stmt* statement) { return sqlite3_bind_int(statement, 1, value); });
}

bool ScheduleDatabase::clearAll(std::string_view skinName, const std::vector<ExtraWrite>& extras) {
    // One transaction: a clear cut off part-way (a full disk, a power cut)
    // leaves the schedule as it was, never half of it.
    if (d->db == nullptr || !execute(d->db, "BEGIN IMMEDIATE")) {
        return false;
    }
    bool done = removeAllRecords();
    for (int n = 0; done && n < kRecordCount; ++n) {
        done = d->appendRecord();
    }
    d->current = 1;
    for (const ExtraWrite& e : extras) {
        done = done && putExtra(d->db, e.key, e.value);
    }
    done = done && writeText(kSkinField, skinName) && execute(d->db, "COMMIT");
    if (!done) {
        execute(d->db, "ROLLBACK");
    }
    return done;
}

bool ScheduleDatabase::removeAllRecords() {
    sqlite3_stmt* statement = d->prepared(d->removeAll, "DELETE FROM schedule");
    if (statement == nullptr) {
        return false;
    }
    const int rc = sqlite3_step(statement);
    sqlite3_reset(statement);
    return rc == SQLITE_DONE;
}

bool ScheduleDatabase::appendEmptyRecord() {
    return d->appendRecord();
}

// Special days, the bell offset and the weeks of alternating classes live in a second table of the same file,
//
//   extras(key TEXT PRIMARY KEY, value BLOB)
//
// made at its first write, so the schedule table keeps its layout and a file
// without extras reads as before.

bool ScheduleDatabase::writeFields(const std::vector<FieldWrite>& writes, const std::vector<ExtraWrite>& extras) {
    if (d->db == nullptr || !execute(d->db, "BEGIN IMMEDIATE")) {
        return false;
    }
    const int before = d->current;
    for (const FieldWrite& w : writes) {
        d->current = w.record;
        const std::string_view text = w.text;
        const bool written = d->writeCurrent(w.field, [text](sqlite3_stmt* statement) {
            return sqlite3_bind_blob(statement, 1, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                                     nullptr);
        });
        if (!written) {
            execute(d->db, "ROLLBACK");
            d->current = before;
            return false;
        }
    }
    for (const ExtraWrite& e : extras) {
        if (!putExtra(d->db, e.key, e.value)) {
            execute(d->db, "ROLLBACK");
            d->current = before;
            return false;
        }
    }
    if (!execute(d->db, "COMMIT")) {
        execute(d->db, "ROLLBACK");
        d->current = before;
        return false;
    }
    return true;
}

std::string ScheduleDatabase::readExtra(std::string_view key) const {
    if (d->db == nullptr) {
        return {};
    }
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(d->db, "SELECT value FROM extras WHERE key = ?1", -1, &raw, nullptr) != SQLITE_OK) {
        sqlite3_finalize(raw);
        return {}; // no extras written yet
    }
    Statement select(raw);
    // The key outlives the step, so SQLite need not copy it.
    sqlite3_bind_text(select.get(), 1, key.data(), static_cast<int>(key.size()), nullptr);
    if (sqlite3_step(select.get()) != SQLITE_ROW) {
        return {};
    }
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(select.get(), 0));
    const int size = sqlite3_column_bytes(select.get(), 0);
    return bytes == nullptr ? std::string() : std::string(bytes, static_cast<std::size_t>(size));
}

bool ScheduleDatabase::writeExtra(std::string_view key, std::string_view value) {
    if (d->db == nullptr || !execute(d->db, "BEGIN IMMEDIATE")) {
        return false;
    }
    if (!putExtra(d->db, key, value) || !execute(d->db, "COMMIT")) {
        execute(d->db, "ROLLBACK");
        return false;
    }
    return true;
}

} // namespace tidelark
