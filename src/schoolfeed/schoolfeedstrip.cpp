/*
 * Builds the feed strip's text from the poller's status: where the feed comes from, when it was
 * last checked, the held index's time in the school's own zone, and the last refusal with its
 * reason when one is recorded. The constructor connects the poller's checkFinished to showFeed and
 * also calls it at once. Each refresh emits changed, so the window around the strip can make room
 * for the new text.
 */
#include "schoolfeed/schoolfeedstrip.h"

#include "schoolfeed/schoolfeedpoller.h"

#include <QRegularExpression>

namespace tidelark {

namespace {

// An empty time gives the "not yet checked" text; otherwise the fields are zero-padded, so year
// 2027, month 1, day 4, 7:05 reads "2027-01-04 07:05".
QString stamp(const std::optional<LocalDateTime>& t) {
    return t ? QStringLiteral("%1-%2-%3 %4:%5")
                   .arg(t->year)
                   .arg(t->month, 2, 10, QLatin1Char('0'))
                   .arg(t->day, 2, 10, QLatin1Char('0'))
                   .arg(t->hour, 2, 10, QLatin1Char('0'))
                   .arg(t->minute, 2, 10, QLatin1Char('0'))
             : QStringLiteral("尚未检查");
}

// The school's own time as a teacher reads it ("2027-01-04 07:00 +08:00"), with its zone,
// which may differ from the computer's.
QString madeText(const std::string& made) {
    const QString t = QString::fromStdString(made);
    if (t.isEmpty()) {
        return QStringLiteral("（还没有可用的数据）");
    }
    // Text shorter than a full date and time, or without 'T' at index 10, is shown exactly as it
    // came.
    if (t.size() < 19 || t[10] != QLatin1Char('T')) {
        return t;
    }
    // The zone starts after the seconds and any fractional digits: "2027-01-04T07:00:00.5+08:00"
    // leaves ".5+08:00", the first character that is neither '.' nor a digit is '+', so the zone
    // is "+08:00" and the text reads "2027-01-04 07:00 +08:00"; "Z" becomes " UTC", and no zone
    // adds nothing.
    QString zone = t.mid(19);
    const qsizetype fraction = zone.indexOf(QRegularExpression(QStringLiteral("[^.0-9]")));
    zone = fraction < 0 ? QString() : zone.mid(fraction);
    return t.left(10) + QLatin1Char(' ') + t.mid(11, 5) +
           (zone == QStringLiteral("Z") ? QStringLiteral(" UTC")
            : zone.isEmpty()            ? QString()
                                        : QLatin1Char(' ') + zone);
}

} // namespace

SchoolFeedStrip::SchoolFeedStrip(const SchoolFeedPoller& feed, QWidget* parent) : QLabel(parent), feed_(feed) {
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The feed's days and timetables are taken up when its content changes, just before a look ends.
    connect(&feed, &SchoolFeedPoller::checkFinished, this, &SchoolFeedStrip::showFeed);
    // Filled once here, so the strip is not empty before the first look ends.
    showFeed();
}

void SchoolFeedStrip::showFeed() {
    const SchoolFeedStatus& s = feed_.status();
    QString text = QStringLiteral("学校数据：%1\n上次检查：%2\n数据时间：%3")
                       .arg(QString::fromStdString(s.feed), stamp(s.lastChecked), madeText(s.made));
    // The refusal line is added only while a reason is recorded, with its own time.
    if (!s.lastRefusal.empty()) {
        text +=
            QStringLiteral("\n上次拒收（%1）：%2").arg(stamp(s.lastRefusalAt), QString::fromStdString(s.lastRefusal));
    }
    setText(text);
    // Emitted on every refresh, even when the text is the same as before.
    emit changed();
}

} // namespace tidelark
