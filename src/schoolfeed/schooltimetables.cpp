/*
 * Keeps what the teacher took from the school's timetables, as compact JSON under one extra key of
 * the schedule database, with the GBK class lines written as hex. offeredTimetables lists a feed's
 * timetables, and rememberSchoolTimetablePick adds the lines taken to that file's pick. When a new
 * version comes, planSchoolTimetableUpdate compares the pick's lines that are still stored with
 * what the same answers take from it; schoolTimetableOfferText sums that up, and
 * applySchoolTimetableUpdate writes the lines and their week rules in one call. That call changes
 * the pick only in memory; saveSchoolTimetablePicks stores it.
 */
#include "schoolfeed/schooltimetables.h"

#include "calendar/weekrules.h"
#include "schoolfeed/schoolfeed.h"
#include "store/entryline.h"
#include "store/scheduledatabase.h"
#include "text/gbk.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <tuple>

namespace tidelark {

namespace {

// The extra key the picks are read from and written to.
constexpr std::string_view kPicksKey = "school_timetable_picks";

// A class is the same class when it falls on the same weekday and minute under the same name.
auto classKey(std::string_view line) {
    return std::make_tuple(ScheduleEntryLine::weekdayDigit(line), ScheduleEntryLine::startHour(line),
                           ScheduleEntryLine::startMinute(line), ScheduleEntryLine::className(line));
}

// GBK bytes are not valid UTF-8 text, so they go into JSON as hex: the bytes 0x41 0xB0 become
// "41b0".
QString hexOf(const std::string& gbkBytes) {
    return QString::fromLatin1(QByteArray(gbkBytes.data(), static_cast<qsizetype>(gbkBytes.size())).toHex());
}

// The reverse of hexOf, back to the raw GBK bytes.
std::string fromHex(const QJsonValue& v) {
    const QByteArray b = QByteArray::fromHex(v.toString().toLatin1());
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

QString utf8(const std::string& s) {
    return QString::fromStdString(s);
}

} // namespace

std::string encodeSchoolTimetablePicks(const SchoolTimetablePicks& picks) {
    QJsonArray list;
    for (const SchoolTimetablePick& p : picks) {
        QJsonObject o;
        o.insert(QLatin1String("file"), utf8(p.file));
        o.insert(QLatin1String("sha256"), utf8(p.sha256));
        o.insert(QLatin1String("declined"), utf8(p.declined));
        o.insert(QLatin1String("className"), utf8(p.choice.className));
        QJsonArray subjects;
        for (const std::string& s : p.choice.subjects) {
            subjects.append(utf8(s));
        }
        o.insert(QLatin1String("subjects"), subjects);
        // The weeks choice is stored as the enum's integer value and cast back when read.
        o.insert(QLatin1String("weeks"), static_cast<int>(p.choice.weeks));
        o.insert(QLatin1String("importClashes"), p.choice.importClashes);
        QJsonArray lines; // GBK lines, as hex
        for (const std::string& l : p.lines) {
            lines.append(hexOf(l));
        }
        o.insert(QLatin1String("lines"), lines);
        list.append(o);
    }
    const QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    return std::string(json.constData(), static_cast<std::size_t>(json.size()));
}

// Text that is not a JSON array gives no picks; a missing field reads as empty, 0 or false.
SchoolTimetablePicks decodeSchoolTimetablePicks(std::string_view text) {
    SchoolTimetablePicks picks;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        SchoolTimetablePick p;
        p.file = o.value(QLatin1String("file")).toString().toStdString();
        p.sha256 = o.value(QLatin1String("sha256")).toString().toStdString();
        p.declined = o.value(QLatin1String("declined")).toString().toStdString();
        p.choice.className = o.value(QLatin1String("className")).toString().toStdString();
        for (const QJsonValue& s : o.value(QLatin1String("subjects")).toArray()) {
            p.choice.subjects.push_back(s.toString().toStdString());
        }
        p.choice.weeks = static_cast<CsesWeeks>(o.value(QLatin1String("weeks")).toInt());
        p.choice.importClashes = o.value(QLatin1String("importClashes")).toBool();
        for (const QJsonValue& l : o.value(QLatin1String("lines")).toArray()) {
            p.lines.push_back(fromHex(l));
        }
        // An entry without a file name is dropped, so every pick returned names its file.
        if (!p.file.empty()) {
            picks.push_back(std::move(p));
        }
    }
    return picks;
}

SchoolTimetablePicks loadSchoolTimetablePicks(const ScheduleDatabase& table) {
    return decodeSchoolTimetablePicks(table.readExtra(kPicksKey));
}

bool saveSchoolTimetablePicks(ScheduleDatabase& table, const SchoolTimetablePicks& picks) {
    return table.writeExtra(kPicksKey, encodeSchoolTimetablePicks(picks));
}

// A name is offered only when the feed holds its bytes and its index has an entry; the name shown
// has the folder prefix cut off, so "timetables/初一2班.yaml" shows as "初一2班.yaml".
std::vector<OfferedTimetable> offeredTimetables(const SchoolFeedContent& content) {
    std::vector<OfferedTimetable> offered;
    for (const std::string& name : content.timetables) {
        const auto bytes = content.timetableBytes.find(name);
        const FeedFileEntry* entry = content.index.find(name);
        if (bytes != content.timetableBytes.end() && entry != nullptr) {
            // The name shown reads as it is spelt: no control turns it around to pose as another.
            offered.push_back(
                {name, withoutBidiControls(name.substr(kTimetablesFolder.size())), entry->sha256, bytes->second});
        }
    }
    return offered;
}

bool rememberSchoolTimetablePick(ScheduleDatabase& table, const OfferedTimetable& taken, const CsesImportChoice& choice,
                                 const std::vector<std::string>& lines) {
    // The picks are read fresh from the table, changed, and written back whole.
    SchoolTimetablePicks picks = loadSchoolTimetablePicks(table);
    auto pick =
        std::find_if(picks.begin(), picks.end(), [&](const SchoolTimetablePick& p) { return p.file == taken.file; });
    if (pick == picks.end()) {
        // A file taken for the first time gets a new pick with an empty hash, no declined version,
        // default answers and no lines, filled in below.
        pick = picks.insert(picks.end(), SchoolTimetablePick{taken.file, {}, {}, {}, {}});
    }
    // The hash and the answers become those of this latest take, while the lines are added after
    // those taken before.
    pick->sha256 = taken.sha256;
    pick->choice = choice;
    pick->lines.insert(pick->lines.end(), lines.begin(), lines.end());
    return saveSchoolTimetablePicks(table, picks);
}

SchoolTimetableUpdate planSchoolTimetableUpdate(const SchoolTimetablePick& pick, const CsesTimetable& newVersion,
                                                ScheduleDatabase& table) {
    SchoolTimetableUpdate update;
    // Every class the answers take from the new version, as if the week were empty.
    const CsesImportPlan whole = planCsesImport(newVersion, pick.choice, StoredWeek{});
    if (!whole.problem.empty()) {
        update.problem = whole.problem;
        return update;
    }
    // Week and rules are copies: slots freed below change only this plan, not the table.
    StoredWeek week = storedWeekOf(table);
    WeekRules rules = loadWeekRules(table);
    for (const std::string& line : pick.lines) {
        // A line whose day or slot falls outside the 7 by 15 week, or whose slot no longer holds
        // it, goes into neither keptLines nor cancelled, so applying the update drops it from the
        // pick.
        const int day = ScheduleEntryLine::weekdayDigit(line);
        const int slot = ScheduleEntryLine::slotNumber(line);
        if (day < 1 || day > 7 || slot < 1 || slot > 15 || week[day - 1][slot - 1] != line) {
            continue; // changed or removed by the teacher: no longer the school's to change
        }
        // A class moved to other weeks (every week to odd weeks, say) is a new class.
        const WeekRule weeks = weekRuleOf(rules, line);
        // A line stays only when a planned line has the same class key and the same weeks: Monday
        // 08:00 maths every week against Monday 08:00 maths in odd weeks is cancelled, and the
        // odd-week class comes back as added.
        const bool stays = std::any_of(whole.lines.begin(), whole.lines.end(), [&](const PlannedLine& p) {
            return classKey(p.line) == classKey(line) && p.weeks == weeks;
        });
        if (stays) {
            update.keptLines.push_back(line);
        } else {
            // The slot and its rule are reset here so that the second plan sees the cancelled
            // slots free and can put new classes in them.
            update.cancelled.push_back(PlannedLine{day, slot, line});
            week[day - 1][slot - 1].clear(); // its slot is free for the new classes
            rules = withWeekRule(std::move(rules), day, slot, WeekRule::Every);
        }
    }
    // The new classes go into the week as the import puts them; those still stored are skipped.
    update.added = planCsesImport(newVersion, pick.choice, week, rules);
    // A problem found while placing the new classes is copied up, so nothing of this update can be
    // applied.
    if (!update.added.problem.empty()) {
        update.problem = update.added.problem;
    }
    return update;
}

// With 2 added and 1 cancelled the text is the heading, then 新增2节, a comma, then 取消1节; the comma
// appears only when both counts are above zero, and with neither only the heading remains.
std::string schoolTimetableOfferText(const SchoolTimetableUpdate& update) {
    std::string text = gbk("学校课表有更新：");
    const auto added = update.added.lines.size();
    const auto cancelled = update.cancelled.size();
    if (added > 0) {
        text += gbk("新增") + std::to_string(added) + gbk("节");
    }
    if (added > 0 && cancelled > 0) {
        text += gbk("，");
    }
    if (cancelled > 0) {
        text += gbk("取消") + std::to_string(cancelled) + gbk("节");
    }
    return text;
}

bool applySchoolTimetableUpdate(ScheduleDatabase& table, SchoolTimetablePick& pick, const SchoolTimetableUpdate& update,
                                const std::string& newSha256) {
    // An update with a problem writes nothing and leaves the pick as it was.
    if (!update.problem.empty()) {
        return false;
    }
    std::vector<ScheduleDatabase::FieldWrite> writes;
    for (const PlannedLine& c : update.cancelled) {
        // A cancelled line is written as an empty field, which frees its slot.
        writes.push_back({c.slot, c.weekday, std::string()});
    }
    // The weeks of the slots go with the lines, in the same transaction: a freed
    // slot keeps no rule, a new class of odd or even weeks stays one.
    const WeekRules storedRules = loadWeekRules(table);
    WeekRules rules = storedRules;
    // Cancelled slots are reset first and the added lines' rules set after, so a slot both freed
    // and refilled ends with the new class's weeks.
    for (const PlannedLine& c : update.cancelled) {
        rules = withWeekRule(std::move(rules), c.weekday, c.slot, WeekRule::Every);
    }
    for (const PlannedLine& a : update.added.lines) {
        writes.push_back({a.slot, a.weekday, a.line});
        rules = withWeekRule(std::move(rules), a.weekday, a.slot, a.weeks);
    }
    // Only the difference between the stored and the new rules is passed; with no lines to write
    // the table is not touched, but the pick below still moves on to the new version.
    if (!writes.empty() && !table.writeFields(writes, weekRulesChange(storedRules, rules))) {
        return false;
    }
    // The pick changes only after the table took the write, so a failed write leaves it naming the
    // old version and its lines.
    pick.sha256 = newSha256;
    // Taking a version clears any earlier refusal, so a later version is offered again.
    pick.declined.clear();
    pick.lines = update.keptLines;
    for (const PlannedLine& a : update.added.lines) {
        pick.lines.push_back(a.line);
    }
    return true;
}

} // namespace tidelark
