#pragma once

#include "online/fetch.h"
#include "program/programparts.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace tidelark {

class MainPanel;
struct NewsLine;
struct ProgramState;

// Where the news comes from and how long its fetches may take.
struct NewsInputs {
    // The portal's front page; empty when none is set up: then nothing is fetched
    // and the line stays empty.
    std::string pageUrl;
    // Opens an address in the browser; empty means the default browser.
    std::function<void(const QString&)> openLink;
    // The timed fetch holds the interface up; the others run on a worker thread.
    FetchLimits interfaceLimits = kInterfaceFetchLimits;
    FetchLimits workerLimits;
};

// The headline at the bottom of the main panel: fetched once the panel is first up
// and whenever a scan finds the line empty (on a worker thread of its own), and every
// five minutes by the news timer, which announces a changed line in a toast.
// A press on the line opens the news item.
class NewsHeadline final : public QObject {
    Q_OBJECT
public:
    NewsHeadline(const ProgramParts& parts, NewsInputs inputs);
    // Abandons the fetches still running and waits for them for about a second at
    // most; what they would still write is dropped.
    ~NewsHeadline() override;

    // fetchNewsHeadline on a new worker thread; returns at once. The worker never
    // touches a widget: its writes reach the panel through the interface thread's
    // event queue, in order.
    void fetchOnWorker();
    // fetchNewsHeadline on the interface thread, which waits for the page.
    void fetchNewsHeadline();
    // The news timer: fetch, and when the line changed, announce it in a toast.
    void onTimerTick();
    // Opens a link from the page when it is an http or https address, never anything else.
    void openNewsLink(const std::string& link) const;

    // Worker fetches of every news line in the process that have not ended yet.
    static int runningWorkers();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Workers;
    void writeLoading();
    void writeResult(const NewsLine& line);

    ProgramParts parts_;
    NewsInputs in_;
    std::shared_ptr<Workers> workers_;
};

} // namespace tidelark
