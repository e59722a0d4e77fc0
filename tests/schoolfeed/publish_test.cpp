// The school's publisher, run as school IT runs it: the real script, keys made with
// the openssl command, and the files checked by the computers' own program or, where
// that is not at hand, by python3.

#include "schoolfeed/schoolfeed.h"

#include "support/schooloffice.h"
#include "support/tempdir.h"

#include <QDate>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tidelark {
namespace {

namespace fs = std::filesystem;
using testing::fileBytes;
using testing::SchoolOffice;
using testing::TempDir;
using testing::writeAll;

// Whether TIDELARK_FEED_CHECK names the checker; when not, the script looks beside
// itself and else falls back to python3.
enum class Checker { Named, NotNamed };

QString q(const fs::path& p) {
    return QString::fromStdString(p.string());
}

struct ScriptRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// publish.sh with `arguments`.
ScriptRun publish(const QStringList& arguments, Checker checker, const QString& script = TIDELARK_PUBLISH_SCRIPT,
                  const QString& program = TIDELARK_FEED_CHECK_PROGRAM, const QString& workingDirectory = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TIDELARK_FEED_CHECK"));
    if (checker == Checker::Named) {
        env.insert(QStringLiteral("TIDELARK_FEED_CHECK"), program);
    }
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(workingDirectory);
    p.start(QStringLiteral("bash"), QStringList{script} + arguments);
    p.waitForFinished(-1);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput().toStdString(),
            p.readAllStandardError().toStdString()};
}

// Every name under `folder` with its bytes, or where a symbolic link points.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(e.path(), folder).string();
        if (e.is_symlink()) {
            files[name] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_regular_file()) {
            files[name] = fileBytes(e.path());
        } else {
            files[name] = "/";
        }
    }
    return files;
}

std::string timetable() {
    return fileBytes(fs::path(TIDELARK_TEST_DATA_DIR) / "cses" / "grade7-class2.yaml");
}

// `count` days from New Year of `year` on, as days.json lists them.
std::string daysFrom(int year, int count) {
    std::string list;
    QDate d(year, 1, 1);
    for (int i = 0; i < count; ++i, d = d.addDays(1)) {
        list += std::string(list.empty() ? "" : ", ") + R"({"date": ")" + d.toString(Qt::ISODate).toStdString() +
                R"(", "isOffDay": true})";
    }
    return R"({"days": [)" + list + "]}";
}

std::string notices(int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += std::string(list.empty() ? "" : ", ") + R"({"text": "通知)" + std::to_string(i) +
                R"(", "from": "2027-01-04T07:30:00+08:00", "until": "2027-01-04T12:00:00+08:00"})";
    }
    return R"({"notices": [)" + list + "]}";
}

// A school's office: its key pair, made with the openssl command, and the folder it
// serves with this year's days, the bell, a notice and a class's timetable.
struct Office {
    TempDir dir;
    fs::path www = dir / "www";
    fs::path key = dir / "keys" / "school.key";
    fs::path publicKey = dir / "keys" / "school.pub";
    int heldLock = -1;

    Office() {
        fs::create_directories(key.parent_path());
        SchoolOffice::makeKey(key, publicKey);
        const int year = QDate::currentDate().year();
        put("days.json", R"({"year": )" + std::to_string(year) + R"(, "days": [
            {"name": "春节", "date": ")" +
                             std::to_string(year) + R"(-02-08", "isOffDay": true},
            {"name": "春节", "date": ")" +
                             std::to_string(year) + R"(-02-07", "isOffDay": false}]})");
        put("bell.json", R"({"offset": 90})");
        put("notices.json", notices(1));
        put("timetables/初一2班.yaml", timetable());
    }
    // A copy of the model office, its keys and its folder as they are.
    explicit Office(const Office& model) {
        fs::copy(model.dir.path(), dir.path(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    ~Office() {
        if (heldLock >= 0) {
            ::close(heldLock);
        }
    }
    Office& operator=(const Office&) = delete;

    void put(const std::string& name, const std::string& bytes) const { writeAll(www / name, bytes); }
    QStringList args(const QStringList& after = {}) const { return QStringList{q(www), q(key)} + after; }
    // What another run publishing into the folder holds meanwhile.
    void holdPublishingLock() {
        heldLock = ::open(www.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(::flock(heldLock, LOCK_EX | LOCK_NB), 0);
    }
};

QJsonObject servedIndex(const fs::path& www) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(fileBytes(www / "feed.json"))).object();
}

long long servedSerial(const fs::path& www) {
    return servedIndex(www).value(QLatin1String("serial")).toInteger(-1);
}

// How long after it was made the served feed expires, in days.
double servedDaysToExpiry(const fs::path& www) {
    const QJsonObject index = servedIndex(www);
    const auto made = parseFeedTime(index.value(QLatin1String("made")).toString().toStdString());
    const auto expires = parseFeedTime(index.value(QLatin1String("expires")).toString().toStdString());
    return made && expires ? static_cast<double>(*expires - *made) / 86400 : -1;
}

// The served folder read as a computer reads it, with the school's public key.
FeedVerdict servedVerdict(const Office& office) {
    SchoolFeedCopy copy;
    copy.index = fileBytes(office.www / "feed.json");
    copy.signature = fileBytes(office.www / "feed.json.sig");
    for (const std::string name : {"days.json", "bell.json", "notices.json", "timetables/初一2班.yaml"}) {
        copy.files[name] = fileBytes(office.www / name);
    }
    return verifyFeedCopy(copy, fileBytes(office.publicKey), QDateTime::currentSecsSinceEpoch());
}

// Whatever is wrong, the script says why, exits 1 and leaves the served folder
// byte for byte as it was: the computers keep following the last good feed. The
// file checks are run with the computers' own program and with the python3
// fallback a school without it gets.
TEST(Publisher, RefusesWhatTheComputersWouldRefuseAndLeavesTheFolderAlone) {
    struct Case {
        const char* what;
        std::function<QStringList(Office&)> prepare; // changes the office; the script's arguments
        std::string reason;                          // in what the script writes to stderr
        std::vector<Checker> checkers = {Checker::Named};
    };
    const std::vector<Checker> both{Checker::Named, Checker::NotNamed};
    const int year = QDate::currentDate().year();
    const std::vector<Case> cases{
        {"a file that is a symbolic link",
         [](Office& o) {
             fs::rename(o.www / "bell.json", o.dir / "bell.json");
             fs::create_symlink(o.dir / "bell.json", o.www / "bell.json");
             return o.args();
         },
         "bell.json is a symbolic link"},
        {"a timetables folder that is a symbolic link",
         [](Office& o) {
             fs::rename(o.www / "timetables", o.dir / "timetables");
             fs::create_directory_symlink(o.dir / "timetables", o.www / "timetables");
             return o.args();
         },
         "timetables is a symbolic link"},
        {"a name with #",
         [](Office& o) {
             o.put("timetables/初一#2班.yaml", timetable());
             return o.args();
         },
         "unsuitable file name timetables/初一#2班.yaml"},
        {"a name with :",
         [](Office& o) {
             o.put("timetables/初一:2班.yaml", timetable());
             return o.args();
         },
         "unsuitable file name timetables/初一:2班.yaml"},
        {"a name with %",
         [](Office& o) {
             o.put("timetables/初一%322班.yaml", timetable());
             return o.args();
         },
         "unsuitable file name timetables/初一%322班.yaml"},
        {"a name with a space",
         [](Office& o) {
             o.put("timetables/初一 2班.yaml", timetable());
             return o.args();
         },
         "unsuitable file name timetables/初一 2班.yaml"},
        {"a name that is not UTF-8",
         [](Office& o) {
             o.put("timetables/\xb3\xf5\xd2\xbb.yaml", timetable()); // GBK, as a Windows share may name it
             return o.args();
         },
         "not UTF-8"},
        {"an empty days.json",
         [](Office& o) {
             o.put("days.json", "");
             return o.args();
         },
         "days.json 没有 days 列表", both},
        {"a days.json cut short",
         [year](Office& o) {
             o.put("days.json", daysFrom(year, 3).substr(0, 40));
             return o.args();
         },
         "days.json 没有 days 列表", both},
        {"more than 1000 days",
         [year](Office& o) {
             o.put("days.json", daysFrom(year, 1001));
             return o.args();
         },
         "days.json", both},
        {"a day three years ahead",
         [year](Office& o) {
             o.put("days.json", daysFrom(year + 3, 1));
             return o.args();
         },
         "days.json", both},
        {"a bell an hour late",
         [](Office& o) {
             o.put("bell.json", R"({"offset": 3600})");
             return o.args();
         },
         "bell.json", both},
        {"more than 100 notices",
         [](Office& o) {
             o.put("notices.json", notices(101));
             return o.args();
         },
         "notices.json", both},
        {"a timetable that is not YAML",
         [](Office& o) {
             o.put("timetables/初一3班.yaml", "subjects: [语文\n");
             return o.args();
         },
         "timetables/初一3班.yaml", both},
        {"a timetable the import cannot read",
         [](Office& o) {
             o.put("timetables/初一3班.yaml", "version: 1\n");
             return o.args();
         },
         "timetables/初一3班.yaml"},
        {"an interval of 20000 minutes", [](Office& o) { return o.args({"20000"}); }, "interval"},
        {"an interval of 20 digits", [](Office& o) { return o.args({"12345678901234567890"}); }, "interval"},
        {"the key inside the served folder",
         [](Office& o) {
             fs::copy_file(o.key, o.www / "school.key");
             return QStringList{q(o.www), q(o.www / "school.key")};
         },
         "inside the served folder"},
        {"a copy of the key inside the served folder",
         [](Office& o) {
             fs::copy_file(o.key, o.www / "timetables" / "backup");
             return o.args();
         },
         "a private key is inside the served folder"},
        {"a link to the key inside the served folder",
         [](Office& o) {
             fs::create_symlink(o.key, o.www / "key");
             return QStringList{q(o.www), q(o.www / "key")};
         },
         "inside the served folder"},
        {"a key link that points nowhere",
         [](Office& o) {
             fs::create_symlink(o.dir / "keys" / "old.key", o.dir / "keys" / "current.key");
             return QStringList{q(o.www), q(o.dir / "keys" / "current.key")};
         },
         "does not exist"},
        {"an RSA key",
         [](Office& o) {
             const fs::path rsa = o.dir / "keys" / "rsa.key";
             EXPECT_EQ(std::system(("openssl genpkey -algorithm rsa -pkeyopt rsa_keygen_bits:1024 -out '" +
                                    rsa.string() + "' 2>/dev/null")
                                       .c_str()),
                       0);
             return QStringList{q(o.www), q(rsa)};
         },
         "not an Ed25519 key"},
        {"the serial already published",
         [](Office& o) {
             return QStringList{"--serial", "1"} + o.args();
         },
         "serial 1 is not above the last published serial 1"},
        {"a feed.json the script did not write",
         [](Office& o) {
             o.put("feed.json", "<html>moved</html>\n");
             return o.args();
         },
         "not an index this script wrote"},
        {"another publication running",
         [](Office& o) {
             o.holdPublishingLock();
             return o.args();
         },
         "another publication"},
    };
    Office published;
    const ScriptRun first = publish(published.args(), Checker::Named);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    for (const Case& c : cases) {
        for (const Checker checker : c.checkers) {
            SCOPED_TRACE(std::string(c.what) + (checker == Checker::Named ? " (tidelark-feed-check)" : " (python3)"));
            Office office(published);
            const QStringList arguments = c.prepare(office);
            const auto before = snapshot(office.www);

            const ScriptRun refused = publish(arguments, checker);
            EXPECT_EQ(refused.exitCode, 1) << refused.out;
            EXPECT_NE(refused.err.find(c.reason), std::string::npos) << refused.err;
            EXPECT_EQ(snapshot(office.www), before);
        }
    }
}

// Each publication numbers itself one above the last, expires when asked (30 days
// by default), and is a feed the computers take.
TEST(Publisher, EachPublicationGoesOneSerialUpAndExpires) {
    Office office;
    // The folder as the earlier publisher left it: an index without a serial.
    office.put("feed.json", R"({"version": 1, "made": "2026-09-01T07:00:00+08:00", "interval": 30, "files": []})");
    const ScriptRun first = publish(office.args(), Checker::NotNamed);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_NE(first.err.find("python3"), std::string::npos) << first.err;
    EXPECT_EQ(servedSerial(office.www), 1);
    FeedVerdict verdict = servedVerdict(office);
    ASSERT_TRUE(verdict.content) << verdict.problem;
    EXPECT_EQ(servedDaysToExpiry(office.www), 30);

    const ScriptRun second = publish(QStringList{"--expires-days", "45"} + office.args({"015"}), Checker::Named);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("serial 2"), std::string::npos) << second.out;
    EXPECT_EQ(servedSerial(office.www), 2);
    verdict = servedVerdict(office);
    ASSERT_TRUE(verdict.content) << verdict.problem;
    const FeedIndex& index = verdict.content->index;
    EXPECT_EQ(index.intervalMinutes, 15); // "015" is fifteen, not octal
    EXPECT_EQ(servedDaysToExpiry(office.www), 45);
    EXPECT_EQ(verdict.content->bellOffset, 90);
    EXPECT_EQ(verdict.content->days->size(), 2u);
    EXPECT_EQ(verdict.content->timetables, std::vector<std::string>{"timetables/初一2班.yaml"});

    // A school that lost its feed.json names a serial above every one it published.
    const ScriptRun named = publish(QStringList{"--serial", "40"} + office.args(), Checker::Named);
    ASSERT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(servedSerial(office.www), 40);

    // The checker is found beside the script as well, run as the README shows it, from
    // the folder above; the served folder holds nothing of the work.
    const fs::path bin = office.dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(TIDELARK_PUBLISH_SCRIPT, bin / "publish.sh");
    fs::create_symlink(TIDELARK_FEED_CHECK_PROGRAM, bin / "tidelark-feed-check");
    const ScriptRun beside =
        publish(QStringList{"www", "keys/school.key"}, Checker::NotNamed, "bin/publish.sh", {}, q(office.dir.path()));
    ASSERT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_NE(beside.out.find("checked by " + (bin / "tidelark-feed-check").string()), std::string::npos) << beside.out;
    EXPECT_EQ(servedSerial(office.www), 41);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : snapshot(office.www)) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"bell.json", "days.json", "feed.json", "feed.json.sig", "notices.json",
                                               "timetables", "timetables/初一2班.yaml"}));
}

// Another office computer publishes into the same folder while this run checks its
// files: this run would write the same serial, so it stops and the other one stays.
TEST(Publisher, NeverPublishesASerialThatAnotherRunPublishedMeanwhile) {
    Office office;
    ASSERT_EQ(publish(office.args(), Checker::Named).exitCode, 0);
    TempDir other;
    fs::copy(office.www, other.path(), fs::copy_options::recursive);
    ASSERT_EQ(publish(QStringList{q(other.path()), q(office.key)}, Checker::Named).exitCode, 0);
    ASSERT_EQ(servedSerial(other.path()), 2);

    // The other run's index and signature land in the folder while this run's files are checked.
    const fs::path racer = office.dir / "racing-check";
    writeAll(racer, "#!/bin/sh\ncp '" + (other / "feed.json").string() + "' '" + (other / "feed.json.sig").string() +
                        "' '" + office.www.string() + "/'\nexec '" + TIDELARK_FEED_CHECK_PROGRAM + "' \"$@\"\n");
    fs::permissions(racer, fs::perms::owner_all);
    const ScriptRun raced = publish(office.args(), Checker::Named, TIDELARK_PUBLISH_SCRIPT, q(racer));
    EXPECT_EQ(raced.exitCode, 1) << raced.out;
    EXPECT_NE(raced.err.find("serial 2 is already published"), std::string::npos) << raced.err;
    EXPECT_EQ(fileBytes(office.www / "feed.json"), fileBytes(other / "feed.json"));
    EXPECT_EQ(fileBytes(office.www / "feed.json.sig"), fileBytes(other / "feed.json.sig"));
    EXPECT_EQ(snapshot(office.www).size(), snapshot(other.path()).size()); // no half-done files left
}

} // namespace
} // namespace tidelark
