#pragma once

#include "online/fetch.h"
#include "program/programparts.h"
#include "schoolfeed/schoolfeedconfig.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace tidelark {

class ScheduleScan;
class SchoolFeedPoller;
class SchoolFeedStrip;
struct SpecialDaysInputs;

// The school's feed as the program follows it: started after the panel's first
// paint (nothing of it runs on a computer where it is not set up), its days and
// bell applied at once under the teacher's own rules, its timetables offered,
// never applied silently, and its notices shown each once when their time comes.
class SchoolFeedFeature : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        // unset: the [school] group of the configuration files, read at start()
        std::optional<SchoolFeedConfig> config;
        std::filesystem::path dataDirectory; // where the kept copy and the shown notices live
        FetchLimits limits;
        std::function<double()> pollRandom; // the poll spread's random numbers in [0, 1); empty: random
    };
    SchoolFeedFeature(const ProgramParts& parts, ScheduleScan& scan, Inputs inputs, QObject* parent = nullptr);
    ~SchoolFeedFeature() override;

    // Starts following the feed, once; later calls do nothing.
    void start();
    // The feed's poller once it runs (set up, after start()); else null.
    SchoolFeedPoller* poller() const { return poller_.get(); }
    // The school's notices whose time has come, each once, as news toasts (from the
    // scan timer's tick and when a feed comes in).
    void showNotices();
    // The feed's part of "调休与放假" while the feed runs: the strip at its foot (returned, for
    // the window to follow), the timetables it offers, and where a pick from one is remembered.
    SchoolFeedStrip* handToSpecialDays(SpecialDaysInputs& inputs);

signals:
    // A feed was applied: the school's days, bell and timetables in force may have changed.
    void applied();

private:
    void apply();
    void offerTimetableUpdates();

    ProgramParts parts_;
    ScheduleScan& scan_;
    Inputs in_;
    std::unique_ptr<SchoolFeedPoller> poller_;
    bool started_ = false;
};

} // namespace tidelark
