/*
 * Decides whether a school's signed feed is taken, and keeps what was taken. verifyFeedCopy checks
 * the signature over the exact index bytes against any Ed25519 key the school's PEM text holds. It
 * then parses the index strictly and matches each used file against the size and SHA-256 the index
 * lists, before days.json, bell.json and notices.json are parsed into SchoolFeedContent.
 * feedSuccession compares a verified index with a FeedGuard that records the last accepted one, so
 * an older or conflicting feed is refused. Copies, guards and the keys of shown notices are
 * written through replaceFileDurably and read back with size caps.
 */
#include "schoolfeed/schoolfeed.h"

#include "platform/durablefile.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <system_error>

namespace tidelark {

namespace {

// The explicit length keeps embedded NUL bytes, which a C-string conversion would cut off.
QByteArray bytesOf(std::string_view s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

std::string stringOf(const QByteArray& b) {
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Any parse error gives nothing, so callers treat broken JSON and a missing file alike.
std::optional<QJsonDocument> jsonOf(std::string_view text) {
    QJsonParseError error{};
    QJsonDocument doc = QJsonDocument::fromJson(bytesOf(text), &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return doc;
}

// Only lowercase is accepted, so a hash compares equal to sha256Hex output byte for byte.
bool isLowerHex(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A whole number held in a JSON value, within [low, high].
std::optional<long long> wholeNumber(const QJsonValue& v, double low, double high) {
    // JSON numbers reach Qt as doubles, so a whole number is a double with no fraction: 2.5 fails
    // the floor test, and 3.0 becomes 3.
    if (!v.isDouble()) {
        return std::nullopt;
    }
    const double d = v.toDouble();
    if (d < low || d > high || std::floor(d) != d) {
        return std::nullopt;
    }
    return static_cast<long long>(d);
}

// The deleters let unique_ptr free each OpenSSL object on every return path.
struct PkeyDeleter {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// No key is looked for past this many blocks of PEM text.
constexpr int kMaxPemBlocks = 64;

// Calls `use` with each Ed25519 public key in the PEM text, in order, until it returns true.
template <typename Use> bool anyEd25519Key(std::string_view pem, Use use) {
    // The cap allows each of kMaxPublicKeyFiles files at its own cap, plus the newline
    // readSchoolKeys adds after each one.
    if (pem.empty() || pem.size() > (kMaxPublicKeyBytes + 1) * kMaxPublicKeyFiles) {
        return false;
    }
    const std::unique_ptr<BIO, BioDeleter> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return false;
    }
    bool found = false;
    for (int block = 0; block < kMaxPemBlocks && !found; ++block) {
        // The pending byte count before the read tells a failed read that used up a non-key block,
        // so the loop goes on, from one that used up nothing, so the loop stops.
        const auto before = BIO_pending(bio.get());
        const std::unique_ptr<EVP_PKEY, PkeyDeleter> key(PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr));
        if (key) {
            // Once `use` returns true the loop ends, so a later key is never tried.
            found = EVP_PKEY_get_id(key.get()) == EVP_PKEY_ED25519 && use(key.get());
        } else if (BIO_pending(bio.get()) >= before || BIO_pending(bio.get()) <= 0) {
            break; // no further block
        }
        // A block that is no public key, or a key of another kind, is passed over.
    }
    // What OpenSSL noted about the blocks passed over must not reach the next user of this thread.
    ERR_clear_error();
    return found;
}

// The one-shot EVP_DigestVerify is used because Ed25519 in OpenSSL does not take the streaming
// update calls.
bool verifiesWith(EVP_PKEY* key, std::string_view message, std::string_view signature) {
    const std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    // Ed25519 hashes the message itself: no digest is named.
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1) {
        return false;
    }
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// A file's first `cap` + 1 bytes at most; nothing when it cannot be read.
std::optional<std::string> readCapped(const std::filesystem::path& file, std::size_t cap) {
    // The read stops at cap + 1 bytes, so a caller sees a file over the cap as a size above `cap`
    // without reading all of it.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes(cap + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (in.bad()) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A JSON string token starting at `at` (its opening quote), escapes resolved;
// `at` is left after the closing quote.
QString jsonStringAt(std::string_view json, std::size_t& at) {
    // Plain bytes are gathered into runs and decoded as UTF-8 together, so a multibyte character
    // is never split. A run is flushed before each escape, and runStart moves past it.
    QString out;
    std::size_t runStart = ++at;
    const auto flushRun = [&](std::size_t end) {
        out += QString::fromUtf8(json.data() + runStart, static_cast<qsizetype>(end - runStart));
    };
    while (at < json.size() && json[at] != '"') {
        if (json[at] != '\\') {
            ++at;
            continue;
        }
        flushRun(at);
        // An escape at the very end of the text reads as NUL rather than past the buffer.
        const char e = at + 1 < json.size() ? json[at + 1] : '\0';
        if (e == 'u' && at + 6 <= json.size()) {
            bool ok = false;
            const ushort unit =
                QString::fromLatin1(json.data() + at + 2, 4).toUShort(&ok, 16); // surrogates stay two units
            out += QChar(unit);
            at += 6;
        } else {
            static constexpr std::string_view kFrom = "\"\\/bfnrt";
            static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
            const std::size_t which = kFrom.find(e);
            // An escape letter not in the table is kept as itself.
            out += QLatin1Char(which == std::string_view::npos ? e : kTo[which]);
            at += 2;
        }
        runStart = at;
    }
    // For a string with no closing quote, the last run ends at the end of the text and `at` moves
    // past it, which ends the caller's scan.
    flushRun(std::min(at, json.size()));
    ++at;
    return out;
}

} // namespace

// The search is linear, and parseFeedIndex calls it once per entry to catch a duplicate name
// before the entry is added.
const FeedFileEntry* FeedIndex::find(std::string_view name) const {
    for (const FeedFileEntry& f : files) {
        if (f.name == name) {
            return &f;
        }
    }
    return nullptr;
}

// Qt reads a zoneless time as local time, which would give a different instant on each computer.
std::optional<long long> parseFeedTime(std::string_view text) {
    const QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // A time without a zone would mean something else on every computer.
    const bool zoned = s.endsWith(QLatin1Char('Z')) ||
                       (s.size() > 6 && (s[s.size() - 6] == QLatin1Char('+') || s[s.size() - 6] == QLatin1Char('-')));
    // At least 20 characters with 'T' at index 10 needs a full date, 'T', and a time of day with
    // seconds before the zone.
    if (!zoned || s.size() < 20 || s[10] != QLatin1Char('T')) {
        return std::nullopt;
    }
    const QDateTime t = QDateTime::fromString(s, Qt::ISODate);
    if (!t.isValid()) {
        return std::nullopt;
    }
    return t.toSecsSinceEpoch();
}

// The teacher's local wall-clock time becomes epoch seconds in this computer's time zone, the same
// scale parseFeedTime uses.
long long feedSecondsOf(const LocalDateTime& local) {
    return QDateTime(QDate(local.year, local.month, local.day), QTime(local.hour, local.minute, local.second),
                     Qt::LocalTime)
        .toSecsSinceEpoch();
}

// The name goes into a URL and a path below the feed folder, so URL-special characters,
// backslashes and control bytes are refused.
bool isSafeFeedName(std::string_view name) {
    if (name.empty() || name.size() > 200 || name.front() == '/') {
        return false;
    }
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '\\' || c == '?' || c == '#' || c == '%' || c == ':') {
            return false;
        }
    }
    // Each slash-separated step must be non-empty and not "." or "..". "a/b" passes, while "a//b",
    // "a/" and "a/../b" fail. The loop ends when start moves past the end.
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string_view step = name.substr(start, end - start);
        if (step.empty() || step == "." || step == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Only the three fixed files and timetables lying directly in the timetables folder with a YAML
// extension count. A deeper path such as one in a subfolder is passed over.
bool isUsedFeedName(std::string_view name) {
    if (name == kDaysFile || name == kBellFile || name == kNoticesFile) {
        return true;
    }
    if (!name.starts_with(kTimetablesFolder)) {
        return false;
    }
    const std::string_view rest = name.substr(kTimetablesFolder.size());
    return rest.find('/') == std::string_view::npos && (rest.ends_with(".yaml") || rest.ends_with(".yml"));
}

// The checks run in a fixed order, and the first failure sets the one problem the caller sees.
// Every listed entry is checked, used or not.
FeedIndexReading parseFeedIndex(std::string_view json) {
    FeedIndexReading reading;
    const auto doc = jsonOf(json);
    if (!doc || !doc->isObject()) {
        reading.problem = "feed.json 不是有效的 JSON 对象";
        return reading;
    }
    // The parsed object keeps one value per key, so a repeated key can only be seen in the raw
    // text.
    if (const auto twice = duplicateJsonKey(json)) {
        reading.problem = "feed.json 中的键重复：" + *twice;
        return reading;
    }
    const QJsonObject o = doc->object();
    FeedIndex index;
    // A version must be a whole number even when it is not 1, so 1.5 is refused like 2.
    const auto version = wholeNumber(o.value(QLatin1String("version")), 0, 1e6);
    if (!version || *version != kFeedFormatVersion) {
        reading.problem = "feed.json 的格式版本不是 1";
        return reading;
    }
    index.version = static_cast<int>(*version);
    const QJsonValue made = o.value(QLatin1String("made"));
    const auto madeSeconds = made.isString() ? parseFeedTime(made.toString().toStdString()) : std::nullopt;
    if (!madeSeconds) {
        reading.problem = "feed.json 的 made 不是带时区的时间";
        return reading;
    }
    index.made = made.toString().toStdString();
    index.madeSeconds = *madeSeconds;
    // Both are new with the publisher that counts its publications; an index without them still reads.
    if (o.contains(QLatin1String("serial"))) {
        // A present but invalid serial refuses the whole index rather than being dropped.
        index.serial = wholeNumber(o.value(QLatin1String("serial")), 1, static_cast<double>(kMaxFeedSerial));
        if (!index.serial) {
            reading.problem = "feed.json 的 serial 不是 1 到 " + std::to_string(kMaxFeedSerial) + " 之间的整数";
            return reading;
        }
    }
    if (o.contains(QLatin1String("expires"))) {
        const QJsonValue expires = o.value(QLatin1String("expires"));
        index.expiresSeconds = expires.isString() ? parseFeedTime(expires.toString().toStdString()) : std::nullopt;
        if (!index.expiresSeconds) {
            reading.problem = "feed.json 的 expires 不是带时区的时间";
            return reading;
        }
        index.expires = expires.toString().toStdString();
    }
    if (o.contains(QLatin1String("interval"))) {
        const auto minutes = wholeNumber(o.value(QLatin1String("interval")), 0, 7 * 24 * 60);
        if (!minutes) {
            reading.problem = "feed.json 的 interval 不是分钟数";
            return reading;
        }
        // The school may ask for less; the computers still never poll more often.
        index.intervalMinutes = std::max(static_cast<int>(*minutes), kMinPollMinutes);
    }
    const QJsonValue files = o.value(QLatin1String("files"));
    if (!files.isArray()) {
        reading.problem = "feed.json 没有 files 列表";
        return reading;
    }
    for (const QJsonValue& f : files.toArray()) {
        const QJsonObject e = f.toObject();
        FeedFileEntry entry;
        entry.name = e.value(QLatin1String("name")).toString().toStdString();
        // 9e15 stays below 2^53, so the double holds the size exactly before the cast.
        const auto size = wholeNumber(e.value(QLatin1String("size")), 0, 9e15);
        entry.sha256 = e.value(QLatin1String("sha256")).toString().toStdString();
        if (!isSafeFeedName(entry.name) || !size || entry.sha256.size() != 64 || !isLowerHex(entry.sha256)) {
            reading.problem = "feed.json 中的文件条目无效：" + entry.name;
            return reading;
        }
        // A second entry with the same name would make the size and hash checks ambiguous.
        if (index.find(entry.name) != nullptr) {
            reading.problem = "feed.json 中的文件重复：" + entry.name;
            return reading;
        }
        entry.size = static_cast<std::uint64_t>(*size);
        index.files.push_back(std::move(entry));
    }
    reading.index = std::move(index);
    return reading;
}

// This runs only on text that jsonOf already accepted, so the scan can rely on balanced brackets
// and whole strings. Brackets inside a string are skipped along with the string.
std::optional<std::string> duplicateJsonKey(std::string_view json) {
    // One frame per open object or array; an object's names so far, and whether a name comes next.
    struct Frame {
        bool object = false;
        bool nameNext = false;
        std::set<QString> names;
    };
    std::vector<Frame> open;
    std::size_t at = 0;
    while (at < json.size()) {
        const char c = json[at];
        if (c == '"') {
            // Only the first string after '{' or after a comma in an object is a name. For
            // {"a":"a"}, the value "a" arrives with nameNext false and is not counted.
            const bool isName = !open.empty() && open.back().object && open.back().nameNext;
            const QString text = jsonStringAt(json, at);
            if (isName) {
                open.back().nameNext = false;
                // Names are compared per object. {"a":{"a":1}} passes, while {"a":1,"a":2} returns
                // "a".
                if (!open.back().names.insert(text).second) {
                    return text.toStdString();
                }
            }
            continue;
        }
        if (c == '{' || c == '[') {
            // An object starts out expecting a name and an array never does, so brace
            // initialisation sets both flags from the same test.
            open.push_back(Frame{c == '{', c == '{', {}});
        } else if ((c == '}' || c == ']') && !open.empty()) {
            open.pop_back();
        } else if (c == ',' && !open.empty() && open.back().object) {
            open.back().nameNext = true;
        }
        ++at;
    }
    return std::nullopt;
}

// The guard hashes the exact index bytes, so any change to the signed text counts as different
// content even when serial and made stay the same.
FeedGuard guardOf(const FeedIndex& index, std::string_view indexBytes) {
    return FeedGuard{index.serial, index.made, index.madeSeconds, sha256Hex(indexBytes)};
}

// The serial is left out when absent, which decodeFeedGuard reads back as absent. The trailing
// newline ends the file.
std::string encodeFeedGuard(const FeedGuard& guard) {
    QJsonObject o;
    if (guard.serial) {
        o.insert(QLatin1String("serial"), static_cast<qint64>(*guard.serial));
    }
    o.insert(QLatin1String("made"), QString::fromStdString(guard.made));
    o.insert(QLatin1String("sha256"), QString::fromStdString(guard.indexSha256));
    return stringOf(QJsonDocument(o).toJson(QJsonDocument::Compact)) + "\n";
}

std::optional<FeedGuard> decodeFeedGuard(std::string_view bytes) {
    const auto doc = jsonOf(bytes);
    if (!doc || !doc->isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = doc->object();
    FeedGuard guard;
    // A guard with a broken serial or made is not trusted at all, and the caller gets nothing.
    if (o.contains(QLatin1String("serial"))) {
        guard.serial = wholeNumber(o.value(QLatin1String("serial")), 1, static_cast<double>(kMaxFeedSerial));
        if (!guard.serial) {
            return std::nullopt;
        }
    }
    guard.made = o.value(QLatin1String("made")).toString().toStdString();
    guard.indexSha256 = o.value(QLatin1String("sha256")).toString().toStdString();
    const auto made = parseFeedTime(guard.made);
    if (!made || guard.indexSha256.size() != 64 || !isLowerHex(guard.indexSha256)) {
        return std::nullopt;
    }
    guard.madeSeconds = *made;
    return guard;
}

bool keepFeedGuard(const std::filesystem::path& file, const FeedGuard& guard) {
    return replaceFileDurably(file, encodeFeedGuard(guard), ".new");
}

std::optional<FeedGuard> readFeedGuard(const std::filesystem::path& file) {
    // Guard files are small, so a file over 4096 bytes gives nothing rather than a cut-off parse.
    const auto bytes = readCapped(file, 4096);
    return bytes && bytes->size() <= 4096 ? decodeFeedGuard(*bytes) : std::nullopt;
}

FeedSuccessionVerdict feedSuccession(const FeedGuard* held, const FeedIndex& candidate,
                                     std::string_view candidateIndexSha256, long long nowSeconds) {
    const auto refused = [](std::string problem) {
        return FeedSuccessionVerdict{FeedSuccession::Refused, std::move(problem)};
    };
    // Identical index bytes count as Same before any other test, so re-fetching the held feed is
    // never refused, even when its made is ahead of this clock.
    if (held != nullptr && candidateIndexSha256 == held->indexSha256) {
        return {FeedSuccession::Same, {}};
    }
    // The made time may be at most kMaxMadeAheadSeconds ahead of this clock.
    if (candidate.madeSeconds - nowSeconds > kMaxMadeAheadSeconds) {
        // Taken, it would hold every correct feed off until the day came.
        return refused("feed.json 的时间（" + candidate.made +
                       "）比这台电脑的时间超前一天以上，已拒收；请检查发布数据的电脑和这台电脑的时钟");
    }
    if (held == nullptr) {
        return {FeedSuccession::Newer, {}};
    }
    // When both have serials, only the serials count. With held 5, candidate 6 is Newer, another
    // index with 5 is refused, and 4 is refused as old.
    if (candidate.serial && held->serial) {
        if (*candidate.serial > *held->serial) {
            return {FeedSuccession::Newer, {}};
        }
        if (*candidate.serial == *held->serial) {
            return refused("feed.json 的编号（" + std::to_string(*candidate.serial) +
                           "）与已有的相同，内容却不同，已拒收");
        }
        return refused("feed.json 的编号（" + std::to_string(*candidate.serial) + "）小于已有的（" +
                       std::to_string(*held->serial) + "），是旧的数据，已忽略");
    }
    if (candidate.serial) {
        return {FeedSuccession::Newer, {}}; // the counting publisher takes over from the earlier one
    }
    if (held->serial) {
        return refused("feed.json 没有编号，而已有的数据有编号（" + std::to_string(*held->serial) +
                       "），是旧的数据，已忽略");
    }
    // Without serials the made times decide. An equal made with different bytes passes as Newer,
    // since only an earlier one is refused.
    if (candidate.madeSeconds < held->madeSeconds) {
        return refused("feed.json 的时间（" + candidate.made + "）早于已有的（" + held->made +
                       "），是旧的数据，已忽略");
    }
    return {FeedSuccession::Newer, {}};
}

std::string sha256Hex(std::string_view bytes) {
    // Each digest byte becomes two lowercase hex digits, so 0xA3 gives "a3" and SHA-256 gives 64
    // characters. An empty string means the digest failed, and it never matches a valid listed
    // hash.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        return {};
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0x0F];
    }
    return out;
}

bool signatureVerifies(std::string_view message, std::string_view signature, std::string_view publicKeyPem) {
    if (signature.empty()) {
        return false;
    }
    // Any Ed25519 key in the PEM text may sign, so a feed signed with either the old or the new
    // key verifies while both are installed.
    return anyEd25519Key(publicKeyPem, [&](EVP_PKEY* key) { return verifiesWith(key, message, signature); });
}

std::size_t ed25519KeyCount(std::string_view publicKeyPem) {
    std::size_t count = 0;
    // The callback returns false so that the walk visits every key, up to kMaxPemBlocks blocks.
    anyEd25519Key(publicKeyPem, [&](EVP_PKEY*) {
        ++count;
        return false;
    });
    return count;
}

SchoolKeysReading readSchoolKeys(const std::filesystem::path& fileOrFolder) {
    SchoolKeysReading reading;
    const std::string where = fileOrFolder.string();
    std::error_code error;
    // status follows symbolic links, so a link to a key file or folder is read through.
    const auto status = std::filesystem::status(fileOrFolder, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        reading.problem = "找不到学校公钥文件 " + where;
        return reading;
    }
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(status)) {
        // While a school moves to a new key, the old and the new lie side by side.
        for (const auto& entry : std::filesystem::directory_iterator(fileOrFolder, error)) {
            const auto extension = entry.path().extension();
            std::error_code kind; // a link to nowhere is passed over
            if ((extension == ".pub" || extension == ".pem") && entry.is_regular_file(kind)) {
                files.push_back(entry.path());
            }
        }
        if (error) {
            reading.problem = "无法读取学校公钥文件夹 " + where;
            return reading;
        }
        if (files.empty()) {
            reading.problem = "学校公钥文件夹 " + where + " 中没有公钥文件（*.pub 或 *.pem）";
            return reading;
        }
        if (files.size() > kMaxPublicKeyFiles) {
            reading.problem = "学校公钥文件夹 " + where + " 中的文件超过 " + std::to_string(kMaxPublicKeyFiles) + " 个";
            return reading;
        }
        // Sorting makes the order of keys in the joined PEM text the same on every computer,
        // whatever order the directory listing gives.
        std::sort(files.begin(), files.end());
    } else {
        files.push_back(fileOrFolder);
    }
    bool anyRead = false;
    for (const auto& file : files) {
        // A file over the cap is left out of the PEM text, but it still counts as read.
        const auto pem = readCapped(file, kMaxPublicKeyBytes);
        if (pem && pem->size() <= kMaxPublicKeyBytes) {
            reading.pem += *pem + "\n";
        }
        anyRead = anyRead || pem.has_value();
    }
    if (!anyRead) {
        reading.problem = "无法读取学校公钥文件 " + where;
    } else if (ed25519KeyCount(reading.pem) == 0) {
        reading.problem = "公钥文件不是 Ed25519 公钥";
    }
    // On any problem the PEM text is emptied, so a caller never verifies with keys from a reading
    // that failed.
    if (!reading.problem.empty()) {
        reading.pem.clear();
    }
    return reading;
}

// Bidirectional control characters can reorder displayed text, so they are removed from text shown
// to the teacher.
std::string withoutBidiControls(std::string_view utf8) {
    // U+200E/F are E2 80 8E/8F, U+202A-202E are E2 80 AA-AE, U+2066-2069 are E2 81 A6-A9.
    const auto isControlAt = [&](std::size_t i) {
        if (i + 2 >= utf8.size() || static_cast<unsigned char>(utf8[i]) != 0xE2) {
            return false;
        }
        const auto second = static_cast<unsigned char>(utf8[i + 1]);
        const auto third = static_cast<unsigned char>(utf8[i + 2]);
        return (second == 0x80 && (third == 0x8E || third == 0x8F || (third >= 0xAA && third <= 0xAE))) ||
               (second == 0x81 && third >= 0xA6 && third <= 0xA9);
    };
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (isControlAt(i)) {
            // Skipping two more bytes, plus the loop's own step, drops the whole three-byte
            // character.
            i += 2;
        } else {
            out += utf8[i];
        }
    }
    return out;
}

SchoolDaysReading parseSchoolDays(std::string_view json, int thisYear) {
    SchoolDaysReading reading;
    const auto doc = jsonOf(json);
    // A missing or non-object document and a missing days key all give the same problem.
    const QJsonValue list = doc && doc->isObject() ? doc->object().value(QLatin1String("days")) : QJsonValue();
    if (!list.isArray()) {
        reading.problem = "days.json 没有 days 列表";
        return reading;
    }
    const QJsonArray entries = list.toArray();
    if (static_cast<std::size_t>(entries.size()) > kMaxSchoolDays) {
        reading.problem = "days.json 中的日期超过 " + std::to_string(kMaxSchoolDays) + " 个";
        return reading;
    }
    std::vector<DayRule> rules;
    rules.reserve(static_cast<std::size_t>(entries.size()));
    for (const QJsonValue& v : entries) {
        const QJsonObject d = v.toObject();
        const auto date = CalendarDate::parse(d.value(QLatin1String("date")).toString().toStdString());
        const QJsonValue off = d.value(QLatin1String("isOffDay"));
        if (!date || !off.isBool()) {
            reading.problem = "days.json 中的日期无效：" + d.value(QLatin1String("date")).toString().toStdString();
            return reading;
        }
        // The year window is checked against thisYear, which verifyFeedCopy takes from the local
        // clock.
        if (std::abs(date->year - thisYear) > kSchoolDaysYearsAround) {
            reading.problem = "days.json 中的日期 " + date->text() + " 不在今年前后 " +
                              std::to_string(kSchoolDaysYearsAround) + " 年之内";
            return reading;
        }
        int classesOf = SpecialDay::kHoliday;
        if (!off.toBool()) {
            const int weekday = date->weekday();
            // A working day with no follows takes its own weekday's classes, except that weekday 6
            // or 7 takes weekday 5's. An explicit follows from 1 to 7 overrides this.
            classesOf = weekday >= 6 ? 5 : weekday;
            if (d.contains(QLatin1String("follows"))) {
                const auto follows = wholeNumber(d.value(QLatin1String("follows")), 1, 7);
                if (!follows) {
                    reading.problem = "days.json 中 " + date->text() + " 的 follows 不是1到7";
                    return reading;
                }
                classesOf = static_cast<int>(*follows);
            }
        }
        // A working day that takes its own weekday's classes is no special day.
        rules.push_back({*date, classesOf});
    }
    reading.days = withRules({}, std::move(rules));
    return reading;
}

std::optional<int> parseBellOffset(std::string_view json) {
    const auto doc = jsonOf(json);
    QJsonValue v;
    if (doc && doc->isObject()) {
        v = doc->object().value(QLatin1String("offset"));
    } else {
        // A bare number is a JSON text of its own.
        const auto wrapped = jsonOf("[" + std::string(json) + "]");
        if (wrapped && wrapped->isArray() && wrapped->array().size() == 1) {
            v = wrapped->array().at(0);
        }
    }
    const auto seconds = wholeNumber(v, -kMaxSchoolBellOffsetSeconds, kMaxSchoolBellOffsetSeconds);
    if (!seconds) {
        return std::nullopt;
    }
    return static_cast<int>(*seconds);
}

int localYearAt(long long nowSeconds) {
    return QDateTime::fromSecsSinceEpoch(nowSeconds, Qt::LocalTime).date().year();
}

FeedVerdict verifyFeedCopy(const SchoolFeedCopy& copy, std::string_view publicKeyPem, long long nowSeconds) {
    FeedVerdict verdict;
    // The signature is checked over the raw index bytes before anything in the index is parsed or
    // believed.
    if (!signatureVerifies(copy.index, copy.signature, publicKeyPem)) {
        verdict.problem = "feed.json 的签名无法用学校的公钥验证";
        return verdict;
    }
    FeedIndexReading reading = parseFeedIndex(copy.index);
    if (!reading.index) {
        verdict.problem = reading.problem;
        return verdict;
    }
    SchoolFeedContent content;
    content.index = std::move(*reading.index);
    std::size_t expected = 0;
    for (const FeedFileEntry& entry : content.index.files) {
        if (!isUsedFeedName(entry.name)) {
            continue;
        }
        ++expected;
        const auto file = copy.files.find(entry.name);
        if (file == copy.files.end()) {
            verdict.problem = entry.name + " 缺失";
            return verdict;
        }
        // The size is compared before the hash, so a wrong-sized file fails without hashing it.
        if (file->second.size() != entry.size) {
            verdict.problem = entry.name + " 的大小与 feed.json 不符";
            return verdict;
        }
        if (sha256Hex(file->second) != entry.sha256) {
            verdict.problem = entry.name + " 的 SHA-256 与 feed.json 不符";
            return verdict;
        }
        if (entry.name.starts_with(kTimetablesFolder)) {
            content.timetables.push_back(entry.name);
            content.timetableBytes.emplace(entry.name, file->second);
        }
    }
    // Index names are unique and map keys are unique, so a count equal to the number of used
    // entries, all of which were found, means the copy holds those files and nothing else.
    if (copy.files.size() != expected) {
        verdict.problem = "数据中有 feed.json 未列出的文件";
        return verdict;
    }
    // Each of the three content files is optional, but one that is present and broken refuses the
    // whole feed.
    if (const auto days = copy.files.find(std::string(kDaysFile)); days != copy.files.end()) {
        SchoolDaysReading d = parseSchoolDays(days->second, localYearAt(nowSeconds));
        if (!d.days) {
            verdict.problem = d.problem;
            return verdict;
        }
        content.days = std::move(d.days);
    }
    if (const auto bell = copy.files.find(std::string(kBellFile)); bell != copy.files.end()) {
        content.bellOffset = parseBellOffset(bell->second);
        if (!content.bellOffset) {
            verdict.problem = "bell.json 不是 -" + std::to_string(kMaxSchoolBellOffsetSeconds) + " 到 " +
                              std::to_string(kMaxSchoolBellOffsetSeconds) + " 之间的秒数";
            return verdict;
        }
    }
    if (const auto notices = copy.files.find(std::string(kNoticesFile)); notices != copy.files.end()) {
        SchoolNoticesReading n = parseNotices(notices->second);
        if (!n.notices) {
            verdict.problem = n.problem;
            return verdict;
        }
        content.notices = std::move(*n.notices);
    }
    verdict.content = std::move(content);
    return verdict;
}

// The bytes go in as base64 because a JSON string cannot hold arbitrary bytes. The etag and
// lastModified strings are kept as they are.
std::string encodeFeedCopy(const SchoolFeedCopy& copy) {
    QJsonObject files;
    for (const auto& [name, bytes] : copy.files) {
        files.insert(QString::fromStdString(name), QString::fromLatin1(bytesOf(bytes).toBase64()));
    }
    QJsonObject o;
    o.insert(QLatin1String("index"), QString::fromLatin1(bytesOf(copy.index).toBase64()));
    o.insert(QLatin1String("signature"), QString::fromLatin1(bytesOf(copy.signature).toBase64()));
    o.insert(QLatin1String("etag"), QString::fromStdString(copy.etag));
    o.insert(QLatin1String("lastModified"), QString::fromStdString(copy.lastModified));
    o.insert(QLatin1String("files"), files);
    return stringOf(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Missing fields decode as empty strings and nothing is checked here, so a decoded copy still has
// to pass verifyFeedCopy.
std::optional<SchoolFeedCopy> decodeFeedCopy(std::string_view bytes) {
    const auto doc = jsonOf(bytes);
    if (!doc || !doc->isObject()) {
        return std::nullopt;
    }
    const QJsonObject o = doc->object();
    const auto base64 = [](const QJsonValue& v) {
        return stringOf(QByteArray::fromBase64(v.toString().toLatin1()));
    };
    SchoolFeedCopy copy;
    copy.index = base64(o.value(QLatin1String("index")));
    copy.signature = base64(o.value(QLatin1String("signature")));
    copy.etag = o.value(QLatin1String("etag")).toString().toStdString();
    copy.lastModified = o.value(QLatin1String("lastModified")).toString().toStdString();
    const QJsonObject files = o.value(QLatin1String("files")).toObject();
    for (auto it = files.begin(); it != files.end(); ++it) {
        copy.files.emplace(it.key().toStdString(), base64(it.value()));
    }
    return copy;
}

bool keepFeedCopy(const std::filesystem::path& file, const SchoolFeedCopy& copy) {
    return replaceFileDurably(file, encodeFeedCopy(copy), ".new");
}

// A missing file reads as an empty set, so nothing counts as shown yet. Empty lines are skipped.
std::set<std::string> readShownNotices(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::set<std::string> keys;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            keys.insert(line);
        }
    }
    return keys;
}

// The set's order makes the file sorted, with one key per line.
bool keepShownNotices(const std::filesystem::path& file, const std::set<std::string>& keys) {
    std::string bytes;
    for (const std::string& k : keys) {
        bytes += k + "\n";
    }
    return replaceFileDurably(file, bytes, ".new");
}

std::string SchoolNotice::key() const {
    // The key joins the start time with the first 16 hex digits of the text's hash. The same
    // notice published again keeps its key, while a changed text or start gets a new one.
    return std::to_string(fromSeconds) + " " + sha256Hex(text).substr(0, 16);
}

SchoolNoticesReading parseNotices(std::string_view json) {
    SchoolNoticesReading reading;
    const auto doc = jsonOf(json);
    const QJsonValue list = doc && doc->isObject() ? doc->object().value(QLatin1String("notices")) : QJsonValue();
    if (!list.isArray()) {
        reading.problem = "notices.json 没有 notices 列表";
        return reading;
    }
    const QJsonArray entries = list.toArray();
    if (static_cast<std::size_t>(entries.size()) > kMaxNotices) {
        // Each is shown to the teacher: a list this long is a mistake, not news.
        reading.problem = "notices.json 中的通知超过 " + std::to_string(kMaxNotices) + " 条";
        return reading;
    }
    std::vector<SchoolNotice> notices;
    for (const QJsonValue& v : entries) {
        const QJsonObject o = v.toObject();
        SchoolNotice n;
        // The text is trimmed before the emptiness test, so text made only of spaces is refused.
        n.text = o.value(QLatin1String("text")).toString().trimmed().toStdString();
        n.from = o.value(QLatin1String("from")).toString().toStdString();
        const auto from = parseFeedTime(n.from);
        const auto until = parseFeedTime(o.value(QLatin1String("until")).toString().toStdString());
        // Both times must carry a zone, and the window must be non-empty: until must be later than
        // from.
        if (n.text.empty() || !from || !until || *until <= *from) {
            reading.problem = "notices.json 中的通知无效：" + n.text;
            return reading;
        }
        n.fromSeconds = *from;
        n.untilSeconds = *until;
        notices.push_back(std::move(n));
    }
    reading.notices = std::move(notices);
    return reading;
}

std::vector<SchoolNotice> noticesDue(const std::vector<SchoolNotice>& notices, long long nowSeconds,
                                     const std::set<std::string>& shown) {
    std::vector<SchoolNotice> due;
    for (const SchoolNotice& n : notices) {
        // The window is half-open: with from 100 and until 200, the notice is due at 100 and at
        // 199 but not at 200, and a key already in `shown` keeps it back.
        if (n.fromSeconds <= nowSeconds && nowSeconds < n.untilSeconds && !shown.contains(n.key())) {
            due.push_back(n);
        }
    }
    return due;
}

std::optional<SchoolFeedCopy> readKeptFeedCopy(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    // A kept copy is never larger than the caps allow, with room for base64.
    constexpr std::size_t kMaxKept = kMaxFeedTotalBytes * 2;
    char buffer[65536];
    // The gcount test takes in the final partial chunk, which makes read report failure.
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
        if (bytes.size() > kMaxKept) {
            return std::nullopt;
        }
    }
    return decodeFeedCopy(bytes);
}

// The interval is first raised to kMinPollMinutes. The random value then scales it by 0.8 to 1.2:
// 60 minutes with 0.5 gives 3,600,000 ms, and with 0 gives 2,880,000 ms.
std::chrono::milliseconds nextPollDelay(int intervalMinutes, double unitRandom) {
    const int minutes = std::max(intervalMinutes, kMinPollMinutes);
    const double spread = 0.8 + 0.4 * std::clamp(unitRandom, 0.0, 1.0);
    return std::chrono::milliseconds(static_cast<long long>(std::llround(minutes * 60'000.0 * spread)));
}

std::string feedFileUrl(const std::string& feedBase, std::string_view name) {
    std::string url = feedBase;
    // A slash is added only when the base lacks one, so a base with or without a trailing slash
    // gives the same URL.
    if (url.empty() || url.back() != '/') {
        url += '/';
    }
    return url + std::string(name);
}

} // namespace tidelark
