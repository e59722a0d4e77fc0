#pragma once

#include <QLabel>

namespace tidelark {

class SchoolFeedPoller;

// The strip at the foot of "调休与放假" on a computer that follows the school's
// feed: where the feed comes from, when it was last checked, the time of the
// index held, and the last refusal with its reason. It follows the feed by itself;
// the window around it makes room for as many lines as it needs.
class SchoolFeedStrip : public QLabel {
    Q_OBJECT
public:
    // Reads `feed` when built and whenever a look at it ends: never after the feed is gone.
    explicit SchoolFeedStrip(const SchoolFeedPoller& feed, QWidget* parent = nullptr);

signals:
    // The feed was looked at again (its days and timetables may have changed too), and the text with it.
    void changed();

private:
    void showFeed();

    const SchoolFeedPoller& feed_;
};

} // namespace tidelark
