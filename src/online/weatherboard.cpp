#include "online/weatherboard.h"

#include "online/fetch.h"
#include "online/weathertext.h"
#include "panel/mainpanel.h"
#include "program/programstate.h"
#include "reminder/statustexts.h"
#include "ui/eventwait.h"
#include "ui/qtext.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QThread>
#include <QTimer>

namespace tidelark {

namespace {

const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);

} // namespace

WeatherBoard::WeatherBoard(const ProgramParts& parts, WeatherInputs inputs)
    : parts_(parts), in_(std::move(inputs)), pause_([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); }) {
    connect(parts_.panel.weatherAction, &QAction::triggered, this, &WeatherBoard::open);
    connect(parts_.panel.retryTimer, &QTimer::timeout, this, &WeatherBoard::onRetryTick);
    QLabel* board = parts_.panel.weatherLabel;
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
    parts_.panel.weatherLabel->setAlignment(forecast ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    parts_.panel.weatherLabel->setText(uiText(text));
}

void WeatherBoard::setColour(QColor colour) {
    QLabel* board = parts_.panel.weatherLabel;
    QPalette pal = board->palette();
    pal.setColor(QPalette::WindowText, colour);
    board->setPalette(pal);
}

void WeatherBoard::open() {
    MainPanel& p = parts_.panel;
    p.weatherLabel->show();
    parts_.state.weatherRetried = false;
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
    ProgramState& s = parts_.state;
    waitProcessingEvents(0);
    if (in_.queryUrl.empty()) {
        // Nobody set up a weather service: saying the network is down would send the
        // teacher to the wrong person, and a retry could not help.
        setColour(kRed);
        setCaption(weatherUnsetText());
        return;
    }
    const std::string page = fetchPageText(in_.queryUrl, in_.limits);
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
    parts_.panel.weatherLabel->repaint();
    pause_(kFailurePauseMs);
    parts_.panel.retryTimer->start(kRetryPeriodMs);
}

void WeatherBoard::onRetryTick() {
    ProgramState& s = parts_.state;
    setColour(kYellow);
    s.weatherRetryCountdown -= 1;
    setCaption(weatherCountdownText(s.weatherRetryCountdown));
    if (caption_ == weatherCountdownText(0)) {
        setColour(kRed);
        setCaption(weatherRetryingText());
        s.weatherRetried = true;
        parts_.panel.retryTimer->stop();
        queryWeather();
    }
}

void WeatherBoard::leave() {
    MainPanel& p = parts_.panel;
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
    if (watched == parts_.panel.weatherLabel && event->type() == QEvent::MouseButtonDblClick) {
        leave();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tidelark
