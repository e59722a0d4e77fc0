#include "online/newsheadline.h"

#include "online/fetch.h"
#include "online/newstext.h"
#include "panel/mainpanel.h"
#include "program/programstate.h"
#include "reminder/notificationtoast.h"
#include "ui/eventwait.h"
#include "ui/qtext.h"

#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace tidelark {

namespace {

std::atomic<int> workersInProcess{0};

// Quitting waits this long at most for a fetch to notice it was abandoned.
constexpr std::chrono::milliseconds kQuitWait{1200};

} // namespace

// What the worker threads share with the news line. The worker holds it for as long
// as it runs, so it outlives the news line when a fetch is still under way at quitting.
struct NewsHeadline::Workers {
    std::mutex mutex;
    std::condition_variable ended;
    NewsHeadline* receiver = nullptr; // null once the news line is gone
    std::atomic<bool> abandon{false};
    int running = 0;

    // Hands one write to the interface thread. Posting under the lock means the news
    // line cannot go away in between; once it is gone the write is dropped, and what
    // was posted before is removed with it.
    void post(std::function<void(NewsHeadline&)> write) {
        const std::lock_guard lock(mutex);
        if (receiver != nullptr) {
            NewsHeadline* target = receiver;
            QMetaObject::invokeMethod(
                target, [target, write = std::move(write)] { write(*target); }, Qt::QueuedConnection);
        }
    }
};

NewsHeadline::NewsHeadline(const ProgramParts& parts, NewsInputs inputs)
    : parts_(parts), in_(std::move(inputs)), workers_(std::make_shared<Workers>()) {
    connect(parts_.panel.newsTimer, &QTimer::timeout, this, &NewsHeadline::onTimerTick);
    workers_->receiver = this;
    QLabel* line = parts_.panel.newsLabel;
    line->setTextFormat(Qt::PlainText); // a headline from the web is text, never markup
    // Sized so that a caption of 50 bytes fills the line: from there on the "……" mark shows.
    QFont font = line->font();
    font.setPixelSize(20);
    line->setFont(font);
    parts_.panel.newsEllipsisLabel->setFont(font);
    line->setCursor(Qt::PointingHandCursor);
    line->installEventFilter(this);
}

NewsHeadline::~NewsHeadline() {
    std::unique_lock lock(workers_->mutex);
    workers_->receiver = nullptr;
    workers_->abandon = true;
    // A slow portal never holds up quitting: the fetches give up within about a
    // second, and one that has not by then is left to end on its own.
    workers_->ended.wait_for(lock, kQuitWait, [this] { return workers_->running == 0; });
}

int NewsHeadline::runningWorkers() {
    return workersInProcess.load();
}

void NewsHeadline::fetchOnWorker() {
    if (in_.pageUrl.empty()) {
        return; // no news portal set up: the line stays empty
    }
    const std::shared_ptr<Workers> workers = workers_;
    {
        const std::lock_guard lock(workers->mutex);
        ++workers->running;
    }
    ++workersInProcess;
    try {
        std::thread([workers, url = in_.pageUrl, limits = in_.workerLimits] {
            workers->post([](NewsHeadline& news) { news.writeLoading(); });
            const std::string page = fetchPageText(url, limits, &workers->abandon);
            workers->post([line = newsLineFromPage(page)](NewsHeadline& news) { news.writeResult(line); });
            {
                const std::lock_guard lock(workers->mutex);
                --workers->running;
                workers->ended.notify_all();
            }
            --workersInProcess;
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the line stays as it is and the next scan tries again.
        const std::lock_guard lock(workers->mutex);
        --workers->running;
        --workersInProcess;
    }
}

void NewsHeadline::fetchNewsHeadline() {
    if (in_.pageUrl.empty()) {
        return;
    }
    waitProcessingEvents(0);
    writeLoading();
    const std::string page = fetchPageText(in_.pageUrl, in_.interfaceLimits);
    writeResult(newsLineFromPage(page));
}

void NewsHeadline::writeLoading() {
    QLabel* line = parts_.panel.newsLabel;
    line->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    line->setText(uiText(newsLoadingText()));
}

void NewsHeadline::writeResult(const NewsLine& result) {
    MainPanel& p = parts_.panel;
    p.waitNoteLabel->setText(QString());
    parts_.state.newsLink = result.link;
    if (result.failed) {
        // Centred since "读取中……"; the mark and the tip keep what they showed.
        p.newsLabel->setText(uiText(result.caption));
        return;
    }
    p.newsLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    p.newsLabel->setText(uiText(result.caption));
    p.newsEllipsisLabel->setVisible(result.showEllipsis);
    p.newsLabel->setToolTip(uiText(result.hoverTip));
}

void NewsHeadline::onTimerTick() {
    if (in_.pageUrl.empty()) {
        return;
    }
    ProgramState& s = parts_.state;
    const QString before = parts_.panel.newsLabel->text();
    s.lastNewsCaption = toGbk(before).value_or(std::string());
    fetchNewsHeadline();
    // Any change counts: a new headline, or a switch to or from the failure text.
    if (parts_.panel.newsLabel->text() != before) {
        s.toastIsNews = true;
        ToastOptions options = parts_.toast;
        options.message = parts_.panel.newsLabel->text();
        options.newsMode = true;
        options.link = fromGbk(s.newsLink);
        options.openLink = [this](const QString&) {
            openNewsLink(parts_.state.newsLink);
        };
        NotificationToast::open(std::move(options));
    }
    s.toastIsNews = false;
}

void NewsHeadline::openNewsLink(const std::string& link) const {
    const std::string address = openableNewsLink(link, in_.pageUrl);
    if (address.empty()) {
        return;
    }
    const QString target = QString::fromStdString(address);
    if (in_.openLink) {
        in_.openLink(target);
    } else {
        QDesktopServices::openUrl(QUrl(target));
    }
}

bool NewsHeadline::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parts_.panel.newsLabel && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        openNewsLink(parts_.state.newsLink);
        // The teacher reads the news in the browser; the panel steps aside.
        parts_.panel.setWindowState(parts_.panel.windowState() | Qt::WindowMinimized);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tidelark
