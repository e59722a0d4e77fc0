/*
 * Connects the school feed's poller to the rest of the program. start() settles the configuration
 * once and creates the poller only when both feed and key are set; the poller's contentChanged
 * then drives apply(). apply() writes the school's days and bell offset into the shared program
 * state, rescans, emits applied(), shows due notices and offers timetable updates, in that order.
 * handToSpecialDays and showNotices do nothing until a poller exists; apply and
 * offerTimetableUpdates are reached only through the poller's signal.
 */
#include "schoolfeed/schoolfeedfeature.h"

#include "calendar/specialdays.h"
#include "exchange/cses.h"
#include "panel/mainpanel.h"
#include "platform/bellclock.h"
#include "platform/clock.h"
#include "program/programstate.h"
#include "reminder/notificationtoast.h"
#include "reminder/schedulescan.h"
#include "schedule/schedulelist.h"
#include "schedule/specialdaysdialog.h"
#include "schoolfeed/schoolfeed.h"
#include "schoolfeed/schoolfeedpoller.h"
#include "schoolfeed/schoolfeedstrip.h"
#include "schoolfeed/schooltimetables.h"
#include "store/scheduledatabase.h"
#include "ui/dialogs.h"
#include "ui/qtext.h"

#include <QDateTime>

#include <cstdio>
#include <set>
#include <utility>

namespace tidelark {

SchoolFeedFeature::SchoolFeedFeature(const ProgramParts& parts, ScheduleScan& scan, Inputs inputs, QObject* parent)
    : QObject(parent), parts_(parts), scan_(scan), in_(std::move(inputs)) {}

// A look at the school's server is abandoned, not waited out.
SchoolFeedFeature::~SchoolFeedFeature() = default;

// The strip and both callbacks hold references to the poller and to the table, so they must not
// outlive this feature.
SchoolFeedStrip* SchoolFeedFeature::handToSpecialDays(SpecialDaysInputs& inputs) {
    if (!poller_) {
        return nullptr;
    }
    const SchoolFeedPoller& feed = *poller_;
    auto* strip = new SchoolFeedStrip(feed);
    inputs.schoolFeedStrip = strip;
    // Reads the poller's content each time it is called, so the dialog sees the latest feed rather
    // than the one held when it opened.
    inputs.offeredTimetables = [&feed] {
        return feed.content() ? offeredTimetables(*feed.content()) : std::vector<OfferedTimetable>{};
    };
    inputs.rememberOffered = [&table = parts_.table](const OfferedTimetable& taken, const CsesImportChoice& choice,
                                                     const std::vector<std::string>& lines) {
        return rememberSchoolTimetablePick(table, taken, choice, lines);
    };
    return strip;
}

void SchoolFeedFeature::start() {
    if (started_) {
        return;
    }
    started_ = true;
    // A configuration given in Inputs takes precedence; otherwise the files are read here, and
    // their problems are logged.
    const SchoolFeedConfig config = in_.config ? *in_.config : configuredSchoolFeed();
    // started_ is already set, so a later start() does not retry even if the configuration files
    // change.
    if (!config.isSet()) {
        return; // not set up: nothing of the feed runs, and nothing of it is shown
    }
    poller_ = std::make_unique<SchoolFeedPoller>(config, in_.dataDirectory / "school-feed.json", parts_.clock,
                                                 in_.limits, in_.pollRandom);
    connect(poller_.get(), &SchoolFeedPoller::contentChanged, this, &SchoolFeedFeature::apply);
    poller_->start();
}

void SchoolFeedFeature::apply() {
    // The school's days and bell apply by themselves; the teacher's own rule for a
    // date and own bell offset stay in force over them.
    const auto& content = poller_->content();
    // No content, or content without days, clears any school days applied before.
    parts_.state.schoolDays = content && content->days ? *content->days : SpecialDays{};
    parts_.state.schoolBellOffset = content ? content->bellOffset : std::nullopt;
    // The teacher's stored offset and the school's are combined by bellOffsetInForce before the
    // bell clock takes the result.
    parts_.bell.setOffsetSeconds(bellOffsetInForce(loadBellOffset(parts_.table), parts_.state.schoolBellOffset));
    // Today's weekday is worked out from the bell clock's time under the teacher's rules laid over
    // the school's days, then compared with the one the day was set up for.
    const int weekday = classesWeekdayFor(parts_.bell.now(), specialDaysInForce(parts_.table, parts_.state.schoolDays));
    if (weekday != parts_.state.todayWeekday) {
        // Today's classes changed: the day is set up afresh, as at midnight.
        parts_.state.dayYear = 0;
    }
    // The scan runs only after the state is updated, so it sees the new days, bell and any reset
    // day.
    scan_.run();
    emit applied();
    showNotices();
    offerTimetableUpdates();
}

void SchoolFeedFeature::offerTimetableUpdates() {
    // A timetable is never applied silently: a new version of a file the teacher
    // took classes from is offered, and only those classes change.
    const auto& content = poller_->content();
    if (!content) {
        return;
    }
    SchoolTimetablePicks picks = loadSchoolTimetablePicks(parts_.table);
    bool picksChanged = false;
    bool weekChanged = false;
    // A pick is passed over when the feed does not list its file, holds no bytes for it, or offers
    // the version already taken or already declined. A declined version is therefore asked about
    // once, and a newer one is asked about again.
    for (SchoolTimetablePick& pick : picks) {
        const FeedFileEntry* entry = content->index.find(pick.file);
        const auto bytes = content->timetableBytes.find(pick.file);
        if (entry == nullptr || bytes == content->timetableBytes.end() || entry->sha256 == pick.sha256 ||
            entry->sha256 == pick.declined) {
            continue;
        }
        const CsesReadResult read = readCses(bytes->second);
        const SchoolTimetableUpdate update =
            read.timetable ? planSchoolTimetableUpdate(pick, *read.timetable, parts_.table) : SchoolTimetableUpdate{};
        // The pick is left as it is, so the same version is tried again at the next apply.
        if (!read.timetable || !update.problem.empty()) {
            std::fprintf(stderr, "Tidelark: the school's %s cannot be taken as it is now\n", pick.file.c_str());
            continue;
        }
        // Set for every pick that gets this far, even when the offer is then declined or fails to
        // save.
        picksChanged = true;
        // A new version that changes none of the teacher's classes is recorded without asking.
        if (!update.changesAnything()) {
            pick.sha256 = entry->sha256;
            continue;
        }
        const auto answer =
            parts_.dialogs.message(&parts_.panel, QStringLiteral("询问"),
                                   uiText(schoolTimetableOfferText(update)) +
                                       QStringLiteral("\n现在更新吗？只改动从学校课表导入的课，自己添加的课不变。"),
                                   Dialogs::Buttons::YesNo, Dialogs::Icon::Question);
        // A refusal records the declined hash. A failed save leaves the pick alone, so the same
        // offer comes back at the next apply.
        if (answer != Dialogs::Answer::Yes) {
            pick.declined = entry->sha256;
        } else if (applySchoolTimetableUpdate(parts_.table, pick, update, entry->sha256)) {
            weekChanged = true;
        } else {
            parts_.dialogs.message(&parts_.panel, QStringLiteral("提示"),
                                   QStringLiteral("课表未能保存到课程表文件，课表没有改变。"), Dialogs::Buttons::Ok,
                                   Dialogs::Icon::Warning);
        }
    }
    // All picks are saved together once the loop has ended.
    if (picksChanged && !saveSchoolTimetablePicks(parts_.table, picks)) {
        std::fprintf(stderr, "Tidelark: the school timetables taken could not be noted in the schedule's file\n");
    }
    // The schedule list is reloaded and the scan rerun as a first scan, so the changed week takes
    // effect.
    if (weekChanged) {
        parts_.scheduleList.loadScheduleList();
        parts_.state.firstScanPending = true;
        scan_.run();
    }
}

void SchoolFeedFeature::showNotices() {
    if (!poller_ || !poller_->content() || poller_->content()->notices.empty()) {
        return;
    }
    // Uses the computer's clock, not the offset bell clock, turned into local seconds since the
    // epoch to compare with the notices' times.
    const LocalDateTime t = parts_.clock.computerClock().now();
    const long long now =
        QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second), Qt::LocalTime).toSecsSinceEpoch();
    const auto shownFile = in_.dataDirectory / "school-notices-shown.txt";
    std::set<std::string> shown = readShownNotices(shownFile);
    const std::vector<SchoolNotice> due = noticesDue(poller_->content()->notices, now, shown);
    if (due.empty()) {
        return;
    }
    // Noted before they show: a toast waits, and the next tick must not show them again.
    std::set<std::string> kept;
    // Keys of notices the feed no longer carries are dropped here, so the file holds only the
    // current feed's shown notices plus the due ones.
    for (const SchoolNotice& n : poller_->content()->notices) {
        if (shown.contains(n.key())) {
            kept.insert(n.key()); // only the feed's own notices are remembered
        }
    }
    for (const SchoolNotice& n : due) {
        kept.insert(n.key());
    }
    // The toasts still open when saving fails, so the same notices may show again on a later tick.
    if (!keepShownNotices(shownFile, kept)) {
        std::fprintf(stderr, "Tidelark: the shown school notices could not be noted in the data folder\n");
    }
    for (const SchoolNotice& n : due) {
        // Each toast starts from the program's toast settings; toastIsNews is true only for the
        // duration of the open call.
        ToastOptions options = parts_.toast;
        options.message = QString::fromStdString(n.text);
        options.newsMode = true;
        options.openLink = [](const QString&) {
        }; // a notice has no page to open
        parts_.state.toastIsNews = true;
        NotificationToast::open(std::move(options));
        parts_.state.toastIsNews = false;
    }
}

} // namespace tidelark
