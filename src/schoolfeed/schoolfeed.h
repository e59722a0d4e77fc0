#pragma once

#include "calendar/specialdays.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tidelark {

// The school's feed: a folder of plain files on the school's own web server,
// signed by the school office, that every classroom computer follows. The index
// "feed.json" names each file with its size and SHA-256; "feed.json.sig" is an
// Ed25519 signature of the index. Nothing of it is used unless the signature
// verifies with the school's key and every file matches the index.

inline constexpr int kFeedFormatVersion = 1;
inline constexpr int kMinPollMinutes = 10;
inline constexpr int kDefaultPollMinutes = 30;

// Caps on what a feed may make a computer download and hold.
inline constexpr std::size_t kMaxIndexBytes = 64u * 1024u;
inline constexpr std::size_t kMaxSignatureBytes = 1024u;
inline constexpr std::size_t kMaxFeedFileBytes = 1024u * 1024u;
inline constexpr std::size_t kMaxFeedTotalBytes = 8u * 1024u * 1024u;
inline constexpr std::size_t kMaxPublicKeyBytes = 16u * 1024u;
// A folder of public keys holds one or two while a school moves to a new key; more is a mistake.
inline constexpr std::size_t kMaxPublicKeyFiles = 16u;

// Caps on what a valid feed may ask of a teacher: notices at once, the school's
// bell against the computers' clocks, and dates that belong to this school year.
inline constexpr std::size_t kMaxNotices = 100u;
inline constexpr int kMaxSchoolBellOffsetSeconds = 600;
inline constexpr std::size_t kMaxSchoolDays = 1000u;
inline constexpr int kSchoolDaysYearsAround = 2;

// A serial is a whole number JSON carries exactly.
inline constexpr long long kMaxFeedSerial = 9'007'199'254'740'991; // 2^53 - 1
// An index made further ahead of this computer's clock is refused: a wrong clock in the office.
inline constexpr long long kMaxMadeAheadSeconds = 24 * 60 * 60;
// One look at the server, every file included, ends by then.
inline constexpr std::chrono::milliseconds kFeedLookDeadline{120'000};

inline constexpr std::string_view kDaysFile = "days.json";
inline constexpr std::string_view kBellFile = "bell.json";
inline constexpr std::string_view kNoticesFile = "notices.json";
inline constexpr std::string_view kTimetablesFolder = "timetables/";

struct FeedFileEntry {
    std::string name; // relative to the feed's folder
    std::uint64_t size = 0;
    std::string sha256; // lower-case hex
};

struct FeedIndex {
    int version = 0;                 // the index's format, kFeedFormatVersion
    std::optional<long long> serial; // grows with every publication; none from the earlier publisher
    std::string made;                // as written, "2027-01-04T07:00:00+08:00"
    long long madeSeconds = 0;       // the same moment, seconds since 1970 UTC
    std::string expires;             // as written; empty when the index has none
    std::optional<long long> expiresSeconds;
    int intervalMinutes = kDefaultPollMinutes;
    std::vector<FeedFileEntry> files;

    const FeedFileEntry* find(std::string_view name) const;
};

// Problems are UTF-8 sentences for the log and for the teacher's dialog.
struct FeedIndexReading {
    std::optional<FeedIndex> index;
    std::string problem;
};
// The index as signed; a member named twice in any object is refused, since two
// readers could each take a different one.
FeedIndexReading parseFeedIndex(std::string_view json);

// The first member name that occurs twice in one object of a JSON text (escapes
// resolved, so "m\u0061de" is "made"), or nothing. The text must be valid JSON.
std::optional<std::string> duplicateJsonKey(std::string_view json);

// What this computer remembers of the last index it took, kept on its own beside
// the copy of the feed: a damaged copy must not let an older feed back in.
struct FeedGuard {
    std::optional<long long> serial;
    std::string made;
    long long madeSeconds = 0;
    std::string indexSha256;

    friend bool operator==(const FeedGuard&, const FeedGuard&) = default;
};
FeedGuard guardOf(const FeedIndex& index, std::string_view indexBytes);
std::string encodeFeedGuard(const FeedGuard& guard);
std::optional<FeedGuard> decodeFeedGuard(std::string_view bytes);
bool keepFeedGuard(const std::filesystem::path& file, const FeedGuard& guard);
std::optional<FeedGuard> readFeedGuard(const std::filesystem::path& file);

// Whether an index that verified may follow the one this computer took last.
enum class FeedSuccession {
    Newer,   // take it
    Same,    // the very index taken last
    Refused, // older, or the same serial with other content, or made too far ahead
};
struct FeedSuccessionVerdict {
    FeedSuccession succession = FeedSuccession::Refused;
    std::string problem; // why it was refused
};
// With serials on both sides the new one must be greater (equal: the same bytes
// only); a serial wins over none; no serial after one is an old feed replayed;
// without serials the times compare as moments. `held` null: nothing was taken yet.
// An index made more than a day after `nowSeconds` is refused whatever is held.
FeedSuccessionVerdict feedSuccession(const FeedGuard* held, const FeedIndex& candidate,
                                     std::string_view candidateIndexSha256, long long nowSeconds);

// "2027-01-04T07:00:00+08:00" (or "Z") as seconds since 1970 UTC; nothing without a zone.
std::optional<long long> parseFeedTime(std::string_view text);
// The computer's local time as seconds since 1970 UTC, to compare with the feed's times.
long long feedSecondsOf(const LocalDateTime& local);

// A file name the feed may use: relative, no "." or ".." step, no backslash,
// query or control characters.
bool isSafeFeedName(std::string_view name);
// Only these are fetched: the days, the bell, the notices and the timetables.
bool isUsedFeedName(std::string_view name);

std::string sha256Hex(std::string_view bytes);

// True when `signature` is the Ed25519 signature of `message` under a public key
// in `publicKeyPem` ("openssl pkey -pubout"): one key, or several one after another
// while the school moves to a new one; any of them is enough. Keys of any other
// type are passed over.
bool signatureVerifies(std::string_view message, std::string_view signature, std::string_view publicKeyPem);
// How many Ed25519 public keys the PEM text holds.
std::size_t ed25519KeyCount(std::string_view publicKeyPem);

// The school's public keys as `public_key` names them: a PEM file, or a folder of
// them (*.pub, *.pem), all put together. `problem` says why none can be used.
struct SchoolKeysReading {
    std::string pem;
    std::string problem;
};
SchoolKeysReading readSchoolKeys(const std::filesystem::path& fileOrFolder);

// A name as the teacher is shown it, without the controls that turn text around
// (U+200E/F, U+202A-202E, U+2066-2069): a file named to look like another.
std::string withoutBidiControls(std::string_view utf8);

// days.json: {"year": 2027, "days": [{"name": "春节", "date": "2027-02-06", "isOffDay": true}, ...]}.
// An off day is a holiday; a working day takes the classes of its "follows"
// weekday, else Friday's on a Saturday or Sunday, else its own (no rule at all).
// At most kMaxSchoolDays dates, each within kSchoolDaysYearsAround years of `thisYear`.
struct SchoolDaysReading {
    std::optional<SpecialDays> days;
    std::string problem;
};
SchoolDaysReading parseSchoolDays(std::string_view json, int thisYear);

// bell.json: {"offset": 90} or a bare 90, seconds the bell rings after the computer's
// clock, within ±kMaxSchoolBellOffsetSeconds.
std::optional<int> parseBellOffset(std::string_view json);

// notices.json: {"notices": [{"text": "…", "from": "2027-01-04T07:30:00+08:00",
// "until": "2027-01-04T12:00:00+08:00"}, ...]}: short notices, each shown once
// when its time comes.
struct SchoolNotice {
    std::string text; // UTF-8
    std::string from; // as written
    long long fromSeconds = 0;
    long long untilSeconds = 0;

    // What tells a notice from every other: its start and its words.
    std::string key() const;
    friend bool operator==(const SchoolNotice&, const SchoolNotice&) = default;
};
struct SchoolNoticesReading {
    std::optional<std::vector<SchoolNotice>> notices;
    std::string problem;
};
// At most kMaxNotices of them.
SchoolNoticesReading parseNotices(std::string_view json);
// The notices whose time has come by `nowSeconds` and not yet gone, and that were
// not shown yet, in the order of the file.
std::vector<SchoolNotice> noticesDue(const std::vector<SchoolNotice>& notices, long long nowSeconds,
                                     const std::set<std::string>& shown);

// A feed as this computer keeps it: the signed index with its signature, the
// files it names (only those used, each checked), and the index's validators
// for the next conditional request.
struct SchoolFeedCopy {
    std::string index;
    std::string signature;
    std::map<std::string, std::string> files;
    std::string etag;
    std::string lastModified;

    friend bool operator==(const SchoolFeedCopy&, const SchoolFeedCopy&) = default;
};

// What a verified copy says.
struct SchoolFeedContent {
    FeedIndex index;
    std::optional<SpecialDays> days;                   // no days.json: none
    std::optional<int> bellOffset;                     // no bell.json: none
    std::vector<std::string> timetables;               // names under timetables/
    std::map<std::string, std::string> timetableBytes; // by name, as checked
    std::vector<SchoolNotice> notices;
};

struct FeedVerdict {
    std::optional<SchoolFeedContent> content;
    std::string problem;
};

// The whole trust check of a copy: the signature over the index, the index's
// form, every used file present with its size and SHA-256, the days, the bell
// and the notices readable and within their caps (the days' years around the
// computer's year at `nowSeconds`). Whether it may follow the feed held is
// feedSuccession's to say.
FeedVerdict verifyFeedCopy(const SchoolFeedCopy& copy, std::string_view publicKeyPem, long long nowSeconds);
// The computer's local year at a moment.
int localYearAt(long long nowSeconds);

// The kept copy's file, written atomically: the old copy stays whole until the
// new one is on the disk.
std::string encodeFeedCopy(const SchoolFeedCopy& copy);
std::optional<SchoolFeedCopy> decodeFeedCopy(std::string_view bytes);
bool keepFeedCopy(const std::filesystem::path& file, const SchoolFeedCopy& copy);
std::optional<SchoolFeedCopy> readKeptFeedCopy(const std::filesystem::path& file);

// The keys of the notices already shown, one a line, kept atomically beside the feed.
std::set<std::string> readShownNotices(const std::filesystem::path& file);
bool keepShownNotices(const std::filesystem::path& file, const std::set<std::string>& keys);

// The wait before the next poll: the interval (at least kMinPollMinutes) spread
// by ±20 % with `unitRandom` in [0, 1), so a school's computers, switched on
// together at eight, do not all ask in the same second.
std::chrono::milliseconds nextPollDelay(int intervalMinutes, double unitRandom);

// The address of a file in the feed's folder.
std::string feedFileUrl(const std::string& feedBase, std::string_view name);

} // namespace tidelark
