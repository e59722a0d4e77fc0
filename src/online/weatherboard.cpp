#include "online/weatherboard.h"

#include "online/fetch.h"
#include "online/weathertext.h"
#include "panel/mainpanel.h"
#include "reminder/programstate.h"
#include "reminder/statustexts.h"
#include "ui/eventwait.h"
#include "ui/qtext.h"

#include <QEvent>
#include <QLabel>
#include <QThread>
#include <QTimer>

namespace tidelark {

namespace {

const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

} // namespace

WeatherBoard::WeatherBoard(WeatherContext context)
    : c_(std::move(context)), pause_([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }) {
    QLabel* board = c_.panel.weatherLabel;
    board->setTextFormat(Qt::PlainText); // the values come from the web: text, never markup
    board->setIndent(72);
    setColour(kYellow);
    board->installEventFilter(this);
}

void WeatherBoard::setPause(std::function<void(int ms)> pause) {
    pause_ = std::move(pause);
}

void WeatherBoard::setCaption(const std::string& text, bool forecast) {
    caption_ = text;
    // The forecast reads as a column at the left; a short notice stands in the middle.
    c_.panel.weatherLabel->setAlignment(forecast ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    c_.panel.weatherLabel->setText(uiText(text));
}

void WeatherBoard::setColour(QColor colour) {
    QLabel* board = c_.panel.weatherLabel;
    QPalette pal = board->palette();
    pal.setColor(QPalette::WindowText, colour);
    board->setPalette(pal);
}

void WeatherBoard::open() {
    MainPanel& p = c_.panel;
    p.weatherLabel->show();
    c_.state.weatherRetried = false;
    p.headlineLabel->hide();
    p.promptLabel->hide();
    p.greetingLabel->hide();
    // A countdown left from an earlier query would later write over this query's answer.
    p.retryTimer->stop();
    p.weatherLabel->move(0, 0);
    p.weatherLabel->resize(p.weatherLabel->width(), p.height());
    p.weatherLabel->resize(p.width(), p.height());
    p.weatherLabel->raise();
    queryWeather();
    setColour(kYellow);
}

void WeatherBoard::queryWeather() {
    ProgramState& s = c_.state;
    waitProcessingEvents(0);
    if (c_.queryUrl.empty()) {
        // Nobody set up a weather service: saying the network is down would send the
        // teacher to the wrong person, and a retry could not help.
        setColour(kRed);
        setCaption(weatherUnsetText());
        return;
    }
    const std::string page = fetchPageText(c_.queryUrl, c_.limits);
    if (!page.empty()) {
        setCaption(weatherBoardText(page), true);
        setColour(kYellow);
        return;
    }
    if (s.weatherRetried) {
        setColour(kRed);
        setCaption(weatherFinalFailureText());
        return;
    }
    // Only the menu's query fails for the first time, and the menu turns the board
    // yellow as soon as the query returns: the failure shows in yellow from the start,
    // not red for the length of the pause.
    setColour(kYellow);
    setCaption(weatherFailureText());
    s.weatherRetryCountdown = 11;
    // The interface stands still for a moment: show the failure before it does.
    c_.panel.weatherLabel->repaint();
    pause_(kFailurePauseMs);
    c_.panel.retryTimer->start(kRetryPeriodMs);
}

void WeatherBoard::onRetryTick() {
    ProgramState& s = c_.state;
    setColour(kYellow);
    s.weatherRetryCountdown -= 1;
    setCaption(weatherCountdownText(s.weatherRetryCountdown));
    if (caption_ == weatherCountdownText(0)) {
        setColour(kRed);
        setCaption(weatherRetryingText());
        s.weatherRetried = true;
        c_.panel.retryTimer->stop();
        queryWeather();
    }
}

void WeatherBoard::leave() {
    MainPanel& p = c_.panel;
    p.headlineLabel->show();
    p.greetingLabel->show();
    p.weatherLabel->hide();
    // With no class left today the next-class line stays hidden.
    if (p.headlineLabel->text() != uiText(idleHeadline())) {
        p.promptLabel->show();
    }
    p.retryTimer->stop();
}

bool WeatherBoard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == c_.panel.weatherLabel && event->type() == QEvent::MouseButtonDblClick) {
        leave();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tidelark
