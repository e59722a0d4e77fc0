/*
 * Reads the current local date and time through Qt once and copies each field, weekday included,
 * into a LocalDateTime.
 */
#include "platform/clock.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace tidelark {

LocalDateTime SystemClock::now() const {
    // One reading feeds both date and time, so the fields cannot straddle midnight.
    const QDateTime local = QDateTime::currentDateTime();
    const QDate date = local.date();
    const QTime time = local.time();
    LocalDateTime out;
    out.year = date.year();
    out.month = date.month();
    out.day = date.day();
    out.hour = time.hour();
    out.minute = time.minute();
    out.second = time.second();
    // Qt's week runs 1 = Monday ... 7 = Sunday, as the teacher's does.
    out.weekday = date.dayOfWeek();
    return out;
}

} // namespace tidelark
