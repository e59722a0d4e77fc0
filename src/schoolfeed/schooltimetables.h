#pragma once

#include "exchange/cses.h"

#include <string>
#include <string_view>
#include <vector>

namespace tidelark {

class ScheduleDatabase;
struct SchoolFeedContent;

// What the teacher took once from one of the school's timetables: the file, the
// answers to the import's questions, and the class lines it put in the week. Only
// these lines are ever changed by a later update of that file; classes the
// teacher entered by hand are never touched.
struct SchoolTimetablePick {
    std::string file;     // "timetables/初一2班.yaml"
    std::string sha256;   // of the version the lines came from
    std::string declined; // a version whose update the teacher turned down: not offered again
    CsesImportChoice choice;
    std::vector<std::string> lines; // GBK, as stored

    friend bool operator==(const SchoolTimetablePick&, const SchoolTimetablePick&) = default;
};
using SchoolTimetablePicks = std::vector<SchoolTimetablePick>;

// Kept in the schedule's own file beside the special days.
SchoolTimetablePicks loadSchoolTimetablePicks(const ScheduleDatabase& table);
bool saveSchoolTimetablePicks(ScheduleDatabase& table, const SchoolTimetablePicks& picks);
std::string encodeSchoolTimetablePicks(const SchoolTimetablePicks& picks);
SchoolTimetablePicks decodeSchoolTimetablePicks(std::string_view text);

// The timetables a feed offers for import, in its index's order.
std::vector<OfferedTimetable> offeredTimetables(const SchoolFeedContent& content);
// Notes that the teacher took `lines` (GBK, as stored) from this version of an offered
// timetable with these answers, beside what was taken from it before, so that a later
// version is offered, touching only these lines. False when it could not be stored.
bool rememberSchoolTimetablePick(ScheduleDatabase& table, const OfferedTimetable& taken, const CsesImportChoice& choice,
                                 const std::vector<std::string>& lines);

// What a new version of a picked file would change in the week.
struct SchoolTimetableUpdate {
    CsesImportPlan added;               // the new classes, in free slots
    std::vector<PlannedLine> cancelled; // the pick's lines the new version no longer has (slot, line)
    std::vector<std::string> keptLines; // the pick's lines that stay
    std::string problem;                // GBK; when set, nothing can be applied

    bool changesAnything() const { return !added.lines.empty() || !cancelled.empty(); }
};

// Compares the pick's lines with what the same answers take from the new version,
// against the week as stored. A pick's line the teacher has since changed by hand
// (no longer stored as it was) is not the pick's any more and is left alone.
SchoolTimetableUpdate planSchoolTimetableUpdate(const SchoolTimetablePick& pick, const CsesTimetable& newVersion,
                                                ScheduleDatabase& table);
// "学校课表有更新：新增2节，取消1节" (GBK).
std::string schoolTimetableOfferText(const SchoolTimetableUpdate& update);
// Clears the cancelled lines and stores the new ones in one transaction; the pick
// then names the new version and its lines.
bool applySchoolTimetableUpdate(ScheduleDatabase& table, SchoolTimetablePick& pick, const SchoolTimetableUpdate& update,
                                const std::string& newSha256);

} // namespace tidelark
